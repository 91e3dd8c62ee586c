// Timings for the performance report (make bench): GetDirectoryList of
// directories of 100 to 10,000 files on the FAT volume disks.sh made, each
// next to the floor its firmware calls set (listing_timing.h), and
// FreeEntryList of each listing next to the FreePool calls it must make,
// then GetVolumeList of the machine's volumes next to its floor
// (volume_timing.h). Every figure is one machine-readable BENCH line; tests/bench/report.py
// reads them from the log.
#include "listing.h"
#include "support/owners.h"
#include "scenario.h"
#include "file_browse_protocol.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"
#include "platform/protocols/simple_file_system.h"
#include "firmware/scenarios/directory/listing_timing.h"
#include "volume_timing.h"

namespace {

struct SIZE {
  const CHAR16 *Path;
  const char *Label;
  UINTN Files;
  UINTN Rounds;
};
// Fewer rounds where one listing takes long under emulation.
constexpr SIZE Sizes[] = {{u"\\d100", "d100", 100, 9}, {u"\\d300", "d300", 300, 9}, {u"\\d1000", "d1000", 1000, 7},
                          {u"\\d3000", "d3000", 3000, 5}, {u"\\d10000", "d10000", 10000, 5}};

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  FILE_BROWSE_PROTOCOL *Browse = LocateFileBrowse();
  if (Browse == nullptr) return EFI_NOT_FOUND;
  OpenFile Root(OpenVolumeLabelled(u"BENCH"));
  if (!Check(Root.Get() != nullptr, u"the BENCH volume is found and its root opened")) return EFI_NOT_FOUND;
  SetConsoleMirror(false);

  BROWSE_FILE_CONTEXT Volume = VolumeRootContext(Root.Get());

  LogLine("BENCH-CLOCK ticks_per_second=", Dec{MeasureTimestampFrequency(200)});
  for (const SIZE &Size : Sizes) {
    CheckScope Scope(Size.Path);
    // The files and the directory's "." and "..".
    LISTING_TIMES Times = TimeListing(Browse, &Volume, Size.Path, Size.Files + 2, Size.Rounds);
    Check(Times.Ok, u"every timed listing and floor run holds every entry");
    LogListingTimes(Size.Label, Times);
  }

  // Every volume of the machine, as a front end meets them.
  ConnectAllControllers();
  const VOLUME_TIMES Volumes = TimeVolumesAgainstFloor(Browse, 9);
  Check(Volumes.Ok, u"every timed volume list holds every volume the floor opened");
  LogVolumeTimes("machine", Volumes);
  return EFI_SUCCESS;
}
