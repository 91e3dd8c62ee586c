// What the application reads from the firmware itself about one file-system
// handle: its label, its device path, whether it is a recovery partition,
// and the storage-device description its volume entry must carry, worked
// out from the application's own calls (PCI configuration space, USB
// descriptors, the device-name variable, disk information and the driver
// model), never from anything the driver handed out.
#pragma once

#include "firmware.h"
#include "text.h"
#include "platform/device_name_variable.h"
#include "platform/protocols/device_path.h"
#include "platform/uefi.h"

// The handle's Protocol interface through HandleProtocol, or NULL (also for
// a NULL handle).
template <typename Protocol>
Protocol *InterfaceOn(EFI_HANDLE Handle) {
  VOID *Interface = nullptr;
  if (Handle == nullptr || EFI_ERROR(gBootServices->HandleProtocol(Handle, ProtocolGuid<Protocol>(), &Interface))) return nullptr;
  return static_cast<Protocol *>(Interface);
}

// The handle nearest the end of Path that carries Protocol, or NULL.
template <typename Protocol>
EFI_HANDLE HandleOnPath(EFI_DEVICE_PATH_PROTOCOL *Path) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = Path;
  EFI_HANDLE Device = nullptr;
  if (Path == nullptr || EFI_ERROR(gBootServices->LocateDevicePath(ProtocolGuid<Protocol>(), &Remaining, &Device))) return nullptr;
  return Device;
}

enum DESCRIPTION_SOURCE : UINT8 { SourceNoPci, SourceUsb, SourceSd, SourceController };

struct VOLUME_VIEW {
  EFI_HANDLE Handle = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr;  // the firmware's; only read
  CHAR16 Label[48] = {};
  bool LabelRead = false;
  // The label in the volume's FAT boot sector, read through its Block I/O
  // (volume_by_label.h): what names the zoo's volume where the firmware
  // reports every label empty (U-Boot).
  CHAR16 DiskLabel[16] = {};
  bool Recovery = false;  // a GPT partition of the recovery-environment type

  DESCRIPTION_SOURCE Source = SourceNoPci;
  UINT8 BaseClass = 0, SubClass = 0, ProgrammingInterface = 0;
  CHAR16 *DeviceName = nullptr;   // pool, the view's
  CHAR16 *ProductName = nullptr;  // pool, the view's
  UINT16 DeviceKind = 0;

  // How the description came about, for the USB name variable and the log.
  EFI_HANDLE UsbDevice = nullptr;
  bool HasDeviceTag = false;
  UINT64 DeviceTag = 0;
  bool NamedByVariable = false;
  UINTN ParentCount = 0;
  EFI_HANDLE NamingDriver = nullptr;  // whose component name DeviceName is
  bool InquiryRead = false;
  UINT8 PeripheralType = 0;
};

// The zoo's name of the volume: its label, or the boot sector's where the
// firmware reports it empty.
inline const CHAR16 *ZooName(const VOLUME_VIEW &View) { return View.Label[0] != 0 ? View.Label : View.DiskLabel; }

constexpr UINTN MaxVolumes = 16;

// Views of every file-system handle, in the order of the handle buffer
// that LocateHandleBuffer(ByProtocol) gives. Releases what its views own.
struct VOLUME_VIEWS {
  VOLUME_VIEW Items[MaxVolumes];
  UINTN Count = 0;
  EFI_STATUS Status = EFI_NOT_STARTED;  // of LocateHandleBuffer
  bool Truncated = false;               // more handles than MaxVolumes
  VOLUME_VIEWS() = default;
  ~VOLUME_VIEWS();
  VOLUME_VIEWS(const VOLUME_VIEWS &) = delete;
  VOLUME_VIEWS &operator=(const VOLUME_VIEWS &) = delete;
};

void ReadVolumeViews(VOLUME_VIEWS *Views);

// Size in bytes of a device path, its end node included; 0 for NULL or a
// path that runs past 4 KiB without an end node.
UINTN DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path);

// Two device paths of the same size and the same bytes (DevicePathBytes);
// never for a NULL or unmeasurable one.
inline bool SamePath(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  const UINTN Size = DevicePathBytes(A);
  return Size != 0 && Size == DevicePathBytes(B) && BytesEqual(A, B, Size);
}

// A text for the log, "(null)" for none.
inline const CHAR16 *OrNone(const CHAR16 *Text) { return Text != nullptr ? Text : u"(null)"; }

// The name of a USB device's name variable (platform/device_name_variable.h):
// the tag's 16 upper-case hexadecimal digits.
void DeviceNameVariableName(UINT64 DeviceTag, CHAR16 (&Name)[DEVICE_NAME_VARIABLE_NAME_UNITS]);

// An 8-bit text as the volume entry carries it: each byte taken as a signed
// number and widened, so 0xE9 becomes 0xFFE9. Pool, or NULL.
CHAR16 *WidenSigned8BitText(const UINT8 *Text);

// The log's name for a kind code (the support layer's description).
const char *DeviceKindName(UINT16 Kind);
