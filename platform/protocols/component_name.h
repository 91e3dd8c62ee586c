// EFI_COMPONENT_NAME2_PROTOCOL and the older EFI_COMPONENT_NAME_PROTOCOL
// (UEFI specification 11.5). Both have the same members in the same order;
// version 2 takes RFC 4646 codes ("en-US"), the older one ISO 639-2 ("eng").
#pragma once

#include "../uefi_base.h"
#include "../protocol_guid.h"

struct EFI_COMPONENT_NAME2_PROTOCOL {
  EFI_STATUS(EFIAPI *GetDriverName)(EFI_COMPONENT_NAME2_PROTOCOL *This, CHAR8 *Language, CHAR16 **DriverName);
  EFI_STATUS(EFIAPI *GetControllerName)(EFI_COMPONENT_NAME2_PROTOCOL *This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                                        CHAR8 *Language, CHAR16 **ControllerName);
  CHAR8 *SupportedLanguages;

  static constexpr EFI_GUID Guid = {0x6A7A5CFF, 0xE8D9, 0x4F70, {0xBA, 0xDA, 0x75, 0xAB, 0x30, 0x25, 0xCE, 0x14}};
};
static_assert(offsetof(EFI_COMPONENT_NAME2_PROTOCOL, SupportedLanguages) == LAYOUT_64_32(16, 8));

struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_STATUS(EFIAPI *GetDriverName)(EFI_COMPONENT_NAME_PROTOCOL *This, CHAR8 *Language, CHAR16 **DriverName);
  EFI_STATUS(EFIAPI *GetControllerName)(EFI_COMPONENT_NAME_PROTOCOL *This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                                        CHAR8 *Language, CHAR16 **ControllerName);
  CHAR8 *SupportedLanguages;

  static constexpr EFI_GUID Guid = {0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
};
