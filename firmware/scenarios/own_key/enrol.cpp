// Enrols the run's own keys in a firmware that starts in Setup Mode (no
// platform key), as an installer of a platform's keys does: db, then KEK,
// then PK, each an authenticated write of the signed list run.sh made with
// efitools (fw_cfg opt/own-key/<name>.auth). The platform key goes last:
// enrolling it ends Setup Mode, after which every other write must be
// signed by a key already enrolled. Secure Boot itself starts with the next
// boot, which run.sh makes with the check application signed by the db key.
//
// Each database must then hold exactly the signature list run.sh made
// (opt/own-key/<name>.esl): the write took the list, not the descriptor
// in front of it.
#include "scenario.h"
#include "platform/global_variable.h"

namespace {

struct KEY_DATABASE {
  const CHAR16 *Name;
  const EFI_GUID *Vendor;
  const char *SignedList;  // the fw_cfg file of the authenticated write
  const char *List;        // and of the list alone
};

// In the order of enrolment: the platform key last.
constexpr KEY_DATABASE Databases[] = {
    {u"db", &EFI_IMAGE_SECURITY_DATABASE_GUID, "opt/own-key/db.auth", "opt/own-key/db.esl"},
    {u"KEK", &EFI_GLOBAL_VARIABLE, "opt/own-key/KEK.auth", "opt/own-key/KEK.esl"},
    {u"PK", &EFI_GLOBAL_VARIABLE, "opt/own-key/PK.auth", "opt/own-key/PK.esl"},
};

// The attributes each list was signed with (efitools' default); a write
// with others fails the signature check.
constexpr UINT32 KeyDatabaseAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS |
                                         EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;

// A whole fw_cfg file, into pool that *Buffer owns. FALSE when it is absent
// or empty, or the pool has no room; *Buffer then holds nothing.
bool ReadWholeHostFile(const char *Name, PoolPointer<UINT8> *Buffer, UINTN *Size) {
  Buffer->Reset();
  UINTN FileSize = 0;
  if (!ReadHostFile(Name, nullptr, 0, &FileSize) || FileSize == 0) return false;
  Buffer->Reset(static_cast<UINT8 *>(PoolAllocateZeroed(FileSize)));
  if (!*Buffer) return false;
  UINTN Read = 0;
  if (!ReadHostFile(Name, Buffer->Get(), FileSize, &Read) || Read != FileSize) {
    Buffer->Reset();
    return false;
  }
  *Size = FileSize;
  return true;
}

UINT8 GlobalByte(const CHAR16 *Name) {
  UINT8 Value = 0xFF;
  UINTN Size = sizeof(Value);
  if (EFI_ERROR(gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), nullptr, &Size, &Value))) return 0xFF;
  return Value;
}

void Enrol(const KEY_DATABASE &Database) {
  CheckScope Scope(Database.Name);
  UINTN Size = 0;
  PoolPointer<UINT8> Signed;
  if (!Check(ReadWholeHostFile(Database.SignedList, &Signed, &Size), u"the signed list came from the host")) return;
  const EFI_STATUS Status = gRuntimeServices->SetVariable(const_cast<CHAR16 *>(Database.Name), GuidPointer(*Database.Vendor),
                                                          KeyDatabaseAttributes, Size, Signed.Get());
  LogLine("SetVariable(", Database.Name, ", ", Dec{Size}, " bytes): ", StatusText{Status});
  CheckStatus(Status, EFI_SUCCESS, u"the authenticated write is taken");
}

void CheckHolds(const KEY_DATABASE &Database) {
  CheckScope Scope(Database.Name);
  UINTN ListSize = 0;
  PoolPointer<UINT8> List;
  if (!Check(ReadWholeHostFile(Database.List, &List, &ListSize), u"the list came from the host")) return;

  UINTN Size = 0;
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Database.Name), GuidPointer(*Database.Vendor), nullptr, &Size, nullptr);
  if (!CheckStatus(Status, EFI_BUFFER_TOO_SMALL, u"the variable exists")) return;
  PoolPointer<UINT8> Held(static_cast<UINT8 *>(PoolAllocateZeroed(Size)));
  if (!Check(Held.Get() != nullptr, u"pool for its value")) return;
  Status = gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Database.Name), GuidPointer(*Database.Vendor), &Attributes, &Size, Held.Get());
  if (!CheckStatus(Status, EFI_SUCCESS, u"read back")) return;
  CheckEqual(Attributes, KeyDatabaseAttributes, u"kept with the attributes it was written with");
  CheckEqual(Size, ListSize, u"holds as many bytes as the signature list");
  Check(Size == ListSize && BytesEqual(Held.Get(), List.Get(), Size), u"holds the signature list itself, without the descriptor");
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CheckEqual(GlobalByte(u"SetupMode"), 1, u"SetupMode is 1 before: no platform key");
  CheckEqual(GlobalByte(u"SecureBoot"), 0, u"SecureBoot is 0 before");

  const KEY_DATABASE &PlatformKey = Databases[2];
  for (const KEY_DATABASE &Database : Databases) {
    if (&Database == &PlatformKey) CheckEqual(GlobalByte(u"SetupMode"), 1, u"still Setup Mode with db and KEK enrolled");
    Enrol(Database);
  }
  CheckEqual(GlobalByte(u"SetupMode"), 0, u"SetupMode is 0 once the platform key is enrolled");
  for (const KEY_DATABASE &Database : Databases) CheckHolds(Database);
  return EFI_SUCCESS;
}
