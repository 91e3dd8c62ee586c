// EFI_DEVICE_PATH_TO_TEXT_PROTOCOL (UEFI specification 10.6). Both members
// return a text in pool memory that the caller releases with FreePool.
#pragma once

#include "../uefi_base.h"
#include "../protocol_guid.h"

struct EFI_DEVICE_PATH_TO_TEXT_PROTOCOL {
  CHAR16 *(EFIAPI *ConvertDeviceNodeToText)(const EFI_DEVICE_PATH_PROTOCOL *DeviceNode, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
  CHAR16 *(EFIAPI *ConvertDevicePathToText)(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

  static constexpr EFI_GUID Guid = {0x8B843E20, 0x8132, 0x4852, {0x90, 0xCC, 0x55, 0x1A, 0x4E, 0x4A, 0x7F, 0x1C}};
};
