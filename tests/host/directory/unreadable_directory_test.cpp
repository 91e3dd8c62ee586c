// A directory whose reads fail: a pass whose first Read fails has read
// nothing, so the directory could not be read at all and the listing fails
// with that status, without the second pass (a pulled stick would make it
// wait out the USB time-out once more). A Read that fails after its pass
// has read records only ends that pass.
#include <vector>

#include "directory_test.h"

namespace {

using testbed::FileCall;

struct ReadFailure {
  const char *Name;
  unsigned Skip, Times;  // the Read fault: after Skip good Reads, Times failing (0: all)
  EFI_STATUS Expected;
  std::vector<std::u16string> Listed;  // on success
  uint64_t Reads;                      // Read calls the listing makes
};
void PrintTo(const ReadFailure &Case, std::ostream *Out) { *Out << Case.Name; }

class UnreadableDirectoryTest : public DirectoryTest, public ::testing::WithParamInterface<ReadFailure> {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    // \d reads ".", "..", s1, f1, f2, then the end: six Reads a pass.
    Volume.AddDirectory(u"\\d");
    Volume.AddDirectory(u"\\d\\s1");
    Volume.AddFile(u"\\d\\f1");
    Volume.AddFile(u"\\d\\f2");
  }
};

TEST_P(UnreadableDirectoryTest, FirstReadOfAPassFailsTheListingLaterReadsEndThePass) {
  const ReadFailure &Case = GetParam();
  // An entry of an earlier list: its list's handle is closed in every
  // outcome.
  BROWSE_FILE_CONTEXT Given = VolumeContext();
  Given.Path = const_cast<CHAR16 *>(u"\\d");
  BROWSE_ENTRY Entry = AsEntry(Given);
  const size_t LiveBefore = Firmware.Pool().LiveCount();
  Volume.ResetCalls();
  Volume.FailCall(FileCall::Read, EFI_DEVICE_ERROR, Case.Skip, Case.Times);

  Listing Result;
  Result.First = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
  Result.Count = 77;
  Result.Status = Protocol->GetDirectoryList(Protocol, &Entry.Context, &Result.First, &Result.Count);
  EXPECT_EQ(Result.Status, Case.Expected);
  EXPECT_EQ(Volume.Calls(FileCall::Read), Case.Reads);
  EXPECT_FALSE(Volume.IsOpen(Given.FileHandle)) << "the given entry's list gave up its handle";
  if (EFI_ERROR(Case.Expected)) {
    EXPECT_EQ(Result.First, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
    EXPECT_EQ(Result.Count, 77u);
    Result.First = nullptr;
    EXPECT_EQ(Volume.OpenCount(), 0u) << "the new handle is closed";
    EXPECT_EQ(Firmware.Pool().LiveCount(), LiveBefore) << "the entries built so far and the read buffer are released";
    return;
  }
  Result.Walk();
  EXPECT_EQ(NamesOf(Result), Case.Listed);
  ASSERT_NE(Result.First, nullptr);
  EFI_FILE_PROTOCOL *Shared = Result.First->Context.FileHandle;
  EXPECT_EQ(Volume.OpenHandles(), std::vector<EFI_FILE_PROTOCOL *>{Shared});
  Shared->Close(Shared);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, UnreadableDirectoryTest,
    ::testing::Values(
        // A stick pulled but not yet retired: every Read fails.
        ReadFailure{"EveryReadFails", 0, 0, EFI_DEVICE_ERROR, {}, 1},
        ReadFailure{"FirstReadOfTheDirectoriesPass", 0, 1, EFI_DEVICE_ERROR, {}, 1},
        // The directories of the first pass are built, then released.
        ReadFailure{"FirstReadOfTheFilesPass", 6, 1, EFI_DEVICE_ERROR, {}, 7},
        // After ".", ".." and s1 the first pass ends; the second reads all.
        ReadFailure{"MidDirectoriesPass", 3, 1, EFI_SUCCESS, {u".", u"..", u"s1", u"f1", u"f2"}, 4 + 6},
        // The second pass has read ".", ".." and s1 (none of them files).
        ReadFailure{"MidFilesPass", 9, 1, EFI_SUCCESS, {u".", u"..", u"s1"}, 6 + 4}),
    [](const ::testing::TestParamInfo<ReadFailure> &Info) { return std::string(Info.param.Name); });

}  // namespace
