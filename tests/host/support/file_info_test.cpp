// GetFileInfo: a file's information record, grown to the size the file
// system asks for, on the support layer's grow-and-retry loop.
#include <string>

#include "support/file_info.h"
#include "support/pool.h"
#include "testbed/file_system.h"
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::FileCall;

class FileInfoTest : public testbed::TestbedTest {
 protected:
  testbed::FileSystem Volume{Firmware};
};

TEST_F(FileInfoTest, GrowsToTheAskedSizeOrGivesNothing) {
  // A record of 200 bytes holds a label of 99 units and its terminator.
  const std::u16string Fits(99, u'a');
  const std::u16string Longer(150, u'b');
  struct Case {
    const char *Name;
    const std::u16string &Label;
    EFI_STATUS Failure;  // of the first GetInfo; EFI_SUCCESS for none
    bool PoolFails;      // the first allocation fails
    bool Answered;
    uint64_t Queries;
  } const Cases[] = {
      {"a label that fits the first buffer", Fits, EFI_SUCCESS, false, true, 1},
      {"a longer label: asked again, larger", Longer, EFI_SUCCESS, false, true, 2},
      {"a failed query", Fits, EFI_DEVICE_ERROR, false, false, 1},
      {"no pool", Fits, EFI_SUCCESS, true, false, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Volume.SetLabel(C.Label);
    EFI_FILE_PROTOCOL *Root = Volume.OpenRoot();
    Volume.ResetCalls();
    if (EFI_ERROR(C.Failure)) Volume.FailCall(FileCall::GetInfo, C.Failure);
    if (C.PoolFails) Firmware.Pool().FailAllocation(1);

    auto *Label = GetFileInfo<EFI_FILE_SYSTEM_VOLUME_LABEL>(Root, 200);
    EXPECT_EQ(Volume.Calls(FileCall::GetInfo), C.Queries);
    ASSERT_EQ(Label != nullptr, C.Answered);
    if (Label != nullptr) {
      EXPECT_EQ(std::u16string(Label->VolumeLabel), C.Label);
      FreePoolIfSet(Label);
    }
    Root->Close(Root);
  }
}

TEST_F(FileInfoTest, AQueryThatNeverStopsAskingEndsWithNothing) {
  // A label larger than any buffer the loop hands out.
  Volume.SetLabel(std::u16string(RetryBufferLimit, u'c'));
  EFI_FILE_PROTOCOL *Root = Volume.OpenRoot();
  Volume.ResetCalls();
  EXPECT_EQ(GetFileInfo<EFI_FILE_SYSTEM_VOLUME_LABEL>(Root, 200), nullptr);
  EXPECT_EQ(Volume.Calls(FileCall::GetInfo), 1u) << "asked once, then refused a buffer above the limit";
  Root->Close(Root);
}

}  // namespace
