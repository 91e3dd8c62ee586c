#include "ram_disk.h"

#include "firmware.h"
#include "host_parameter.h"
#include "support/owners.h"
#include "platform/protocols/ram_disk.h"

EFI_STATUS RegisterRamDiskFromHost(const char *Name, EFI_DEVICE_PATH_PROTOCOL **DevicePath) {
  *DevicePath = nullptr;
  EFI_RAM_DISK_PROTOCOL *RamDisk = nullptr;
  EFI_STATUS Status = gBootServices->LocateProtocol(ProtocolGuid<EFI_RAM_DISK_PROTOCOL>(), nullptr, reinterpret_cast<VOID **>(&RamDisk));
  if (EFI_ERROR(Status)) return Status;
  UINTN Size = 0;
  if (!ReadHostFile(Name, nullptr, 0, &Size) || Size == 0) return EFI_NOT_FOUND;
  PoolPointer<VOID> Image(PoolAllocateZeroed(Size));
  if (Image.Get() == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Read = 0;
  if (!ReadHostFile(Name, Image.Get(), Size, &Read) || Read != Size) return EFI_NOT_FOUND;
  Status = RamDisk->Register(reinterpret_cast<UINTN>(Image.Get()), Size, GuidPointer(EFI_VIRTUAL_DISK_GUID), nullptr, DevicePath);
  if (EFI_ERROR(Status)) return Status;
  // Registered, the memory is the disk's until the machine powers off.
  Image.Release();
  return EFI_SUCCESS;
}
