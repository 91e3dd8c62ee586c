// USB storage: the platform's device-name variable when there is one, the
// device's own manufacturer and product strings otherwise.
#include "../devicepath/locate_on_path.h"
#include "../driver/support.h"
#include "../platform/device_name_variable.h"
#include "../platform/protocols/block_io.h"
#include "../platform/protocols/usb_io.h"
#include "storage_description.h"
#include "storage_describers.h"

namespace {

// The tag sits past the end of the standard interface, inside the record in
// which the USB mass-storage producer embeds it.
UINT64 ReadDeviceTag(const EFI_BLOCK_IO_PROTOCOL *BlockIo) {
  UINT64 Tag;
  CopyBytes(&Tag, reinterpret_cast<const UINT8 *>(BlockIo) + USB_BLOCK_IO_DEVICE_TAG_OFFSET, sizeof(Tag));
  return Tag;
}

// The variable's text into both fields, as two separate buffers. FALSE when
// the device has no tag or the variable cannot be read.
BOOLEAN DescribeFromVariable(BROWSE_FILE_CONTEXT *Context, EFI_HANDLE UsbDevice) {
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  if (EFI_ERROR(GetHandleProtocol(UsbDevice, &BlockIo))) return FALSE;
  PoolPointer<UINT8> Text(ReadDeviceNameVariable(ReadDeviceTag(BlockIo)));
  if (!Text) return FALSE;
  // A variable that fills all 32 bytes has no zero byte inside the buffer:
  // the text ends with the buffer.
  Context->DeviceName = WidenText(Text.Get(), DEVICE_NAME_VARIABLE_DATA_SIZE);
  Context->ProductName = WidenText(Text.Get(), DEVICE_NAME_VARIABLE_DATA_SIZE);
  return TRUE;
}

// A string descriptor in the device's first language; NULL when the
// request fails. The string is pool the caller owns.
CHAR16 *RequestString(EFI_USB_IO_PROTOCOL *UsbIo, UINT16 LangId, UINT8 StringId) {
  CHAR16 *String = nullptr;
  if (EFI_ERROR(UsbIo->UsbGetStringDescriptor(UsbIo, LangId, StringId, &String))) return nullptr;
  return String;
}

EFI_STATUS DescribeFromDescriptors(BROWSE_FILE_CONTEXT *Context, EFI_HANDLE UsbDevice) {
  EFI_USB_IO_PROTOCOL *UsbIo = nullptr;
  EFI_STATUS Status = GetHandleProtocol(UsbDevice, &UsbIo);
  if (EFI_ERROR(Status)) return Status;

  EFI_USB_DEVICE_DESCRIPTOR Device = {};
  EFI_STATUS DeviceStatus = UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device);
  UINT16 *Languages = nullptr;
  UINT16 LanguagesSize = 0;
  EFI_STATUS LanguagesStatus = UsbIo->UsbGetSupportedLanguages(UsbIo, &Languages, &LanguagesSize);
  if (EFI_ERROR(DeviceStatus) || EFI_ERROR(LanguagesStatus) || Languages == nullptr || LanguagesSize < sizeof(UINT16)) {
    return EFI_SUCCESS;
  }

  // The indices go to the device as it gave them, zero included.
  Context->DeviceName = RequestString(UsbIo, Languages[0], Device.StrManufacturer);
  Context->ProductName = RequestString(UsbIo, Languages[0], Device.StrProduct);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS DescribeUsbDevice(BROWSE_FILE_CONTEXT *Context, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  EFI_HANDLE UsbDevice = nullptr;
  EFI_STATUS Status = LocateOnDevicePath<EFI_USB_IO_PROTOCOL>(Path, &UsbDevice);
  if (EFI_ERROR(Status)) return Status;

  if (!DescribeFromVariable(Context, UsbDevice)) {
    Status = DescribeFromDescriptors(Context, UsbDevice);
    if (EFI_ERROR(Status)) return Status;
  }
  Context->DeviceKind = DEVICE_KIND_USB;
  return EFI_SUCCESS;
}
