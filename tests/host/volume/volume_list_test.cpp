// GetVolumeList over testbed file systems: which volumes are listed, in
// which order, and what each entry holds.
#include <memory>

#include "platform/protocols/partition_info.h"
#include "testbed/file_system.h"
#include "volume_test.h"

namespace {

using testbed::FileCall;
using testbed::FileSystem;
using testbed::Service;

class VolumeListTest : public VolumeTest {
 protected:
  FileSystem &AddVolume(std::u16string Label) {
    Volumes.push_back(std::make_unique<FileSystem>(Firmware, std::move(Label)));
    return *Volumes.back();
  }

  std::vector<std::unique_ptr<FileSystem>> Volumes;
};

TEST_F(VolumeListTest, NullOutputIsRefusedBeforeAnythingIsDone) {
  AddVolume(u"ONE");
  struct Case {
    bool NullList, NullCount;
  };
  for (Case C : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    BROWSE_ENTRY *List = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
    UINTN Count = 9;
    Firmware.ResetCalls();
    EXPECT_EQ(Protocol->GetVolumeList(Protocol, C.NullList ? nullptr : &List, C.NullCount ? nullptr : &Count), EFI_INVALID_PARAMETER);
    EXPECT_EQ(List, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
    EXPECT_EQ(Count, 9u);
    EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 0u) << "nothing may be looked up";
    EXPECT_EQ(Firmware.Calls(Service::AllocatePool), 0u);
  }
  EXPECT_EQ(Volumes[0]->OpenCount(), 0u);
}

TEST_F(VolumeListTest, EveryVolumeInHandleOrderWithItsRootPathAndLabel) {
  AddVolume(u"FIRST");
  AddVolume(u"");
  AddVolume(u"THIRD");
  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  ASSERT_EQ(List.Count, 3u);

  const std::u16string Labels[] = {u"FIRST", u"", u"THIRD"};
  for (size_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    BROWSE_ENTRY *Entry = List.Entries[I];
    const BROWSE_FILE_CONTEXT &Context = Entry->Context;
    EXPECT_EQ(Entry->Signature, BROWSE_ENTRY_SIGNATURE);
    EXPECT_EQ(TextOf(Context.Path), u"\\");
    EXPECT_EQ(Context.FileName, nullptr);
    EXPECT_EQ(Context.IsRoot, 1);
    EXPECT_EQ(Context.IsDirectory, 1);
    EXPECT_EQ(LabelOf(&Context), Labels[I]);
    // The root of this volume, open and its own.
    ASSERT_NE(Context.FileHandle, nullptr);
    EXPECT_TRUE(Volumes[I]->IsOpen(Context.FileHandle));
    EXPECT_EQ(Volumes[I]->PathOf(Context.FileHandle), u"\\");
    // A copy of the handle's device path, not the firmware's own.
    ASSERT_NE(Context.DevicePath, nullptr);
    const std::vector<UINT8> &Expected = Volumes[I]->DevicePath();
    EXPECT_EQ(std::vector<UINT8>(reinterpret_cast<UINT8 *>(Context.DevicePath), reinterpret_cast<UINT8 *>(Context.DevicePath) + Expected.size()),
              Expected);
    EXPECT_TRUE(Firmware.Pool().IsLive(Context.DevicePath));
    EXPECT_TRUE(Firmware.Pool().IsLive(Context.Path));
  }
  // Forward from the first entry comes back to its link.
  EXPECT_EQ(List.Entries[2]->Link.Forward, &List.First->Link);
  EXPECT_EQ(List.First->Link.Back, &List.Entries[2]->Link);
}

TEST_F(VolumeListTest, TwoCallsGiveIndependentListsWithTheirOwnRoots) {
  FileSystem &Volume = AddVolume(u"ONE");
  VolumeList First = ListVolumes();
  VolumeList Second = ListVolumes();
  ASSERT_EQ(First.Count, 1u);
  ASSERT_EQ(Second.Count, 1u);
  EXPECT_NE(First.First, Second.First);
  EXPECT_NE(First.Context(0)->FileHandle, Second.Context(0)->FileHandle);
  EXPECT_NE(First.Context(0)->Path, Second.Context(0)->Path);
  EXPECT_EQ(Volume.OpenCount(), 2u);
  First.Release();
  EXPECT_TRUE(Volume.IsOpen(Second.Context(0)->FileHandle));
}

TEST_F(VolumeListTest, OnlyGptRecoveryPartitionsAreLeftOut) {
  constexpr EFI_GUID Recovery = {0xDE94BBA4, 0x06D1, 0x4D40, {0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC}};
  constexpr EFI_GUID SystemPartition = {0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
  struct Case {
    const char16_t *Label;
    UINT32 Type;
    EFI_GUID TypeGuid;
    bool Listed;
  };
  const Case Cases[] = {
      {u"RECOVERY", PARTITION_TYPE_GPT, Recovery, false},
      {u"ESP", PARTITION_TYPE_GPT, SystemPartition, true},
      // The same 16 bytes under an MBR or unknown table are not a GPT type.
      {u"MBR", PARTITION_TYPE_MBR, Recovery, true},
      {u"OTHER", PARTITION_TYPE_OTHER, Recovery, true},
  };
  std::vector<EFI_PARTITION_INFO_PROTOCOL> Records(std::size(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    FileSystem &Volume = AddVolume(Cases[I].Label);
    Records[I] = {};
    Records[I].Revision = EFI_PARTITION_INFO_PROTOCOL_REVISION;
    Records[I].Type = Cases[I].Type;
    Records[I].Info.Gpt.PartitionTypeGUID = Cases[I].TypeGuid;
    EFI_HANDLE Handle = Volume.Handle();
    ASSERT_EQ(Firmware.Handles().Install(&Handle, EFI_PARTITION_INFO_PROTOCOL::Guid, &Records[I]), EFI_SUCCESS);
  }
  AddVolume(u"PLAIN");  // no partition information at all

  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  std::vector<std::u16string> Listed;
  for (size_t I = 0; I < List.Count; ++I) Listed.push_back(LabelOf(List.Context(I)));
  EXPECT_EQ(Listed, (std::vector<std::u16string>{u"ESP", u"MBR", u"OTHER", u"PLAIN"}));
  // The left-out volume's root was never opened.
  EXPECT_EQ(Volumes[0]->Calls(FileCall::OpenVolume), 0u);

  for (size_t I = 0; I < std::size(Cases); ++I) {
    EFI_HANDLE Handle = Volumes[I]->Handle();
    Firmware.Handles().Uninstall(Handle, EFI_PARTITION_INFO_PROTOCOL::Guid, &Records[I]);
  }
}

TEST_F(VolumeListTest, VolumeWhoseRootDoesNotOpenIsListedWithoutRootOrLabel) {
  AddVolume(u"GOOD");
  FileSystem &Broken = AddVolume(u"BROKEN");
  Broken.FailCall(FileCall::OpenVolume, EFI_MEDIA_CHANGED);
  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  ASSERT_EQ(List.Count, 2u);
  const BROWSE_FILE_CONTEXT *Context = List.Context(1);
  EXPECT_EQ(Context->FileHandle, nullptr);
  EXPECT_EQ(Context->VolumeLabel, nullptr);
  EXPECT_EQ(TextOf(Context->Path), u"\\");
  EXPECT_EQ(Context->IsRoot, 1);
  EXPECT_EQ(Context->IsDirectory, 1);
  EXPECT_NE(Context->DevicePath, nullptr);
  EXPECT_EQ(Broken.Calls(FileCall::GetInfo), 0u) << "no label query without a root";
  EXPECT_EQ(LabelOf(List.Context(0)), u"GOOD");
}

TEST_F(VolumeListTest, LabelLongerThanTheFirstGuessIsReadWhole) {
  const std::u16string Long(150, u'L');  // 302 bytes with its zero unit
  FileSystem &Volume = AddVolume(Long);
  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Count, 1u);
  EXPECT_EQ(LabelOf(List.Context(0)), Long);
  EXPECT_EQ(Firmware.Pool().SizeOf(List.Context(0)->VolumeLabel), 302u);
  EXPECT_EQ(Volume.Calls(FileCall::GetInfo), 2u) << "one too-small answer, then the label";
}

TEST_F(VolumeListTest, FailedLabelQueryLeavesTheLabelNull) {
  for (EFI_STATUS Failure : {EFI_DEVICE_ERROR, EFI_UNSUPPORTED}) {
    FileSystem Volume{Firmware, u"LABEL"};
    Volume.FailCall(FileCall::GetInfo, Failure);
    VolumeList List = ListVolumes();
    ASSERT_EQ(List.Count, 1u);
    EXPECT_EQ(List.Context(0)->VolumeLabel, nullptr);
    EXPECT_NE(List.Context(0)->FileHandle, nullptr);
  }
}

TEST_F(VolumeListTest, NoFileSystemSearchMeansAnEmptyList) {
  AddVolume(u"ONE");
  // The first search is for Block I/O, the second for file systems.
  Firmware.FailService(Service::LocateHandleBuffer, EFI_NOT_FOUND, /*Skip=*/1);
  BROWSE_ENTRY *List = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
  UINTN Count = 9;
  EXPECT_EQ(Protocol->GetVolumeList(Protocol, &List, &Count), EFI_SUCCESS);
  EXPECT_EQ(List, nullptr);
  EXPECT_EQ(Count, 0u);
}

TEST_F(VolumeListTest, FailedBlockIoSearchSkipsOnlyTheMediaPass) {
  AddVolume(u"ONE");
  AddVolume(u"TWO");
  Firmware.FailService(Service::LocateHandleBuffer, EFI_OUT_OF_RESOURCES);
  VolumeList List = ListVolumes();
  EXPECT_EQ(List.Status, EFI_SUCCESS);
  EXPECT_EQ(List.Count, 2u);
}

}  // namespace
