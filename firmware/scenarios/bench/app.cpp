// Timings for the performance report (make bench): GetDirectoryList of
// directories of 100 to 10,000 files on the FAT volume disks.sh made, each
// next to the floor its firmware calls set (listing_timing.h), and
// FreeEntryList of each listing next to the FreePool calls it must make.
// Every figure is one machine-readable BENCH line; tests/bench/report.py
// reads them from the log.
#include "scenario.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"
#include "platform/protocols/simple_file_system.h"
#include "firmware/scenarios/directory/listing_timing.h"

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

EFI_FILE_PROTOCOL *OpenBenchVolume() {
  ConnectAllControllers();
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBootServices->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid), nullptr,
                                                  &Count, &Handles)))
    return nullptr;
  EFI_FILE_PROTOCOL *Found = nullptr;
  for (UINTN I = 0; I < Count && Found == nullptr; ++I) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume = nullptr;
    if (EFI_ERROR(gBootServices->HandleProtocol(Handles[I], const_cast<EFI_GUID *>(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid),
                                                reinterpret_cast<VOID **>(&Volume))))
      continue;
    EFI_FILE_PROTOCOL *Root = nullptr;
    if (EFI_ERROR(Volume->OpenVolume(Volume, &Root))) continue;
    CHAR16 Label[64];
    UINTN Size = sizeof(Label);
    EFI_STATUS Status = Root->GetInfo(Root, const_cast<EFI_GUID *>(&EFI_FILE_SYSTEM_VOLUME_LABEL::Guid), &Size, Label);
    if (!EFI_ERROR(Status) && SameText(Label, u"BENCH")) {
      Found = Root;
    } else {
      Root->Close(Root);
    }
  }
  FreePoolIfSet(Handles);
  return Found;
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  EFI_GUID Guid = FILE_BROWSE_PROTOCOL_GUID;
  VOID *Interface = nullptr;
  if (!CheckStatus(gBootServices->LocateProtocol(&Guid, nullptr, &Interface), EFI_SUCCESS, u"LocateProtocol(FILE_BROWSE_PROTOCOL_GUID)"))
    return EFI_NOT_FOUND;
  auto *Browse = static_cast<FILE_BROWSE_PROTOCOL *>(Interface);
  EFI_FILE_PROTOCOL *Root = OpenBenchVolume();
  if (!Check(Root != nullptr, u"the BENCH volume is found and its root opened")) return EFI_NOT_FOUND;
  SetConsoleMirror(false);

  BROWSE_FILE_CONTEXT Volume;
  __builtin_memset(&Volume, 0, sizeof(Volume));
  Volume.FileHandle = Root;
  Volume.Path = const_cast<CHAR16 *>(u"\\");
  Volume.IsRoot = 1;
  Volume.IsDirectory = 1;

  LogLine("BENCH-CLOCK ticks_per_second=", Dec{MeasureTimestampFrequency(200)});
  for (const SIZE &Size : Sizes) {
    CheckScope Scope(Size.Path);
    // The files and the directory's "." and "..".
    LISTING_TIMES Times = TimeListing(Browse, &Volume, Size.Path, Size.Files + 2, Size.Rounds);
    Check(Times.Ok, u"every timed listing and floor run holds every entry");
    LogListingTimes(Size.Label, Times);
  }
  Root->Close(Root);
  return EFI_SUCCESS;
}
