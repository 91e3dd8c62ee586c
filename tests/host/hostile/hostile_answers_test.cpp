// The operations against producers and consumers that break the rules, on
// the testbed: an information query that asks for more on every answer,
// and filter texts that a consumer wrote straight into the option area
// without their zero unit.
#include <string>
#include <vector>

#include "driver/support.h"
#include "testbed/file_system.h"
#include "volume/volume_test.h"

namespace {

using testbed::FileCall;
using testbed::FileSystem;

class HostileAnswersTest : public VolumeTest {
 protected:
  struct Listing {
    EFI_STATUS Status;
    std::vector<std::u16string> Names;
  };

  // Lists Context and gives back its names; the list's handle is closed.
  Listing List(BROWSE_FILE_CONTEXT *Context) {
    BROWSE_ENTRY *First = nullptr;
    UINTN Count = 0;
    Listing Result{Protocol->GetDirectoryList(Protocol, Context, &First, &Count), {}};
    if (First == nullptr) return Result;
    EFI_FILE_PROTOCOL *Shared = First->Context.FileHandle;
    BROWSE_ENTRY *Entry = First;
    do {
      Result.Names.push_back(Entry->Context.FileName);
      Entry = BROWSE_ENTRY_FROM_LINK(Entry->Link.Forward);
    } while (Entry != First);
    Protocol->FreeEntryList(Protocol, &First);
    Shared->Close(Shared);
    return Result;
  }

  FileSystem Volume{Firmware, u"HOSTILE"};
};

// GrowInfo answers too small, asking for 8 bytes more than it was given,
// for as long as it is armed: far longer than any buffer the driver serves.
constexpr unsigned ForEver = 1000000;

TEST_F(HostileAnswersTest, LabelQueryAskingForMoreForEverLeavesNoLabel) {
  Volume.GrowInfo(ForEver);
  VolumeList Volumes = ListVolumes();
  ASSERT_EQ(Volumes.Status, EFI_SUCCESS);
  ASSERT_EQ(Volumes.Count, 1u);
  EXPECT_EQ(Volumes.Context(0)->VolumeLabel, nullptr);
  EXPECT_NE(Volumes.Context(0)->FileHandle, nullptr) << "the volume is listed all the same";
  // From 200 bytes in steps of 8, the last buffer within the limit.
  EXPECT_EQ(Volume.Calls(FileCall::GetInfo), (RetryBufferLimit - 200) / 8 + 1);
}

TEST_F(HostileAnswersTest, DirectoryInformationAskingForMoreForEverIsNotFound) {
  Volume.AddFile(u"\\f");
  VolumeList Volumes = ListVolumes();
  ASSERT_EQ(Volumes.Count, 1u);
  Volume.GrowInfo(ForEver);
  const uint64_t Before = Volume.Calls(FileCall::GetInfo);
  EXPECT_EQ(List(Volumes.Context(0)).Status, EFI_NOT_FOUND);
  EXPECT_EQ(Volume.Calls(FileCall::GetInfo) - Before, (RetryBufferLimit - 280) / 8 + 1);
  EXPECT_EQ(Volume.OpenCount(), 1u) << "only the root stays open";
}

// A consumer that fills a filter field to its last unit: the text is the
// whole field, and nothing behind it (LongText2 behind the suffix, the end
// of the record behind the directory name) is read as more text.
TEST_F(HostileAnswersTest, FilterFieldsFilledToTheEndWithoutZeroUnit) {
  const std::u16string Suffix(16, u'S'), Excluded(96, u'd');
  Volume.AddDirectory(u"\\" + Excluded);
  Volume.AddDirectory(u"\\" + Excluded.substr(1));
  Volume.AddFile(u"\\x" + Suffix);
  Volume.AddFile(u"\\x" + Suffix.substr(1));
  Volume.AddFile(u"\\" + Suffix);
  VolumeList Volumes = ListVolumes();
  ASSERT_EQ(Volumes.Count, 1u);

  FILE_BROWSE_PROTOCOL &Record = DriverInstance->Protocol;
  Record.Options |= BROWSE_OPTION_FILE_SUFFIX | BROWSE_OPTION_DIRECTORY_NAME;
  for (size_t I = 0; I < 16; ++I) Record.FileSuffixFilter[I] = Suffix[I];
  for (size_t I = 0; I < 96; ++I) Record.DirectoryNameFilter[I] = u'D';  // folded, as the filter compares
  // What follows the suffix field: a read past it would make a longer suffix.
  Record.LongText2[0] = u'S';
  Record.LongText2[1] = 0;

  const Listing Result = List(Volumes.Context(0));
  ASSERT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Names, (std::vector<std::u16string>{Excluded.substr(1), u"x" + Suffix}));
}

}  // namespace
