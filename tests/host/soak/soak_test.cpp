// A soak on the testbed: many cycles of what a front end does, with the
// pool's accounting watched. One cycle: GetVolumeList; on every volume a
// walk three levels down (the first subdirectory that is not "." or "..")
// and back up through ".."; every list to FreeEntryList, the last list's
// shared handle and every root closed. The testbed keeps no caches, so
// the live pool buffers after any number of cycles must be exactly those
// before the first.
//
// 10,000 cycles (1,000 in sanitized builds); FILE_BROWSE_SOAK_CYCLES sets
// another number.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testbed/file_system.h"
#include "volume/volume_test.h"

#ifndef FILE_BROWSE_SOAK_DEFAULT_CYCLES
#define FILE_BROWSE_SOAK_DEFAULT_CYCLES 10000
#endif

namespace {

using testbed::FileSystem;

uint64_t SoakCycles() {
  const char *Text = std::getenv("FILE_BROWSE_SOAK_CYCLES");
  if (Text != nullptr && std::strtoull(Text, nullptr, 10) >= 2) return std::strtoull(Text, nullptr, 10);
  return FILE_BROWSE_SOAK_DEFAULT_CYCLES;
}

struct List {
  EFI_STATUS Status = EFI_NOT_STARTED;
  BROWSE_ENTRY *First = nullptr;
  UINTN Count = 0;
};

BROWSE_ENTRY *Next(const List &L, BROWSE_ENTRY *Entry) {
  BROWSE_LIST_LINK *Link = Entry->Link.Forward;
  return Link == &L.First->Link ? nullptr : BROWSE_ENTRY_FROM_LINK(Link);
}

bool IsDots(const CHAR16 *Name) {
  return Name != nullptr && (std::u16string_view(Name) == u"." || std::u16string_view(Name) == u"..");
}

class SoakTest : public VolumeTest {
 protected:
  SoakTest() {
    for (FileSystem *Volume : {&First, &Second}) {
      for (const char16_t *Directory : {u"\\a", u"\\a\\b", u"\\a\\b\\c", u"\\a\\x", u"\\z"}) Volume->AddDirectory(Directory);
      Volume->AddFile(u"\\top.txt", EFI_FILE_ARCHIVE, "one");
      Volume->AddFile(u"\\a\\b\\mid.txt", EFI_FILE_ARCHIVE, "two");
      Volume->AddFile(u"\\a\\b\\c\\leaf.txt", EFI_FILE_ARCHIVE, "three");
    }
  }

  List ListOf(BROWSE_FILE_CONTEXT *Context) {
    List L;
    L.Status = Protocol->GetDirectoryList(Protocol, Context, &L.First, &L.Count);
    Failures += EFI_ERROR(L.Status);
    return L;
  }

  BROWSE_FILE_CONTEXT *Find(const List &L, bool Parent) {
    for (BROWSE_ENTRY *E = L.First; E != nullptr; E = Next(L, E)) {
      const CHAR16 *Name = E->Context.FileName;
      if (Parent ? std::u16string_view(Name) == u".." : (E->Context.IsDirectory != 0 && !IsDots(Name))) return &E->Context;
    }
    return nullptr;
  }

  void Walk(BROWSE_FILE_CONTEXT *Volume) {
    List Down[4], Up[3];
    Down[0] = ListOf(Volume);
    size_t Depth = 0;
    for (BROWSE_FILE_CONTEXT *Sub; Depth < 3 && (Sub = Find(Down[Depth], false)) != nullptr; ++Depth) Down[Depth + 1] = ListOf(Sub);
    Levels += Depth;
    List *Current = &Down[Depth];
    for (size_t Level = 0; Level < Depth; ++Level) {
      BROWSE_FILE_CONTEXT *Parent = Find(*Current, true);
      if (Parent == nullptr) {
        ++Failures;
        break;
      }
      Up[Level] = ListOf(Parent);
      Current = &Up[Level];
    }
    Failures += Current->Count != Down[0].Count;
    if (Current->First != nullptr) Current->First->Context.FileHandle->Close(Current->First->Context.FileHandle);
    for (List &L : Down) {
      if (L.First != nullptr) Protocol->FreeEntryList(Protocol, &L.First);
    }
    for (List &L : Up) {
      if (L.First != nullptr) Protocol->FreeEntryList(Protocol, &L.First);
    }
  }

  void Cycle() {
    List Volumes;
    Volumes.Status = Protocol->GetVolumeList(Protocol, &Volumes.First, &Volumes.Count);
    if (EFI_ERROR(Volumes.Status)) {
      ++Failures;
      return;
    }
    VolumeCount += Volumes.Count;
    for (BROWSE_ENTRY *E = Volumes.First; E != nullptr; E = Next(Volumes, E)) Walk(&E->Context);
    for (BROWSE_ENTRY *E = Volumes.First; E != nullptr; E = Next(Volumes, E)) E->Context.FileHandle->Close(E->Context.FileHandle);
    Protocol->FreeEntryList(Protocol, &Volumes.First);
  }

  FileSystem First{Firmware, u"SOAKA"};
  FileSystem Second{Firmware, u"SOAKB"};
  uint64_t Failures = 0;
  uint64_t Levels = 0;
  uint64_t VolumeCount = 0;
};

TEST_F(SoakTest, CyclesLeaveThePoolAndTheHandlesAsTheyWere) {
  const uint64_t Cycles = SoakCycles();
  const size_t Before = Firmware.Pool().LiveCount();
  Cycle();
  const size_t AfterFirst = Firmware.Pool().LiveCount();
  EXPECT_EQ(First.OpenCount() + Second.OpenCount(), 0u) << "handles left open by the first cycle";
  for (uint64_t I = 1; I < Cycles; ++I) Cycle();
  const size_t End = Firmware.Pool().LiveCount();
  std::printf("soak: %llu cycles; live pool buffers before %zu, after the first cycle %zu, at the end %zu; %llu allocations\n",
              static_cast<unsigned long long>(Cycles), Before, AfterFirst, End,
              static_cast<unsigned long long>(Firmware.Pool().AllocationCount()));

  EXPECT_EQ(Failures, 0u) << "an operation failed or a walk came back elsewhere";
  EXPECT_EQ(VolumeCount, 2 * Cycles);
  EXPECT_EQ(Levels, 2 * 3 * Cycles) << "each walk goes down a, b and c";
  EXPECT_EQ(AfterFirst, Before);
  EXPECT_EQ(End, Before);
  EXPECT_EQ(First.OpenCount() + Second.OpenCount(), 0u) << "handles left open";
}

}  // namespace
