// EFI_DISK_INFO_PROTOCOL (PI specification, volume 5): what a storage
// controller's driver learnt about a disk.
#pragma once

#include "../protocol_guid.h"
#include "../uefi_base.h"

struct EFI_DISK_INFO_PROTOCOL {
  // Which bus the data describe (IDE, AHCI, NVMe, USB, ...).
  EFI_GUID Interface;
  EFI_STATUS(EFIAPI *Inquiry)(EFI_DISK_INFO_PROTOCOL *This, VOID *InquiryData, UINT32 *InquiryDataSize);
  EFI_STATUS(EFIAPI *Identify)(EFI_DISK_INFO_PROTOCOL *This, VOID *IdentifyData, UINT32 *IdentifyDataSize);
  EFI_STATUS(EFIAPI *SenseData)(EFI_DISK_INFO_PROTOCOL *This, VOID *SenseData, UINT32 *SenseDataSize, UINT8 *SenseDataNumber);
  EFI_STATUS(EFIAPI *WhichIde)(EFI_DISK_INFO_PROTOCOL *This, UINT32 *IdeChannel, UINT32 *IdeDevice);

  static constexpr EFI_GUID Guid = {0xD432A67F, 0x14DC, 0x484B, {0xB3, 0xBB, 0x3F, 0x02, 0x91, 0x84, 0x93, 0x27}};
};
static_assert(offsetof(EFI_DISK_INFO_PROTOCOL, Inquiry) == 16);
static_assert(sizeof(EFI_DISK_INFO_PROTOCOL) == LAYOUT_64_32(48, 32));

// Peripheral device type in the low five bits of inquiry byte 0 (SCSI
// Primary Commands): 5 is a CD/DVD device.
inline constexpr UINT8 INQUIRY_PERIPHERAL_TYPE_MASK = 0x1F;
inline constexpr UINT8 INQUIRY_PERIPHERAL_TYPE_OPTICAL = 0x05;
