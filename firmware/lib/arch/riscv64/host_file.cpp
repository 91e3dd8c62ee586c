// ReadHostFile on a board without fw_cfg (QEMU's RISC-V virt board): the
// runner puts each opt/<name> item into the boot volume as
// \HOSTPARM\<name>, the bytes as they are.
#include "host_parameter.h"

#include "firmware.h"
#include "support/lookups.h"
#include "support/owners.h"
#include "platform/protocols/loaded_image.h"
#include "platform/protocols/simple_file_system.h"

namespace {

constexpr char Prefix[] = "opt/";
constexpr CHAR16 Folder[] = u"\\HOSTPARM\\";

// "\HOSTPARM\<name>" for "opt/<name>"; FALSE for any other name.
bool PathOf(const char *Name, CHAR16 *Path, UINTN Units) {
  for (UINTN I = 0; Prefix[I] != 0; ++I) {
    if (Name[I] != Prefix[I]) return false;
  }
  UINTN Length = 0;
  for (UINTN I = 0; Folder[I] != 0; ++I) Path[Length++] = Folder[I];
  for (const char *Unit = Name + sizeof(Prefix) - 1; *Unit != 0; ++Unit) {
    if (Length + 1 >= Units || *Unit == '/' || *Unit == '\\') return false;
    Path[Length++] = static_cast<CHAR16>(static_cast<UINT8>(*Unit));
  }
  Path[Length] = 0;
  return true;
}

EFI_FILE_PROTOCOL *OpenBootVolumeRoot() {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (EFI_ERROR(GetHandleProtocol(gImageHandle, &Image)) || Image->DeviceHandle == nullptr) return nullptr;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume = nullptr;
  if (EFI_ERROR(GetHandleProtocol(Image->DeviceHandle, &Volume))) return nullptr;
  EFI_FILE_PROTOCOL *Root = nullptr;
  if (EFI_ERROR(Volume->OpenVolume(Volume, &Root))) return nullptr;
  return Root;
}

}  // namespace

bool ReadHostFile(const char *Name, VOID *Buffer, UINTN BufferSize, UINTN *FileSize) {
  CHAR16 Path[sizeof(Folder) / sizeof(Folder[0]) + HostFileNameBytes];
  if (!PathOf(Name, Path, sizeof(Path) / sizeof(Path[0]))) return false;
  OpenFile Root(OpenBootVolumeRoot());
  if (Root.Get() == nullptr) return false;
  OpenFile File;
  if (EFI_ERROR(Root->Open(Root.Get(), File.Receive(), Path, EFI_FILE_MODE_READ, 0))) return false;
  // The size first (a Read of BufferSize bytes may stop short of it).
  if (EFI_ERROR(File->SetPosition(File.Get(), ~static_cast<UINT64>(0)))) return false;
  UINT64 Size = 0;
  if (EFI_ERROR(File->GetPosition(File.Get(), &Size)) || EFI_ERROR(File->SetPosition(File.Get(), 0))) return false;
  const UINTN Wanted = BufferSize < Size ? BufferSize : static_cast<UINTN>(Size);
  for (UINTN Done = 0; Done < Wanted;) {
    UINTN Read = Wanted - Done;
    if (EFI_ERROR(File->Read(File.Get(), &Read, static_cast<UINT8 *>(Buffer) + Done)) || Read == 0) return false;
    Done += Read;
  }
  *FileSize = static_cast<UINTN>(Size);
  return true;
}
