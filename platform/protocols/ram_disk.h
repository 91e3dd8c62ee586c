// EFI_RAM_DISK_PROTOCOL (UEFI specification 13.21): registers a range of
// memory as a disk.
#pragma once

#include "../protocol_guid.h"
#include "../uefi_base.h"
#include "device_path.h"

struct EFI_RAM_DISK_PROTOCOL {
  // *DevicePath is the new disk's path, in pool that Register allocates.
  // Real firmware installs that very buffer as the disk's device path, so
  // it must outlive the registration: do not release it before Unregister.
  EFI_STATUS(EFIAPI *Register)(UINT64 RamDiskBase, UINT64 RamDiskSize, EFI_GUID *RamDiskType, EFI_DEVICE_PATH_PROTOCOL *ParentDevicePath,
                               EFI_DEVICE_PATH_PROTOCOL **DevicePath);
  EFI_STATUS(EFIAPI *Unregister)(EFI_DEVICE_PATH_PROTOCOL *DevicePath);

  static constexpr EFI_GUID Guid = {0xAB38A0DF, 0x6873, 0x44A9, {0x87, 0xE6, 0xD4, 0xEB, 0x56, 0x14, 0x84, 0x49}};
};
static_assert(sizeof(EFI_RAM_DISK_PROTOCOL) == LAYOUT_64_32(16, 8));

// RAM disk types: a virtual disk (raw image) and a virtual CD.
inline constexpr EFI_GUID EFI_VIRTUAL_DISK_GUID = {0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
inline constexpr EFI_GUID EFI_VIRTUAL_CD_GUID = {0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
