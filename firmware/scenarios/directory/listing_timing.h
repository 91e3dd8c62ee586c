// GetDirectoryList of one directory under the time stamp counter, next to
// the floor that its firmware calls set, all measured in the same boot.
//
// The floor is what any listing of the directory must ask of the firmware:
// the Open, the directory's information (its buffer taken and given back),
// the read buffer, two passes of Read from position 0, and for each listed
// entry the pool calls of the entry record, its Path, its FileName, its
// device path and the device path's temporary block (released at once).
// The floor run makes exactly these calls, with the sizes the driver asks
// for, and nothing else; what the listing takes beyond it is the driver's.
#pragma once

#include "platform/uefi.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"

// Firmware calls of one run.
struct FIRMWARE_CALLS {
  UINT64 Open = 0;
  UINT64 Close = 0;
  UINT64 GetInfo = 0;
  UINT64 SetPosition = 0;
  UINT64 Read = 0;
  UINT64 AllocatePool = 0;
  UINT64 FreePool = 0;
};

struct LISTING_TIMES {
  UINTN Entries = 0;  // as listed
  // Fastest of the rounds, each side taken in turn within a round.
  UINT64 ListTicks = 0;
  UINT64 FloorTicks = 0;
  UINT64 ReadTicks = 0;  // two bare passes of Read on a handle opened beforehand
  // One more listing, every file-system and pool call bracketed.
  UINT64 InstrumentedTicks = 0;
  UINT64 FileTicks = 0;
  UINT64 PoolTicks = 0;
  // The floor run once more, bracketed the same way.
  UINT64 InstrumentedFloorTicks = 0;
  UINT64 FloorFileTicks = 0;
  UINT64 FloorPoolTicks = 0;
  FIRMWARE_CALLS ListCalls;
  FIRMWARE_CALLS FloorCalls;
  bool Ok = false;
};

// Lists Path (below Volume, a volume's root context) Rounds times against
// the floor and the bare reads, then once instrumented. Expected is the
// number of entries the listing must hold; a listing that holds another
// number, or a failed call, leaves Ok false. The listing's directory handles
// are closed and its lists released.
LISTING_TIMES TimeListing(FILE_BROWSE_PROTOCOL *Browse, BROWSE_FILE_CONTEXT *Volume, const CHAR16 *Path, UINTN Expected,
                          UINTN Rounds);

// One machine-readable line for the bench report:
//   BENCH GetDirectoryList entries=<n> list=<ticks> floor=<ticks> ...
void LogListingTimes(const char *Label, const LISTING_TIMES &Times);
