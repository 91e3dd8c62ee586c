// A soak in real firmware: many cycles of what a front end does, with the
// free memory of the firmware's memory map watched.
//
// One cycle: GetVolumeList; on every volume a walk three directory levels
// down (the first subdirectory at each level that is not "." or "..") and
// back up through "..", every list handed to FreeEntryList and the last
// list's shared handle closed; then every volume's root closed and the
// volume list released. Free memory (EfiConventionalMemory pages) is taken
// before the first cycle, after it (the firmware's drivers fill caches and
// pool free lists once), and at the end; the cycles after the first may
// not lose more than a few pages in all.
#include "scenario.h"
#include "file_browse_protocol.h"
// After the UEFI environment, whose base types the public header takes.
#include "listing.h"
#include "include/file_browse.h"
#include "support/owners.h"
#include "platform/protocols/file.h"

namespace {

constinit FILE_BROWSE_PROTOCOL *Browse = nullptr;

constexpr UINTN MaxDepth = 3;
// Pool pages the firmware may keep on its free lists after many cycles of
// allocations of changing sizes; a leak of one 96-byte entry per cycle
// already costs 23 pages over 1,000 cycles.
constexpr UINT64 AllowedLoss = 8;
constexpr UINTN MapBufferSize = 64 * 1024;

// A listing and its answer. When the LIST goes out of scope the list goes
// back with the handles its entries still hold: a directory list's shared
// handle unless one of its entries was listed (which closed it), or each
// volume's root.
struct LIST {
  EFI_STATUS Status = EFI_NOT_STARTED;
  EntryList Entries{Browse, EntryHandles::Close};
  UINTN Count = 0;
};

struct SOAK_COUNTS {
  UINT64 Failures = 0;  // an operation that failed, or a walk that came back elsewhere
  UINT64 Lists = 0;
  UINT64 Volumes = 0;
  UINT64 DeepestLevels = 0;
};


bool IsDots(const CHAR16 *Name) { return Name != nullptr && Name[0] == u'.' && (Name[1] == 0 || (Name[1] == u'.' && Name[2] == 0)); }

BROWSE_FILE_CONTEXT *FirstSubdirectory(const LIST &List) {
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    if (E->Context.IsDirectory != 0 && !IsDots(E->Context.FileName)) return &E->Context;
  }
  return nullptr;
}

BROWSE_FILE_CONTEXT *Named(const LIST &List, const CHAR16 *Name) {
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    if (SameText(E->Context.FileName, Name)) return &E->Context;
  }
  return nullptr;
}

LIST ListOf(BROWSE_FILE_CONTEXT *Context, SOAK_COUNTS &Counts) {
  LIST List;
  List.Status = Browse->GetDirectoryList(Browse, Context, List.Entries.Receive(), &List.Count);
  ++Counts.Lists;
  if (EFI_ERROR(List.Status)) ++Counts.Failures;
  return List;
}

// Down three levels and back up through "..". Every list but the last has
// had its shared handle closed by the listing of one of its entries; the
// last one's is closed as the lists go out of scope.
void Walk(BROWSE_FILE_CONTEXT *Volume, SOAK_COUNTS &Counts) {
  LIST Down[MaxDepth + 1];
  Down[0] = ListOf(Volume, Counts);
  UINTN Depth = 0;
  while (Depth < MaxDepth) {
    BROWSE_FILE_CONTEXT *Sub = FirstSubdirectory(Down[Depth]);
    if (Sub == nullptr) break;
    Down[Depth + 1] = ListOf(Sub, Counts);
    ++Depth;
  }
  Counts.DeepestLevels += Depth;

  LIST Up[MaxDepth];
  LIST *Current = &Down[Depth];
  for (UINTN Level = 0; Level < Depth; ++Level) {
    BROWSE_FILE_CONTEXT *Parent = Named(*Current, u"..");
    if (Parent == nullptr) {
      ++Counts.Failures;
      break;
    }
    Up[Level] = ListOf(Parent, Counts);
    Current = &Up[Level];
  }
  // Back at the root: the same entries as on the way down.
  if (Depth > 0 && Current->Count != Down[0].Count) ++Counts.Failures;
}

void Cycle(SOAK_COUNTS &Counts) {
  LIST Volumes;
  Volumes.Status = Browse->GetVolumeList(Browse, Volumes.Entries.Receive(), &Volumes.Count);
  if (EFI_ERROR(Volumes.Status)) {
    ++Counts.Failures;
    return;
  }
  Counts.Volumes += Volumes.Count;
  for (BROWSE_ENTRY *E = Volumes.Entries.Get(); E != nullptr; E = Volumes.Entries.Next(E)) {
    if (E->Context.FileHandle != nullptr) Walk(&E->Context, Counts);
  }
}

// Free pages in the memory map; 0 when the map cannot be had. MapBuffer
// (MapBufferSize bytes) is allocated once, so reading the map changes
// nothing in it.
UINT64 FreePages(VOID *MapBuffer) {
  UINTN Size = MapBufferSize;
  UINTN Key = 0, DescriptorSize = 0;
  UINT32 Version = 0;
  auto *Map = static_cast<UINT8 *>(MapBuffer);
  if (EFI_ERROR(gBootServices->GetMemoryMap(&Size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(Map), &Key, &DescriptorSize, &Version)) ||
      DescriptorSize == 0) {
    return 0;
  }
  UINT64 Pages = 0;
  for (UINTN Offset = 0; Offset + DescriptorSize <= Size; Offset += DescriptorSize) {
    const auto *Descriptor = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(Map + Offset);
    if (Descriptor->Type == EfiConventionalMemory) Pages += Descriptor->NumberOfPages;
  }
  return Pages;
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;
  ConnectAllControllers();
  Browse = LocateFileBrowse();
  if (Browse == nullptr) return EFI_NOT_FOUND;
  PoolPointer<VOID> MapBuffer(PoolAllocateZeroed(MapBufferSize));
  if (!Check(MapBuffer.Get() != nullptr, u"memory map buffer")) return EFI_OUT_OF_RESOURCES;

  UINT64 Cycles = 0;
  if (!Check(HostParameterNumber("soak-cycles", &Cycles) && Cycles >= 2, u"cycle count from the host")) return EFI_INVALID_PARAMETER;

  SOAK_COUNTS Counts;
  const UINT64 Before = FreePages(MapBuffer.Get());
  const UINT64 Start = ReadTimestampCounter();
  Cycle(Counts);
  const UINT64 AfterFirst = FreePages(MapBuffer.Get());
  for (UINT64 I = 1; I < Cycles; ++I) Cycle(Counts);
  const UINT64 End = FreePages(MapBuffer.Get());
  const UINT64 Ticks = ReadTimestampCounter() - Start;
  const UINT64 PerSecond = MeasureTimestampFrequency(100);

  LogLine("soak: ", Dec{Cycles}, " cycles, ", Dec{Counts.Volumes}, " volumes, ", Dec{Counts.Lists}, " directory lists, ",
          Dec{Counts.DeepestLevels}, " levels walked down");
  LogLine("soak: free pages before ", Dec{Before}, ", after the first cycle ", Dec{AfterFirst}, ", at the end ", Dec{End});
  if (PerSecond != 0) LogLine("soak: ", Dec{Ticks * 1000 / PerSecond}, " ms for all cycles");

  Check(Before != 0 && AfterFirst != 0 && End != 0, u"memory map read");
  CheckEqual(Counts.Failures, 0, u"every operation of every cycle succeeded and every walk came back to its root");
  CheckEqual(Counts.Volumes, Cycles * 3, u"three volumes in every cycle");
  CheckEqual(Counts.DeepestLevels, Cycles * (2 + 3 + 3), u"the walks went down EFI\\BOOT and a\\b\\c on the two disks");
  Check(End + AllowedLoss >= AfterFirst, u"the cycles after the first lost no more than 8 pages in all");
  return EFI_SUCCESS;
}
