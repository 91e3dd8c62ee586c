// GetVolumeList under the time stamp counter, next to its floor, both
// measured in each round of the same boot.
//
// The floor is what any volume list must ask of the firmware: the removable
// media pass (the Block I/O search, each handle's Block I/O, and for each
// removable one a block buffer, the read of block 0 and the buffer's
// release), one bare walk of the handle database (every handle's protocols
// and every protocol's open records, as naming a volume through its
// controller needs), and the volumes themselves (the file-system search,
// and for each volume its file system, OpenVolume and the label query into
// a 200-byte buffer). What the call takes beyond the floor is the driver's
// own work and the description's firmware calls that the floor leaves out
// (PCI reads, component names, device-path copies).
#pragma once

#include "platform/uefi.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"

// Ticks, fastest of the rounds; the ratio, median of the rounds' ratios, in
// thousandths.
struct VOLUME_TIMES {
  UINTN Volumes = 0;  // as listed
  UINTN Handles = 0;  // in the bare walk
  UINT64 ListTicks = 0;
  UINT64 FloorTicks = 0;
  UINT64 RemovableTicks = 0;
  UINT64 WalkTicks = 0;
  UINT64 VolumeTicks = 0;  // the file-system search, roots and labels
  // The description's firmware calls that the floor leaves out, made again
  // by the application on the same volumes (scenarios/volumes/call_parts.h):
  // what of the call's time above the floor is not the driver's own.
  UINT64 PciTicks = 0;
  UINT64 UsbTicks = 0;
  UINT64 InquiryTicks = 0;
  UINT64 NameTicks = 0;  // component-name questions and device-path texts
  UINT64 FloorRatio = 0;
  bool Ok = false;
};

// Rounds (at most 9) of the call and its floor side by side, after one of
// each that warms up, then the description's calls. Every list and root is
// released and closed outside the timed stretches. Ok is false when a call failed or the volumes it
// listed are not the ones the floor opened.
VOLUME_TIMES TimeVolumesAgainstFloor(FILE_BROWSE_PROTOCOL *Browse, UINTN Rounds);

// One machine-readable line for the bench report:
//   BENCH GetVolumeList <label> volumes=<n> handles=<n> list=<ticks> floor=<ticks> ratio_floor=<x> ...
void LogVolumeTimes(const char *Label, const VOLUME_TIMES &Times);
