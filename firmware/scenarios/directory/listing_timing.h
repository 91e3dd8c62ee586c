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

// Ratios and shares in thousandths.
struct LISTING_TIMES {
  UINTN Entries = 0;  // as listed
  // Fastest of the rounds.
  UINT64 ListTicks = 0;
  UINT64 FloorTicks = 0;
  UINT64 ReadTicks = 0;  // two bare passes of Read on a handle opened beforehand
  // FreeEntryList of the listing, and its floor: one FreePool for each
  // buffer the floor run kept (four per entry, as an entry owns).
  UINT64 FreeTicks = 0;
  UINT64 FreeFloorTicks = 0;
  // Medians over the rounds of what each round measured side by side:
  UINT64 FloorRatio = 0;  // listing / floor, plain runs
  UINT64 ReadRatio = 0;   // listing / two bare Read passes, plain runs
  UINT64 FreeRatio = 0;   // FreeEntryList / its FreePool calls
  // The instrumented listing and floor bracket the same calls, so the time
  // each spends outside them differs only by the driver's own work: that
  // difference over the plain listing's time.
  UINT64 DriverShare = 0;
  UINT64 FileShare = 0;  // file-system calls / instrumented listing
  UINT64 PoolShare = 0;  // pool calls / instrumented listing
  FIRMWARE_CALLS ListCalls;
  FIRMWARE_CALLS FloorCalls;
  bool Ok = false;
};

// Lists Path (below Volume, a volume's root context) Rounds times (at most
// MaxRounds), each round a plain listing, a plain floor run, two bare Read
// passes, then the listing and the floor instrumented. Expected is the
// number of entries the listing must hold; a listing that holds another
// number, or a failed call, leaves Ok false. The listing's directory handles
// are closed and its lists released.
constexpr UINTN MaxRounds = 9;
LISTING_TIMES TimeListing(FILE_BROWSE_PROTOCOL *Browse, BROWSE_FILE_CONTEXT *Volume, const CHAR16 *Path, UINTN Expected,
                          UINTN Rounds);

// One machine-readable line for the bench report:
//   BENCH GetDirectoryList <label> entries=<n> list=<ticks> floor=<ticks> ...
void LogListingTimes(const char *Label, const LISTING_TIMES &Times);
