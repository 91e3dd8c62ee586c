// EFI_DEVICE_PATH_PROTOCOL (UEFI specification chapter 10). The node header
// itself is in uefi_base.h because the public header needs it.
#pragma once

#include "../protocol_guid.h"

template <>
inline constexpr EFI_GUID ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL> = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 BBS_DEVICE_PATH = 0x05;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;

constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;
constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;

// Hardware subtypes
constexpr UINT8 HW_PCI_DP = 0x01;
constexpr UINT8 HW_VENDOR_DP = 0x04;
// ACPI subtypes
constexpr UINT8 ACPI_DP = 0x01;
// Messaging subtypes
constexpr UINT8 MSG_ATAPI_DP = 0x01;
constexpr UINT8 MSG_SCSI_DP = 0x02;
constexpr UINT8 MSG_USB_DP = 0x05;
constexpr UINT8 MSG_VENDOR_DP = 0x0A;
constexpr UINT8 MSG_SATA_DP = 0x12;
constexpr UINT8 MSG_NVME_NAMESPACE_DP = 0x17;
constexpr UINT8 MSG_SD_DP = 0x1A;
constexpr UINT8 MSG_EMMC_DP = 0x1D;
// Media subtypes
constexpr UINT8 MEDIA_HARDDRIVE_DP = 0x01;
constexpr UINT8 MEDIA_CDROM_DP = 0x02;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;
constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;
constexpr UINT8 MEDIA_RAM_DISK_DP = 0x09;

inline UINT16 DevicePathNodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return static_cast<UINT16>(Node->Length[0] | (Node->Length[1] << 8));
}

inline void SetDevicePathNodeLength(EFI_DEVICE_PATH_PROTOCOL *Node, UINT16 Length) {
  Node->Length[0] = static_cast<UINT8>(Length & 0xFF);
  Node->Length[1] = static_cast<UINT8>(Length >> 8);
}
