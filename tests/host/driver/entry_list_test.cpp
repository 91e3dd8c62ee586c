// BROWSE_ENTRY rings and FreeEntryList, on lists built by the test.
#include <algorithm>
#include <functional>
#include <vector>

#include "common/driver_test.h"
#include "driver/entry_list.h"
#include "driver/support.h"

namespace {

class EntryListTest : public DriverTest {
 protected:
  void SetUp() override { StartDriver(); }

  // An entry whose every owned pointer field holds its own pool buffer.
  BROWSE_ENTRY *FullEntry(bool Volume) {
    BROWSE_ENTRY *Entry = NewBrowseEntry();
    EXPECT_NE(Entry, nullptr);
    BROWSE_FILE_CONTEXT &C = Entry->Context;
    C.DevicePath = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocate(4));
    C.Path = TextDuplicate(u"\\");
    if (Volume) {
      C.DeviceName = TextDuplicate(u"disk");
      C.ProductName = TextDuplicate(u"product");
      C.VolumeLabel = TextDuplicate(u"LABEL");
      C.IsRoot = 1;
    } else {
      C.FileName = TextDuplicate(u"name");
    }
    C.IsDirectory = 1;
    C.FileHandle = reinterpret_cast<EFI_FILE_PROTOCOL *>(&FakeDirectory);
    return Entry;
  }

  static std::vector<VOID *> OwnedBuffers(BROWSE_ENTRY *Entry) {
    BROWSE_FILE_CONTEXT &C = Entry->Context;
    std::vector<VOID *> Buffers;
    for (VOID *Buffer : {static_cast<VOID *>(C.DevicePath), static_cast<VOID *>(C.Path), static_cast<VOID *>(C.FileName),
                         static_cast<VOID *>(C.DeviceName), static_cast<VOID *>(C.ProductName), C.VolumeLabel}) {
      if (Buffer != nullptr) Buffers.push_back(Buffer);
    }
    Buffers.push_back(Entry);
    return Buffers;
  }

  // Stands in for an open directory; FreeEntryList must never touch it.
  UINT64 FakeDirectory = 0;
};

std::vector<BROWSE_ENTRY *> Walk(BROWSE_ENTRY *First) {
  std::vector<BROWSE_ENTRY *> Entries;
  BROWSE_LIST_LINK *Head = &First->Link;
  BROWSE_LIST_LINK *Link = Head;
  do {
    Entries.push_back(BROWSE_ENTRY_FROM_LINK(Link));
    Link = Link->Forward;
  } while (Link != Head && Entries.size() < 100);
  return Entries;
}

TEST_F(EntryListTest, NewEntryIsSignedZeroedAndLinkedToItself) {
  BROWSE_ENTRY *Entry = NewBrowseEntry();
  ASSERT_NE(Entry, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Entry), 96u);
  // "SEF_" in memory order, the upper bytes zero.
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Entry);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Bytes), 4), "SEF_");
  for (int I = 4; I < 8; ++I) EXPECT_EQ(Bytes[I], 0);
  for (int I = 24; I < 96; ++I) EXPECT_EQ(Bytes[I], 0) << I;
  EXPECT_EQ(Entry->Link.Forward, &Entry->Link);
  EXPECT_EQ(Entry->Link.Back, &Entry->Link);
  gBootServices->FreePool(Entry);
}

TEST_F(EntryListTest, AppendKeepsCreationOrderBothWays) {
  BROWSE_ENTRY *First = nullptr;
  std::vector<BROWSE_ENTRY *> Made;
  for (int I = 0; I < 4; ++I) {
    Made.push_back(NewBrowseEntry());
    AppendBrowseEntry(&First, Made.back());
  }
  ASSERT_EQ(First, Made[0]);
  EXPECT_EQ(Walk(First), Made);
  // Back leads from the first entry to the last, and on backwards.
  BROWSE_LIST_LINK *Link = &First->Link;
  for (int I = 3; I >= 0; --I) {
    Link = Link->Back;
    EXPECT_EQ(BROWSE_ENTRY_FROM_LINK(Link), Made[I]);
  }
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &First), EFI_SUCCESS);
}

TEST_F(EntryListTest, NullListOrNullVariableDoesNothing) {
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, nullptr), EFI_SUCCESS);
  BROWSE_ENTRY *Empty = nullptr;
  Firmware.ResetCalls();
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &Empty), EFI_SUCCESS);
  EXPECT_EQ(Protocol->FreeEntryList(nullptr, &Empty), EFI_SUCCESS);
  EXPECT_EQ(Empty, nullptr);
  EXPECT_EQ(Firmware.Calls(testbed::Service::FreePool), 0u);
}

TEST_F(EntryListTest, ReleasesOneEntryAndClearsTheVariable) {
  BROWSE_ENTRY *First = nullptr;
  AppendBrowseEntry(&First, FullEntry(/*Volume=*/true));
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &First), EFI_SUCCESS);
  EXPECT_EQ(First, nullptr);
  // A second release through the same variable does nothing.
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &First), EFI_SUCCESS);
  EXPECT_EQ(FakeDirectory, 0u);
}

// Every owned buffer goes, in field order, entry by entry from the second to
// the last and the first one last; the shared directory is left alone.
TEST_F(EntryListTest, ReleasesEveryBufferInOrderFirstEntryLast) {
  for (bool Volume : {true, false}) {
    BROWSE_ENTRY *First = nullptr;
    std::vector<BROWSE_ENTRY *> Made;
    for (int I = 0; I < 3; ++I) {
      Made.push_back(FullEntry(Volume));
      AppendBrowseEntry(&First, Made.back());
    }
    std::vector<VOID *> Expected;
    for (int I : {1, 2, 0}) {
      auto Buffers = OwnedBuffers(Made[I]);
      Expected.insert(Expected.end(), Buffers.begin(), Buffers.end());
    }
    size_t Before = Firmware.Pool().FreeLog().size();
    EXPECT_EQ(Protocol->FreeEntryList(nullptr, &First), EFI_SUCCESS);
    std::vector<VOID *> Freed(Firmware.Pool().FreeLog().begin() + Before, Firmware.Pool().FreeLog().end());
    EXPECT_EQ(Freed, Expected) << (Volume ? "volume entries" : "directory entries");
    EXPECT_EQ(First, nullptr);
  }
}

TEST_F(EntryListTest, EntriesWithoutOptionalBuffersAreReleasedCleanly) {
  BROWSE_ENTRY *First = nullptr;
  AppendBrowseEntry(&First, NewBrowseEntry());
  BROWSE_ENTRY *Second = FullEntry(true);
  gBootServices->FreePool(Second->Context.VolumeLabel);
  Second->Context.VolumeLabel = nullptr;
  gBootServices->FreePool(Second->Context.DeviceName);
  Second->Context.DeviceName = nullptr;
  AppendBrowseEntry(&First, Second);
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &First), EFI_SUCCESS);
  EXPECT_EQ(First, nullptr);
}

TEST_F(EntryListTest, ANullForwardLinkEndsTheWalk) {
  BROWSE_ENTRY *First = nullptr;
  BROWSE_ENTRY *Second = NewBrowseEntry();
  AppendBrowseEntry(&First, NewBrowseEntry());
  AppendBrowseEntry(&First, Second);
  Second->Link.Forward = nullptr;
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &First), EFI_SUCCESS);
  EXPECT_EQ(First, nullptr);
}

// A ring a front end damaged: the release ends at a record without the
// signature, one it has released already included, so no record is
// released twice and the walk always ends. Every record it reaches is
// released once, in ring order, the first entry last.
struct DamagedRing {
  const char *Name;
  // Damages the ring of four entries.
  std::function<void(std::vector<BROWSE_ENTRY *> &)> Damage;
  // The entries released, in order; the test releases the others.
  std::vector<int> Released;
};
void PrintTo(const DamagedRing &Case, std::ostream *Out) { *Out << Case.Name; }

class DamagedRingTest : public EntryListTest, public ::testing::WithParamInterface<DamagedRing> {};

TEST_P(DamagedRingTest, ReleasesEachRecordItReachesOnce) {
  const DamagedRing &Case = GetParam();
  BROWSE_ENTRY *First = nullptr;
  std::vector<BROWSE_ENTRY *> Made;
  for (int I = 0; I < 4; ++I) {
    Made.push_back(FullEntry(/*Volume=*/false));
    AppendBrowseEntry(&First, Made.back());
  }
  Case.Damage(Made);
  std::vector<VOID *> Expected;
  for (int I : Case.Released) {
    auto Buffers = OwnedBuffers(Made[I]);
    Expected.insert(Expected.end(), Buffers.begin(), Buffers.end());
  }
  size_t Before = Firmware.Pool().FreeLog().size();
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &First), EFI_SUCCESS);
  EXPECT_EQ(First, nullptr);
  std::vector<VOID *> Freed(Firmware.Pool().FreeLog().begin() + Before, Firmware.Pool().FreeLog().end());
  EXPECT_EQ(Freed, Expected);
  for (int I = 0; I < 4; ++I) {
    if (std::find(Case.Released.begin(), Case.Released.end(), I) == Case.Released.end()) ReleaseBrowseEntry(Made[I]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rings, DamagedRingTest,
    ::testing::Values(
        // The last entry leads to itself, not back to the first.
        DamagedRing{"SelfLinkedTail", [](std::vector<BROWSE_ENTRY *> &R) { R[3]->Link.Forward = &R[3]->Link; }, {1, 2, 3, 0}},
        // The last entry leads back to the second: the walk meets it twice.
        DamagedRing{"RecordLinkedTwice", [](std::vector<BROWSE_ENTRY *> &R) { R[3]->Link.Forward = &R[1]->Link; }, {1, 2, 3, 0}},
        DamagedRing{"RecordWithoutTheSignature", [](std::vector<BROWSE_ENTRY *> &R) { R[2]->Signature = 0; }, {1, 0}},
        // No record of ours at all: nothing is released.
        DamagedRing{"FirstEntryWithoutTheSignature", [](std::vector<BROWSE_ENTRY *> &R) { R[0]->Signature = 0; }, {}}),
    [](const ::testing::TestParamInfo<DamagedRing> &Info) { return std::string(Info.param.Name); });

}  // namespace
