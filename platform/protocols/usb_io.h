// EFI_USB_IO_PROTOCOL (UEFI specification 17.2.4) and the USB device
// descriptor it hands out (USB 2.0 specification 9.6.1).
#pragma once

#include "../protocol_guid.h"
#include "../uefi_base.h"

#pragma pack(push, 1)
struct EFI_USB_DEVICE_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  UINT16 BcdUSB;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
  UINT8 MaxPacketSize0;
  UINT16 IdVendor;
  UINT16 IdProduct;
  UINT16 BcdDevice;
  UINT8 StrManufacturer;
  UINT8 StrProduct;
  UINT8 StrSerialNumber;
  UINT8 NumConfigurations;
};
#pragma pack(pop)
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, IdVendor) == 8);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, StrManufacturer) == 14);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, StrProduct) == 15);
static_assert(sizeof(EFI_USB_DEVICE_DESCRIPTOR) == 18);

struct EFI_USB_IO_PROTOCOL {
  // Transfers, in table order; nothing here calls them.
  VOID *UsbControlTransfer;
  VOID *UsbBulkTransfer;
  VOID *UsbAsyncInterruptTransfer;
  VOID *UsbSyncInterruptTransfer;
  VOID *UsbIsochronousTransfer;
  VOID *UsbAsyncIsochronousTransfer;
  EFI_STATUS(EFIAPI *UsbGetDeviceDescriptor)(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_DESCRIPTOR *DeviceDescriptor);
  VOID *UsbGetConfigDescriptor;
  VOID *UsbGetInterfaceDescriptor;
  VOID *UsbGetEndpointDescriptor;
  // *String is pool memory that the caller owns and releases with FreePool.
  EFI_STATUS(EFIAPI *UsbGetStringDescriptor)(EFI_USB_IO_PROTOCOL *This, UINT16 LangID, UINT8 StringID, CHAR16 **String);
  // *LangIDTable stays the producer's; *TableSize is in bytes.
  EFI_STATUS(EFIAPI *UsbGetSupportedLanguages)(EFI_USB_IO_PROTOCOL *This, UINT16 **LangIDTable, UINT16 *TableSize);
  VOID *UsbPortReset;

  static constexpr EFI_GUID Guid = {0x2B2F68D6, 0x0CD2, 0x44CF, {0x8E, 0x8B, 0xBB, 0xA2, 0x0B, 0x1B, 0x5B, 0x75}};
};
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetDeviceDescriptor) == LAYOUT_64_32(48, 24));
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetStringDescriptor) == LAYOUT_64_32(80, 40));
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetSupportedLanguages) == LAYOUT_64_32(88, 44));
static_assert(sizeof(EFI_USB_IO_PROTOCOL) == LAYOUT_64_32(104, 52));
