#include "pe_image.h"

#include "owners.h"

namespace {

UINT16 Read16(const UINT8 *Bytes) { return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8)); }
UINT32 Read32(const UINT8 *Bytes) { return Read16(Bytes) | (static_cast<UINT32>(Read16(Bytes + 2)) << 16); }

// The bytes read at e_lfanew: what decides, and no more.
constexpr UINTN kNtHeadersNeeded = PE_SIGNATURE_SIZE + COFF_FILE_HEADER_SIZE + PE_OPTIONAL_SUBSYSTEM_OFFSET + sizeof(UINT16);

// Reads up to Size bytes at Position (within the file) into Buffer; *Got
// is what the file gave.
EFI_STATUS ReadAt(EFI_FILE_PROTOCOL *File, UINT64 Position, UINT8 *Buffer, UINTN Size, UINTN *Got) {
  *Got = 0;
  EFI_STATUS Status = File->SetPosition(File, Position);
  if (EFI_ERROR(Status)) return Status;
  UINTN Read = Size;
  Status = File->Read(File, &Read, Buffer);
  if (EFI_ERROR(Status)) return Status;
  // A file system that claims more than was asked for is not believed.
  *Got = Read < Size ? Read : Size;
  return EFI_SUCCESS;
}

PeImageCheck WithVerdict(PeImageCheck Check, PE_IMAGE_VERDICT Verdict) {
  Check.Verdict = Verdict;
  return Check;
}

}  // namespace

PeImageCheck CheckPeImage(EFI_FILE_PROTOCOL *File, const PE_MACHINE_TYPE &Machine) {
  PeImageCheck Check;
  if (File == nullptr) {
    Check.Status = EFI_INVALID_PARAMETER;
    return Check;
  }
  // The file's size first: a read that starts beyond the end is an error
  // (EFI_DEVICE_ERROR), not an empty answer.
  UINT64 FileSize = 0;
  Check.Status = File->SetPosition(File, ~static_cast<UINT64>(0));
  if (!EFI_ERROR(Check.Status)) Check.Status = File->GetPosition(File, &FileSize);
  if (EFI_ERROR(Check.Status)) return Check;

  UINT8 Dos[PE_DOS_HEADER_SIZE];
  UINTN Got = 0;
  Check.Status = ReadAt(File, 0, Dos, FileSize < sizeof(Dos) ? static_cast<UINTN>(FileSize) : sizeof(Dos), &Got);
  if (EFI_ERROR(Check.Status)) return Check;
  if (Got >= sizeof(UINT16) && Read16(Dos) != PE_DOS_SIGNATURE) return WithVerdict(Check, PE_IMAGE_VERDICT::NoDosSignature);
  if (Got < sizeof(Dos)) return WithVerdict(Check, PE_IMAGE_VERDICT::TooShort);
  const UINT32 NewHeader = Read32(Dos + PE_DOS_NEW_HEADER_OFFSET);
  if (NewHeader >= FileSize) return WithVerdict(Check, PE_IMAGE_VERDICT::BadHeaderOffset);

  UINT8 Nt[kNtHeadersNeeded];
  const UINT64 Left = FileSize - NewHeader;
  Check.Status = ReadAt(File, NewHeader, Nt, Left < sizeof(Nt) ? static_cast<UINTN>(Left) : sizeof(Nt), &Got);
  if (EFI_ERROR(Check.Status)) return Check;
  if (Got < PE_SIGNATURE_SIZE || Read32(Nt) != PE_SIGNATURE) return WithVerdict(Check, PE_IMAGE_VERDICT::NoPeSignature);
  if (Got < PE_SIGNATURE_SIZE + COFF_FILE_HEADER_SIZE) return WithVerdict(Check, PE_IMAGE_VERDICT::TooShort);
  const UINT8 *Coff = Nt + PE_SIGNATURE_SIZE;
  Check.Machine = Read16(Coff + COFF_MACHINE_OFFSET);
  if (Check.Machine != Machine.Machine && Check.Machine != Machine.AlsoMachine) return WithVerdict(Check, PE_IMAGE_VERDICT::OtherMachine);
  if (Read16(Coff + COFF_SIZE_OF_OPTIONAL_HEADER_OFFSET) < PE_OPTIONAL_SUBSYSTEM_OFFSET + sizeof(UINT16)) {
    return WithVerdict(Check, PE_IMAGE_VERDICT::NoOptionalHeader);
  }
  if (Got < sizeof(Nt)) return WithVerdict(Check, PE_IMAGE_VERDICT::TooShort);
  const UINT8 *Optional = Coff + COFF_FILE_HEADER_SIZE;
  Check.Magic = Read16(Optional + PE_OPTIONAL_MAGIC_OFFSET);
  if (Check.Magic != Machine.Magic) return WithVerdict(Check, PE_IMAGE_VERDICT::OtherMagic);
  Check.Subsystem = Read16(Optional + PE_OPTIONAL_SUBSYSTEM_OFFSET);
  switch (Check.Subsystem) {
    case EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION:
      return WithVerdict(Check, PE_IMAGE_VERDICT::Application);
    case EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER:
    case EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER:
      return WithVerdict(Check, PE_IMAGE_VERDICT::Driver);
    default:
      return WithVerdict(Check, PE_IMAGE_VERDICT::NotUefi);
  }
}

PeImageCheck CheckPeImageAt(EFI_FILE_PROTOCOL *Root, const CHAR16 *Path, const PE_MACHINE_TYPE &Machine) {
  PeImageCheck Check;
  if (Root == nullptr || Path == nullptr) {
    Check.Status = EFI_INVALID_PARAMETER;
    return Check;
  }
  OpenFile File;
  Check.Status = Root->Open(Root, File.Receive(), const_cast<CHAR16 *>(Path), EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Check.Status)) return Check;
  if (File.Get() == nullptr) {
    Check.Status = EFI_NOT_FOUND;
    return Check;
  }
  return CheckPeImage(File.Get(), Machine);
}

const char *PeImageVerdictText(PE_IMAGE_VERDICT Verdict) {
  switch (Verdict) {
    case PE_IMAGE_VERDICT::Application: return "is a UEFI application for this machine";
    case PE_IMAGE_VERDICT::Driver: return "is a UEFI driver for this machine";
    case PE_IMAGE_VERDICT::ReadFailed: return "could not be read";
    case PE_IMAGE_VERDICT::TooShort: return "is not a UEFI image for this machine: it ends inside its headers";
    case PE_IMAGE_VERDICT::NoDosSignature: return "is not a UEFI image for this machine: no PE/COFF headers";
    case PE_IMAGE_VERDICT::BadHeaderOffset: return "is not a UEFI image for this machine: PE header past its end";
    case PE_IMAGE_VERDICT::NoPeSignature: return "is not a UEFI image for this machine: no PE signature";
    case PE_IMAGE_VERDICT::OtherMachine: return "is not a UEFI image for this machine: for another processor";
    case PE_IMAGE_VERDICT::NoOptionalHeader: return "is not a UEFI image for this machine: optional header too short";
    case PE_IMAGE_VERDICT::OtherMagic: return "is not a UEFI image for this machine: PE32 and PE32+ mixed up";
    case PE_IMAGE_VERDICT::NotUefi: return "is not a UEFI image for this machine: not a UEFI subsystem";
  }
  return "is not a UEFI image for this machine";
}
