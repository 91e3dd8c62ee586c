// EFI_LOADED_IMAGE_PROTOCOL (UEFI specification 9.1).
#pragma once

#include "../tables.h"
#include "../protocol_guid.h"

struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID *Reserved;
  UINT32 LoadOptionsSize;
  VOID *LoadOptions;
  VOID *ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_STATUS(EFIAPI *Unload)(EFI_HANDLE ImageHandle);

  static constexpr EFI_GUID Guid = {0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
};
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == LAYOUT_64_32(0x18, 0x0C));
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == LAYOUT_64_32(0x40, 0x20));
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, Unload) == LAYOUT_64_32(0x58, 0x38));
