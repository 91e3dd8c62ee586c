// GetDirectoryList when the pool runs out at each allocation in turn, and
// when each file-system call fails in turn, on a listing of a few entries.
#include <vector>

#include "directory_test.h"

namespace {

using Names = std::vector<std::u16string>;

class DirectoryExhaustionTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    Volume.AddDirectory(u"\\d");
    for (const char16_t *Name : {u"s1", u"s2"}) Volume.AddDirectory(std::u16string(u"\\d\\") + Name);
    Volume.AddFile(u"\\d\\f1");
    Volume.AddFile(u"\\d\\h", EFI_FILE_HIDDEN);
    Volume.AddFile(u"\\d\\f2");
    Volume.SetReadOrder(u"\\d", {u"s1", u"f1", u"h", u"s2", u"f2"});
  }

  // The record order of \d as Read reports it, and whether each is a
  // directory; h is hidden.
  struct RecordInfo {
    std::u16string Name;
    bool Directory;
    bool Hidden;
  };
  const std::vector<RecordInfo> Records = {{u".", true, false},  {u"..", true, false}, {u"s1", true, false}, {u"f1", false, false},
                                           {u"h", false, true},  {u"s2", true, false}, {u"f2", false, false}};
  const Names Full = {u".", u"..", u"s1", u"s2", u"f1", u"f2"};

  Names Visible(bool Directories, size_t Limit) const {
    Names Out;
    for (size_t I = 0; I < Limit && I < Records.size(); ++I) {
      if (Records[I].Directory == Directories && !Records[I].Hidden) Out.push_back(Records[I].Name);
    }
    return Out;
  }

  // A directory entry of \d from an earlier list: its handle is the list's
  // and must be closed by the call, whatever happens.
  BROWSE_ENTRY EntryContext() {
    BROWSE_FILE_CONTEXT Context{};
    Context.FileHandle = Volume.OpenRoot();
    Context.Path = const_cast<CHAR16 *>(u"\\d");
    Context.IsDirectory = 1;
    return AsEntry(Context);
  }

  // Runs one listing and checks the rules every outcome shares.
  Listing ListAndCheck(BROWSE_FILE_CONTEXT *Context) {
    BROWSE_ENTRY *Sentinel = reinterpret_cast<BROWSE_ENTRY *>(0x5A5A);
    Listing Result;
    Result.First = Sentinel;
    Result.Count = 99;
    Result.Status = Protocol->GetDirectoryList(Protocol, Context, &Result.First, &Result.Count);
    if (EFI_ERROR(Result.Status)) {
      EXPECT_EQ(Result.First, Sentinel) << "List written on failure";
      EXPECT_EQ(Result.Count, 99u) << "Count written on failure";
      Result.First = nullptr;
      EXPECT_EQ(Volume.OpenCount(), 0u) << "a failure leaves no handle open";
      return Result;
    }
    Listing Walked;
    Walked.Status = Result.Status;
    std::swap(Walked.First, Result.First);
    Walked.Count = Result.Count;
    if (Walked.First != nullptr) {
      Walked.Walk();
      EXPECT_EQ(Volume.OpenHandles(), std::vector<EFI_FILE_PROTOCOL *>{Walked.First->Context.FileHandle});
    } else {
      EXPECT_EQ(Walked.Count, 0u);
      EXPECT_EQ(Volume.OpenCount(), 0u) << "an empty list holds no handle";
    }
    EXPECT_FALSE(Volume.IsOpen(Context->FileHandle));
    return Walked;
  }

  void EndRound(Listing &Result) {
    if (Result.First != nullptr) FreeEntryList(nullptr, &Result.First);
    EXPECT_TRUE(Firmware.Pool().Leaks().empty()) << "pool not clean";
    Volume.CloseAll();
    Volume.ClearFaults();
  }
};

TEST_F(DirectoryExhaustionTest, OutOfPoolAtEachAllocationInTurn) {
  // Allocation order: the directory's information, the read buffer, then
  // per entry its record, Path, FileName and the device path's block and
  // result.
  constexpr uint64_t PerEntry = 5;
  const uint64_t Total = 2 + PerEntry * Full.size();
  for (uint64_t N = 1; N <= Total + 1; ++N) {
    SCOPED_TRACE("allocation " + std::to_string(N));
    BROWSE_ENTRY Entry = EntryContext();
    BROWSE_FILE_CONTEXT &Context = Entry.Context;
    uint64_t Before = Firmware.Pool().AllocationCount();
    Firmware.Pool().FailAllocation(N);
    Listing Result = ListAndCheck(&Context);
    Firmware.Pool().FailAllocation(0);

    if (N == 1) {
      EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
    } else if (N == 2) {
      EXPECT_EQ(Result.Status, EFI_OUT_OF_RESOURCES);
    } else if (N > Total) {
      EXPECT_EQ(Firmware.Pool().AllocationCount() - Before, Total) << "allocation order changed";
      EXPECT_EQ(Result.Status, EFI_SUCCESS);
      EXPECT_EQ(NamesOf(Result), Full);
    } else {
      uint64_t Entry = (N - 3) / PerEntry;
      uint64_t Field = (N - 3) % PerEntry;
      if (Field < 2) {
        // The record or its Path.
        EXPECT_EQ(Result.Status, EFI_OUT_OF_RESOURCES);
      } else {
        ASSERT_EQ(Result.Status, EFI_SUCCESS);
        ASSERT_EQ(Result.Count, Full.size());
        for (size_t I = 0; I < Full.size(); ++I) {
          BROWSE_FILE_CONTEXT &Got = *Result.Context(I);
          ASSERT_NE(Got.Path, nullptr);
          bool Hit = I == Entry;
          EXPECT_EQ(Got.FileName == nullptr, Hit && Field == 2) << "entry " << I;
          EXPECT_EQ(Got.DevicePath == nullptr, Hit && Field >= 3) << "entry " << I;
          if (Got.FileName != nullptr) EXPECT_EQ(std::u16string(Got.FileName), Full[I]);
        }
      }
    }
    EndRound(Result);
  }
}

TEST_F(DirectoryExhaustionTest, EachFileSystemCallFailingInTurn) {
  // Open, GetInfo, then per pass SetPosition and one Read per record plus
  // the Read that reports the end.
  const uint64_t PassCalls = 1 + Records.size() + 1;
  const uint64_t Total = 2 + 2 * PassCalls;
  {
    BROWSE_ENTRY Entry = EntryContext();
    BROWSE_FILE_CONTEXT &Context = Entry.Context;
    Volume.ResetCalls();
    Listing Clean = ListAndCheck(&Context);
    ASSERT_EQ(Volume.FaultableCalls(), Total);
    EndRound(Clean);
  }
  for (uint64_t N = 1; N <= Total; ++N) {
    SCOPED_TRACE("file-system call " + std::to_string(N));
    BROWSE_ENTRY Entry = EntryContext();
    BROWSE_FILE_CONTEXT &Context = Entry.Context;
    Volume.FailNthCall(N, EFI_DEVICE_ERROR);
    Listing Result = ListAndCheck(&Context);

    if (N == 1) {
      EXPECT_EQ(Result.Status, EFI_DEVICE_ERROR) << "the Open status comes back";
    } else if (N == 2) {
      EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
    } else if ((N - 3) % PassCalls == 1) {
      // The first Read of either pass: nothing of the directory could be
      // read, and the second pass is not tried. The failure rules (outputs
      // untouched, no handle open, nothing left allocated) are checked by
      // ListAndCheck and EndRound.
      EXPECT_EQ(Result.Status, EFI_DEVICE_ERROR) << "the first Read's status comes back";
    } else {
      // SetPosition's status is not looked at, and a Read that fails after
      // its pass has read a record ends the pass unreported. A rewind that
      // fails before the second pass leaves the position at the end, so
      // that pass finds nothing.
      uint64_t Call = N - 3;
      Names Expected;
      if (Call < PassCalls) {
        size_t ReadsBefore = Call == 0 ? Records.size() : Call - 1;
        Expected = Visible(true, ReadsBefore);
        Names Files = Visible(false, Records.size());
        Expected.insert(Expected.end(), Files.begin(), Files.end());
      } else {
        Call -= PassCalls;
        Expected = Visible(true, Records.size());
        Names Files = Visible(false, Call == 0 ? 0 : Call - 1);
        Expected.insert(Expected.end(), Files.begin(), Files.end());
      }
      EXPECT_EQ(Result.Status, EFI_SUCCESS);
      EXPECT_EQ(NamesOf(Result), Expected);
    }
    EndRound(Result);
  }
}

TEST_F(DirectoryExhaustionTest, OutOfPoolWhileGrowingTheInformationBuffer) {
  BROWSE_ENTRY Entry = EntryContext();
  BROWSE_FILE_CONTEXT &Context = Entry.Context;
  Volume.GrowInfo(1);
  Firmware.Pool().FailAllocation(2);
  Listing Result = ListAndCheck(&Context);
  EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
  EndRound(Result);
}

}  // namespace
