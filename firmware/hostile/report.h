// What the misbehaving producers of HostileProducers.efi tell the scenario
// that checks the file-browse driver against them: their handles, and how
// often the driver called the members that misbehave. Installed on the
// producer driver's image handle.
#pragma once

#include "platform/uefi.h"

struct HOSTILE_REPORT_PROTOCOL {
  // The controller whose drivers give no usable name (base class 0x01,
  // subclass 0x80), and the volume on its child.
  EFI_HANDLE NamelessController;
  EFI_HANDLE NamelessVolume;
  // The USB device whose string requests and block reads fail.
  EFI_HANDLE UsbDevice;
  // QEMU's sdhci-pci controller and the SD volume on its child; NULL when
  // no SD host controller was found.
  EFI_HANDLE SdController;
  EFI_HANDLE SdVolume;

  UINT64 ReadBlocksCalls;
  UINT64 StringRequests;
  UINT64 StuckInfoCalls;    // GetInfo that answers too small, never asking for more
  UINT64 GrowingInfoCalls;  // GetInfo that asks for 64 bytes more each time
  UINT64 LargestGrowingBuffer;
  UINT64 StuckLabelCalls;
  UINT64 FailedReads;      // Reads that failed half way through a directory
  UINT64 OpenFiles;        // file handles open now, roots included

  static constexpr EFI_GUID Guid = {0x4FE7CBB4, 0x8A9B, 0x44F8, {0xB6, 0x2E, 0xDC, 0x8A, 0x06, 0xF9, 0xBF, 0xBB}};
};

// The device name of the last SD node with selector 1: the one the
// description must show.
inline constexpr const CHAR16 *HostileSdDeviceName = u"QEMU SD CARD 2";
