// The directory handles of GetDirectoryList: a listing opens one handle
// that its entries share, an empty or failed listing keeps none, listing an
// entry gives up the handle of that entry's list, and a volume's root is
// never closed.
//
// A front end that slips (lists a sibling after an entry, the same entry
// twice, an entry after a refused file) must not make the driver call into
// the directory handle it already closed: on real firmware that handle's
// memory is gone. The testbed's handle register reports any such call as a
// violation, which fails the test where it happens.
#include <algorithm>
#include <functional>
#include <utility>

#include "directory_test.h"

namespace {

using testbed::FileCall;

// The volume most handle tests list: two directories and a file.
void AddTwoDirectoriesAndAFile(testbed::FileSystem &Volume) {
  Volume.AddDirectory(u"\\a");
  Volume.AddDirectory(u"\\b");
  Volume.AddFile(u"\\f.txt");
}

// A listing of the volume's root held as the top list, whose entries the
// tests list from.
class ListedRootTest : public DirectoryTest {
 protected:
  void ListTop() {
    Root = VolumeContext();
    Top = List(&Root);
    ASSERT_EQ(Top.Status, EFI_SUCCESS);
    ASSERT_NE(Top.First, nullptr);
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

class HandleSafetyTest : public ListedRootTest {
 protected:
  void SetUp() override {
    ListedRootTest::SetUp();
    AddTwoDirectoriesAndAFile(Volume);
    ListTop();
    ASSERT_EQ(Top.Count, 3u);
  }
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

// A copy of an entry taken while its list still held its handle, listed
// after another entry of the list (or the entry itself) was listed: the
// copy still holds the closed handle, but the ring's own record at its
// place no longer does, and the copy is refused like a listed sibling,
// without a call into the closed handle.
TEST_F(HandleSafetyTest, CopyListedAfterItsListGaveUpTheHandleIsRefused) {
  for (const char16_t *ListedFirst : {u"b", u"a"}) {
    SCOPED_TRACE(Narrow(ListedFirst));
    ListTop();
    ASSERT_EQ(Top.Count, 3u);
    BROWSE_ENTRY Copy = *Top.Entries[0];  // a
    Listing Sibling = List(Top.Named(ListedFirst));
    ASSERT_EQ(Sibling.Status, EFI_SUCCESS);
    ExpectTopListForgotItsHandle();
    ASSERT_EQ(Copy.Context.FileHandle, Shared);

    uint64_t OpensBefore = Volume.Calls(FileCall::Open), ClosesBefore = Volume.Calls(FileCall::Close);
    EXPECT_EQ(ListOnly(&Copy.Context), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Volume.Calls(FileCall::Open), OpensBefore);
    EXPECT_EQ(Volume.Calls(FileCall::Close), ClosesBefore);
    EXPECT_TRUE(Volume.IsOpen(Sibling.Context(0)->FileHandle));
    Sibling.Context(0)->FileHandle->Close(Sibling.Context(0)->FileHandle);
    Root.FileHandle->Close(Root.FileHandle);
  }
}

// Listing an entry that fails (a file refused, an Open that fails) still
// gives up the handle of the entry's list: it is closed, no entry of the
// list holds it any more, and each other entry is refused after it. The
// root stays open throughout, a failed listing of its own included.
struct FailedEntryCase {
  const char *Name;
  std::function<void(testbed::FileSystem &)> Fill;
  const char16_t *Listed;
  EFI_STATUS OpenFault;      // armed for the entry's Open; EFI_SUCCESS: none
  EFI_STATUS Expected;
  EFI_STATUS RootOpenFault;  // first a listing of the root whose Open fails so; EFI_SUCCESS: none
  std::vector<const char16_t *> ThenRefused;
};
void PrintTo(const FailedEntryCase &Case, std::ostream *Out) { *Out << Case.Name; }

class FailedEntryListingTest : public ListedRootTest, public ::testing::WithParamInterface<FailedEntryCase> {};

TEST_P(FailedEntryListingTest, GivesUpTheListsHandleAndKeepsTheRoot) {
  const FailedEntryCase &Case = GetParam();
  Case.Fill(Volume);
  ListTop();
  if (HasFatalFailure()) return;
  if (Case.RootOpenFault != EFI_SUCCESS) {
    Volume.FailCall(FileCall::Open, Case.RootOpenFault);
    Listing FromRoot = List(&Root);
    EXPECT_EQ(FromRoot.Status, Case.RootOpenFault);
    EXPECT_TRUE(Volume.IsOpen(Root.FileHandle));
  }
  if (Case.OpenFault != EFI_SUCCESS) Volume.FailCall(FileCall::Open, Case.OpenFault);
  EXPECT_EQ(ListOnly(Top.Named(Case.Listed)), Case.Expected);
  ExpectTopListForgotItsHandle();
  // A handle the entry's own Open gave was closed too: only the root is left.
  EXPECT_EQ(Volume.OpenHandles(), std::vector<EFI_FILE_PROTOCOL *>{Root.FileHandle});
  for (const char16_t *Other : Case.ThenRefused) EXPECT_EQ(ListOnly(Top.Named(Other)), EFI_INVALID_PARAMETER) << Narrow(Other);
  EXPECT_EQ(Volume.OpenHandles(), std::vector<EFI_FILE_PROTOCOL *>{Root.FileHandle});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedEntryListingTest,
    ::testing::Values(
        FailedEntryCase{"ListingAFileIsRefusedAndStillClosesItsListsHandle", [](testbed::FileSystem &V) { V.AddFile(u"\\f.efi"); },
                        u"f.efi", EFI_SUCCESS, EFI_INVALID_PARAMETER, EFI_SUCCESS, {}},
        FailedEntryCase{"EntryAfterARefusedFileIsRefused", AddTwoDirectoriesAndAFile, u"f.txt", EFI_SUCCESS, EFI_INVALID_PARAMETER,
                        EFI_SUCCESS, {u"a"}},
        FailedEntryCase{"FailedOpenStillClosesTheListsHandleButNeverTheRoot", [](testbed::FileSystem &V) { V.AddDirectory(u"\\d"); },
                        u"d", EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, EFI_NOT_FOUND, {}},
        FailedEntryCase{"FailedOpenAlsoLeavesNoEntryWithTheClosedHandle", AddTwoDirectoriesAndAFile, u"a", EFI_DEVICE_ERROR,
                        EFI_DEVICE_ERROR, EFI_SUCCESS, {u"b"}}),
    [](const ::testing::TestParamInfo<FailedEntryCase> &Info) { return std::string(Info.param.Name); });

// Listing a volume entry again gives a list of its own on a handle of its
// own: the root and the earlier list's handle stay open, and nothing is
// closed.
struct AgainCase {
  const char *Name;
  std::function<void(testbed::FileSystem &)> Fill;
  size_t Count;
};
void PrintTo(const AgainCase &Case, std::ostream *Out) { *Out << Case.Name; }

class RootListedAgainTest : public DirectoryTest, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(RootListedAgainTest, GivesAListOfItsOwnAndClosesNothing) {
  const AgainCase &Case = GetParam();
  Case.Fill(Volume);
  BROWSE_FILE_CONTEXT Root = VolumeContext();
  Listing First = List(&Root);
  Listing Second = List(&Root);
  ASSERT_EQ(First.Status, EFI_SUCCESS);
  ASSERT_EQ(Second.Status, EFI_SUCCESS);
  ASSERT_EQ(First.Count, Case.Count);
  ASSERT_EQ(Second.Count, Case.Count);
  EXPECT_NE(First.Context(0)->FileHandle, Second.Context(0)->FileHandle);
  EXPECT_NE(First.Context(0)->Path, Second.Context(0)->Path);
  EXPECT_TRUE(Volume.IsOpen(First.Context(0)->FileHandle));
  EXPECT_TRUE(Volume.IsOpen(Second.Context(0)->FileHandle));
  EXPECT_TRUE(Volume.IsOpen(Root.FileHandle));
  EXPECT_EQ(Root.FileHandle, Volume.OpenHandles().front());
  EXPECT_EQ(Volume.Calls(FileCall::Close), 0u);
}

INSTANTIATE_TEST_SUITE_P(Again, RootListedAgainTest,
                         ::testing::Values(AgainCase{"SameVolumeTwiceGivesIndependentLists",
                                                     [](testbed::FileSystem &V) { V.AddFile(u"\\f"); }, 1},
                                           AgainCase{"RootKeepsItsHandleAndListsAgain", AddTwoDirectoriesAndAFile, 3}),
                         [](const ::testing::TestParamInfo<AgainCase> &Info) { return std::string(Info.param.Name); });

// A listing that comes out empty holds no handle: the one it opened is
// closed before it returns, and only the volume's root stays open.
struct EmptyCase {
  const char *Name;
  std::function<void(testbed::FileSystem &)> Fill;
  const char16_t *Suffix;  // with the suffix filter on; nullptr: off
};
void PrintTo(const EmptyCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EmptyListingTest : public DirectoryTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyListingTest, KeepsNoHandle) {
  const EmptyCase &Case = GetParam();
  Case.Fill(Volume);
  if (Case.Suffix != nullptr) SetOptions(BROWSE_OPTION_FILE_SUFFIX, Case.Suffix, u"");
  BROWSE_FILE_CONTEXT Root = VolumeContext();
  Listing Result = List(&Root);
  ASSERT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.First, nullptr);
  EXPECT_EQ(Result.Count, 0u);
  EXPECT_EQ(Volume.OpenCount(), 1u);
  EXPECT_EQ(Volume.OpenHandles(), std::vector<EFI_FILE_PROTOCOL *>{Root.FileHandle});
}

INSTANTIATE_TEST_SUITE_P(Empty, EmptyListingTest,
                         ::testing::Values(EmptyCase{"EverythingFilteredOutGivesAnEmptyListAndClosesTheHandle",
                                                     [](testbed::FileSystem &V) {
                                                       V.AddFile(u"\\a.txt");
                                                       V.AddFile(u"\\h.efi", EFI_FILE_HIDDEN);
                                                     },
                                                     u".efi"},
                                           EmptyCase{"EmptyRootGivesAnEmptyList", [](testbed::FileSystem &) {}, nullptr}),
                         [](const ::testing::TestParamInfo<EmptyCase> &Info) { return std::string(Info.param.Name); });

// A front end's own handling of the ring: a copy of the chosen entry, an
// entry taken off the ring but kept, links it broke. Listing through any of
// them closes the shared handle and clears it from the ring as far as the
// ring can be followed from the context's Forward link, and always returns.
struct RingCase {
  const char *Name;
  // Which Top entry (0 a, 1 b, 2 f.txt) is listed, and how; the links are
  // put back by the fixture.
  size_t Listed;
  std::function<BROWSE_FILE_CONTEXT *(std::vector<BROWSE_ENTRY *> &Ring, BROWSE_ENTRY &Copy)> Prepare;
  // Top entries that still hold the closed handle afterwards.
  std::vector<size_t> StillHolding;
};
void PrintTo(const RingCase &Case, std::ostream *Out) { *Out << Case.Name; }

class RingWalkTest : public HandleSafetyTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingWalkTest, ListsTheEntryAndForgetsTheHandleAsFarAsTheRingLeads) {
  const RingCase &Case = GetParam();
  std::vector<BROWSE_ENTRY *> Ring = Top.Entries;
  // What the fixture restores before the list goes back.
  std::vector<std::pair<BROWSE_LIST_LINK, UINTN>> Saved;
  for (BROWSE_ENTRY *Entry : Ring) Saved.emplace_back(Entry->Link, Entry->Signature);
  BROWSE_ENTRY Copy{};
  BROWSE_FILE_CONTEXT *Listed = Case.Prepare(Ring, Copy);

  Listing Sub = List(Listed);
  EXPECT_EQ(Sub.Status, EFI_SUCCESS);
  EXPECT_EQ(NamesOf(Sub), (std::vector<std::u16string>{u".", u".."})) << "the chosen directory, as its own entry lists it";
  EXPECT_FALSE(Volume.IsOpen(Shared));
  EXPECT_EQ(Listed->FileHandle, nullptr);
  for (size_t I = 0; I < Ring.size(); ++I) {
    const bool Holds = std::find(Case.StillHolding.begin(), Case.StillHolding.end(), I) != Case.StillHolding.end();
    EXPECT_EQ(Ring[I]->Context.FileHandle, Holds ? Shared : nullptr) << "entry " << I;
  }
  if (Case.StillHolding.empty()) {
    for (size_t I = 0; I < Ring.size(); ++I) EXPECT_EQ(ListOnly(&Ring[I]->Context), EFI_INVALID_PARAMETER) << "entry " << I;
  }

  for (size_t I = 0; I < Ring.size(); ++I) {
    Ring[I]->Link = Saved[I].first;
    Ring[I]->Signature = Saved[I].second;
    // The ring's own walk must not meet the closed handle again.
    Ring[I]->Context.FileHandle = nullptr;
  }
  if (!Sub.Entries.empty()) Sub.Context(0)->FileHandle->Close(Sub.Context(0)->FileHandle);
}

INSTANTIATE_TEST_SUITE_P(
    Rings, RingWalkTest,
    ::testing::Values(
        // BROWSE_ENTRY Chosen = *Entry; GetDirectoryList(&Chosen.Context)
        RingCase{"CopyOfAnEntry", 0,
                 [](std::vector<BROWSE_ENTRY *> &Ring, BROWSE_ENTRY &Copy) {
                   Copy = *Ring[0];
                   return &Copy.Context;
                 },
                 {}},
        // b taken off the ring as a list library does it: its own links
        // still lead into the ring, which no longer leads back to it.
        RingCase{"UnlinkedButKeptEntry", 1,
                 [](std::vector<BROWSE_ENTRY *> &Ring, BROWSE_ENTRY &) {
                   BROWSE_LIST_LINK &Gone = Ring[1]->Link;
                   Gone.Back->Forward = Gone.Forward;
                   Gone.Forward->Back = Gone.Back;
                   return &Ring[1]->Context;
                 },
                 {}},
        // f.txt leads to itself: the walk from a goes round f.txt for ever.
        RingCase{"LoopThatNeverComesBack", 0,
                 [](std::vector<BROWSE_ENTRY *> &Ring, BROWSE_ENTRY &) {
                   Ring[2]->Link.Forward = &Ring[2]->Link;
                   return &Ring[0]->Context;
                 },
                 {}},
        RingCase{"NullLink", 0,
                 [](std::vector<BROWSE_ENTRY *> &Ring, BROWSE_ENTRY &) {
                   Ring[1]->Link.Forward = nullptr;
                   return &Ring[0]->Context;
                 },
                 {2}},
        RingCase{"EntryWithoutTheSignature", 0,
                 [](std::vector<BROWSE_ENTRY *> &Ring, BROWSE_ENTRY &) {
                   Ring[1]->Signature = 0;
                   return &Ring[0]->Context;
                 },
                 {1, 2}}),
    [](const ::testing::TestParamInfo<RingCase> &Info) { return std::string(Info.param.Name); });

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
