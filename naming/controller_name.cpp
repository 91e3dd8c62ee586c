#include "controller_name.h"

#include "../driver/support.h"
#include "../platform/protocols/component_name.h"
#include "../platform/protocols/device_path.h"
#include "../platform/protocols/device_path_to_text.h"
#include "relation_table.h"

namespace {

// The component-name members take CHAR8 * although they only read it.
CHAR8 *Language(const char *Code) { return const_cast<CHAR8 *>(Code); }

// A driver that reports success but hands back no text has not answered:
// taking it as an answer would leave the caller copying through NULL.
bool Answered(EFI_STATUS Status, const CHAR16 *Name) { return !EFI_ERROR(Status) && Name != nullptr; }

// The first code of a ";"-separated language list, in pool memory; NULL when
// the pool runs out.
CHAR8 *FirstLanguageCode(const CHAR8 *Languages) {
  UINTN Length = 0;
  while (Languages[Length] != 0) ++Length;
  auto *Code = static_cast<CHAR8 *>(PoolAllocate(Length + 1));
  if (Code == nullptr) return nullptr;
  CopyBytes(Code, Languages, Length + 1);
  for (UINTN I = 0; I < Length; ++I) {
    if (Code[I] == ';') {
      Code[I] = 0;
      break;
    }
  }
  return Code;
}

BOOLEAN AskComponentName2(EFI_COMPONENT_NAME2_PROTOCOL *Name2, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                          CHAR16 **ControllerName) {
  // The status is taken before the text is looked at: argument order is
  // unspecified, and the firmware ABI evaluates right to left.
  EFI_STATUS Status = Name2->GetControllerName(Name2, ControllerHandle, ChildHandle, Language("en-US"), ControllerName);
  if (Answered(Status, *ControllerName)) return TRUE;
  // Many drivers list only "en" and refuse "en-US"; their first listed code
  // is what they answer to. Some list nothing at all: no first code then.
  if (Name2->SupportedLanguages == nullptr) return FALSE;
  PoolPointer<CHAR8> Code(FirstLanguageCode(Name2->SupportedLanguages));
  if (!Code) return FALSE;
  *ControllerName = nullptr;
  Status = Name2->GetControllerName(Name2, ControllerHandle, ChildHandle, Code.Get(), ControllerName);
  return Answered(Status, *ControllerName);
}

// Keeps the first name only; every later answer is dropped uncopied. A
// copy that finds no pool leaves the name open for a later source.
void KeepFirstName(CHAR16 **Name, const CHAR16 *Answer) {
  if (*Name == nullptr) *Name = TextDuplicate(Answer);
}

void AskDriver(EFI_HANDLE Driver, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle, CHAR16 **Name) {
  CHAR16 *Answer = nullptr;
  if (AskDriverForControllerName(Driver, ControllerHandle, ChildHandle, &Answer)) KeepFirstName(Name, Answer);
}

// The bus drivers of Parent that created Controller as a child there.
void AskBusDriversOfParent(RelationTable *Relations, EFI_HANDLE Parent, EFI_HANDLE Controller, CHAR16 **Name) {
  UINTN DriverCount = 0;
  PoolPointer<EFI_HANDLE> Drivers;
  if (EFI_ERROR(Relations->Find(nullptr, Parent, RELATION_MASK_MANAGING_DRIVERS, &DriverCount, Drivers.Receive()))) return;
  for (UINTN D = 0; D < DriverCount; ++D) {
    const EFI_HANDLE Bus = Drivers.Get()[D];
    UINTN ChildCount = 0;
    PoolPointer<EFI_HANDLE> Children;
    if (EFI_ERROR(Relations->Find(Bus, Parent, RELATION_MASK_CHILDREN, &ChildCount, Children.Receive()))) continue;
    for (UINTN C = 0; C < ChildCount; ++C) {
      if (Children.Get()[C] == Controller) AskDriver(Bus, Parent, Controller, Name);
    }
  }
}

CHAR16 *DevicePathName(EFI_HANDLE Controller) {
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  if (EFI_ERROR(GetProtocolInterface(Controller, &Path))) return nullptr;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText = nullptr;
  if (EFI_ERROR(LocateFirstProtocol(&ToText))) return nullptr;
  // Not display-only and with shortcuts: the full node texts, so that two
  // disks on one controller still read differently.
  return ToText->ConvertDevicePathToText(Path, FALSE, TRUE);
}

}  // namespace

BOOLEAN AskDriverForControllerName(EFI_HANDLE Driver, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle, CHAR16 **ControllerName) {
  if (ControllerName == nullptr) return FALSE;
  *ControllerName = nullptr;

  EFI_COMPONENT_NAME2_PROTOCOL *Name2 = nullptr;
  if (!EFI_ERROR(GetHandleProtocol(Driver, &Name2))) {
    if (AskComponentName2(Name2, ControllerHandle, ChildHandle, ControllerName)) return TRUE;
  }

  EFI_COMPONENT_NAME_PROTOCOL *Name1 = nullptr;
  if (EFI_ERROR(GetProtocolInterface(Driver, &Name1))) return FALSE;
  *ControllerName = nullptr;
  const EFI_STATUS Status = Name1->GetControllerName(Name1, ControllerHandle, ChildHandle, Language("eng"), ControllerName);
  return Answered(Status, *ControllerName);
}

EFI_STATUS LookUpControllerName(EFI_HANDLE Controller, CHAR16 **Name) {
  RelationTable FreshWalks(RelationTable::Keeping::OneQuestion);
  return LookUpControllerName(&FreshWalks, Controller, Name);
}

EFI_STATUS LookUpControllerName(RelationTable *Relations, EFI_HANDLE Controller, CHAR16 **Name) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  *Name = nullptr;

  // Both lists come from the relations of the same controller: one walk of
  // the database serves them. A failed query is an empty list.
  RelatedHandleQuery Managing{RELATION_MASK_MANAGING_DRIVERS, EFI_NOT_FOUND, 0, nullptr};
  RelatedHandleQuery Parenting{RELATION_MASK_PARENTS, EFI_NOT_FOUND, 0, nullptr};
  Relations->FindPair(nullptr, Controller, &Managing, &Parenting);
  // The statuses are not looked at, so a list without its array counts as
  // empty too.
  const UINTN DriverCount = Managing.Buffer != nullptr ? Managing.Count : 0;
  const UINTN ParentCount = Parenting.Buffer != nullptr ? Parenting.Count : 0;
  PoolPointer<EFI_HANDLE> Drivers(Managing.Buffer);
  PoolPointer<EFI_HANDLE> Parents(Parenting.Buffer);

  // Every candidate is asked even once a name is found, in this order, so
  // managing drivers win over bus drivers and earlier handles over later.
  for (UINTN D = 0; D < DriverCount; ++D) AskDriver(Drivers.Get()[D], Controller, nullptr, Name);
  for (UINTN P = 0; P < ParentCount; ++P) AskBusDriversOfParent(Relations, Parents.Get()[P], Controller, Name);

  if (*Name == nullptr) *Name = DevicePathName(Controller);
  return EFI_SUCCESS;
}
