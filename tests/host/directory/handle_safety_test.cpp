// A front end that slips (lists a sibling after an entry, the same entry
// twice, an entry after a refused file) must not make the driver call into
// the directory handle it already closed: on real firmware that handle's
// memory is gone. The testbed's handle register reports any such call as a
// violation, which fails the test where it happens.
#include "directory_test.h"

namespace {

using testbed::FileCall;

class HandleSafetyTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    Volume.AddDirectory(u"\\a");
    Volume.AddDirectory(u"\\b");
    Volume.AddFile(u"\\f.txt");
    Root = VolumeContext();
    Top = List(&Root);
    ASSERT_EQ(Top.Status, EFI_SUCCESS);
    ASSERT_EQ(Top.Count, 3u);
    Shared = Top.Context(0)->FileHandle;
  }

  void TearDown() override {
    Top = Listing();
    DirectoryTest::TearDown();
  }

  // Every entry of the top list has lost the closed handle.
  void ExpectTopListForgotItsHandle() {
    EXPECT_FALSE(Volume.IsOpen(Shared));
    for (size_t I = 0; I < Top.Entries.size(); ++I) EXPECT_EQ(Top.Context(I)->FileHandle, nullptr) << "entry " << I;
  }

  EFI_STATUS ListOnly(BROWSE_FILE_CONTEXT *Context) {
    BROWSE_ENTRY *Out = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
    UINTN Count = 77;
    EFI_STATUS Status = Protocol->GetDirectoryList(Protocol, Context, &Out, &Count);
    EXPECT_EQ(Out, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
    EXPECT_EQ(Count, 77u);
    return Status;
  }

  BROWSE_FILE_CONTEXT Root{};
  Listing Top;
  EFI_FILE_PROTOCOL *Shared = nullptr;
};

TEST_F(HandleSafetyTest, SiblingAfterAnEntryIsRefusedWithoutTouchingTheClosedHandle) {
  Listing A = List(Top.Named(u"a"));
  ASSERT_EQ(A.Status, EFI_SUCCESS);
  ExpectTopListForgotItsHandle();

  uint64_t OpensBefore = Volume.Calls(FileCall::Open), ClosesBefore = Volume.Calls(FileCall::Close);
  EXPECT_EQ(ListOnly(Top.Named(u"b")), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Volume.Calls(FileCall::Open), OpensBefore);
  EXPECT_EQ(Volume.Calls(FileCall::Close), ClosesBefore);
  // The sub-listing still works: its own shared handle is untouched.
  EXPECT_TRUE(Volume.IsOpen(A.Context(0)->FileHandle));
}

TEST_F(HandleSafetyTest, SameEntryTwiceIsRefusedTheSecondTime) {
  Listing First = List(Top.Named(u"a"));
  ASSERT_EQ(First.Status, EFI_SUCCESS);
  EXPECT_EQ(ListOnly(Top.Named(u"a")), EFI_INVALID_PARAMETER);
  ExpectTopListForgotItsHandle();
}

TEST_F(HandleSafetyTest, EntryAfterARefusedFileIsRefused) {
  EXPECT_EQ(ListOnly(Top.Named(u"f.txt")), EFI_INVALID_PARAMETER);
  ExpectTopListForgotItsHandle();
  EXPECT_EQ(ListOnly(Top.Named(u"a")), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Volume.OpenHandles(), std::vector<EFI_FILE_PROTOCOL *>{Root.FileHandle});
}

TEST_F(HandleSafetyTest, FailedOpenAlsoLeavesNoEntryWithTheClosedHandle) {
  Volume.FailCall(FileCall::Open, EFI_DEVICE_ERROR);
  EXPECT_EQ(ListOnly(Top.Named(u"a")), EFI_DEVICE_ERROR);
  ExpectTopListForgotItsHandle();
  EXPECT_EQ(ListOnly(Top.Named(u"b")), EFI_INVALID_PARAMETER);
}

TEST_F(HandleSafetyTest, RootKeepsItsHandleAndListsAgain) {
  Listing Again = List(&Root);
  EXPECT_EQ(Again.Status, EFI_SUCCESS);
  EXPECT_EQ(Root.FileHandle, Volume.OpenHandles().front());
  // The first top list was not listed from: its handle is still its own.
  EXPECT_TRUE(Volume.IsOpen(Shared));
  Shared->Close(Shared);
}

// A file protocol whose Open reports success and hands back nothing.
struct EmptyOpenFile {
  EFI_FILE_PROTOCOL Protocol{};
  unsigned Closes = 0;

  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **New, CHAR16 *, UINT64, UINT64) {
    *New = nullptr;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *This) {
    ++reinterpret_cast<EmptyOpenFile *>(This)->Closes;
    return EFI_SUCCESS;
  }

  EmptyOpenFile() {
    Protocol.Revision = EFI_FILE_PROTOCOL_REVISION;
    Protocol.Open = Open;
    Protocol.Close = Close;
  }
};
static_assert(offsetof(EmptyOpenFile, Protocol) == 0);

TEST_F(DirectoryTest, OpenThatSucceedsWithoutAHandleIsAFailedOpen) {
  for (BOOLEAN IsRoot : {BOOLEAN{1}, BOOLEAN{0}}) {
    EmptyOpenFile File;
    BROWSE_FILE_CONTEXT Given{};
    Given.FileHandle = &File.Protocol;
    Given.Path = const_cast<CHAR16 *>(u"\\d");
    Given.IsDirectory = 1;
    BROWSE_ENTRY Entry = AsEntry(Given);
    BROWSE_FILE_CONTEXT &Context = Entry.Context;
    Context.IsRoot = IsRoot;
    BROWSE_ENTRY *Out = nullptr;
    UINTN Count = 5;
    EXPECT_EQ(Protocol->GetDirectoryList(Protocol, &Context, &Out, &Count), EFI_NOT_FOUND) << "IsRoot " << int(IsRoot);
    EXPECT_EQ(Out, nullptr);
    EXPECT_EQ(Count, 5u);
    EXPECT_EQ(File.Closes, IsRoot ? 0u : 1u);
  }
}

}  // namespace
