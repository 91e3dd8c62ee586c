// Firmware answers whose count the array does not back: a handle count
// that no array could hold, and arrays that come back NULL with a count.
// The walk must neither size an allocation from such a count nor read
// through such an array; a NULL array counts as empty, exactly as if that
// query had failed.
#include <map>

#include "naming_test.h"
#include "testbed/counted_answers.h"

namespace {

using testbed::CountedAnswer;
using testbed::CountedService;
using testbed::Service;

class CountedAnswersTest : public NamingTest {
 protected:
  CountedAnswersTest() { Disk = testbed::BuildSataDisk(Machine); }

  testbed::SataDisk Disk{};
};

// 2^62 and 2^62 + 1 handles make the four-byte bit array wrap to 0 and 4
// bytes; the largest count would ask for nearly all memory.
TEST_F(CountedAnswersTest, HandleCountNoArrayCouldHoldIsRefused) {
  for (UINTN Count : {UINTN{1} << 62, (UINTN{1} << 62) + 1, ~UINTN{0}}) {
    SCOPED_TRACE(Count);
    testbed::CountedAnswers Answers{Firmware};
    Answers.Rewrite(CountedService::LocateHandleBuffer, CountedAnswer{.Count = Count});
    const Matches Result = Find(nullptr, Disk.Partitions[0], RELATION_MASK_PARENTS);
    EXPECT_EQ(Result.Status, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(Answers.Rewritten(CountedService::LocateHandleBuffer), 1u);
    ExpectNoLeaks();

    // The lookup then has no relations at all and falls back on the path.
    const Lookup Name = LookUp(Disk.Disk);
    EXPECT_EQ(Name.Status, EFI_SUCCESS);
    EXPECT_EQ(Name.Name, PathText(Disk.Disk));
  }
}

TEST_F(CountedAnswersTest, NullHandleArrayIsAnEmptyDatabase) {
  testbed::CountedAnswers Answers{Firmware};
  Answers.Rewrite(CountedService::LocateHandleBuffer, CountedAnswer{.Count = 5, .NullArray = true});
  const Matches Result = Find(nullptr, Disk.Partitions[0], RELATION_MASK_PARENTS);
  EXPECT_EQ(Result.Status, EFI_NOT_FOUND);

  UINTN Count = 99;
  EFI_HANDLE *Handles = reinterpret_cast<EFI_HANDLE *>(this);
  UINT32 *Bits = reinterpret_cast<UINT32 *>(this);
  EXPECT_EQ(BuildHandleRelations(nullptr, Disk.Disk, &Count, &Handles, &Bits), EFI_NOT_FOUND);
  EXPECT_EQ(Count, 0u);
  EXPECT_EQ(Handles, nullptr);
  EXPECT_EQ(Bits, nullptr);
}

// Each answer of the two per-handle services in turn comes back as a NULL
// array with a count: the relation bits are those of the same walk with
// that one call failing.
struct NullArrayCase {
  const char *Name;
  CountedService Rewritten;
  Service Failed;
  int Driver;      // -1 none, else index into the disk's drivers
  int Controller;  // 0 controller, 1 disk, 2 first partition
};
void PrintTo(const NullArrayCase &Case, std::ostream *Out) { *Out << Case.Name; }

class NullArrays : public CountedAnswersTest, public ::testing::WithParamInterface<NullArrayCase> {};

TEST_P(NullArrays, CountAsTheFailedQuery) {
  const NullArrayCase &Case = GetParam();
  testbed::DriverImage *Drivers[] = {Disk.PciBus, Disk.Ahci, Disk.AtaBus, Disk.DiskIoDriver, Disk.PartitionDriver, Disk.Fat};
  EFI_HANDLE Controllers[] = {Disk.Controller, Disk.Disk, Disk.Partitions[0]};
  EFI_HANDLE Driver = Case.Driver < 0 ? nullptr : Drivers[Case.Driver]->Handle();
  EFI_HANDLE Controller = Controllers[Case.Controller];

  Firmware.ResetCalls();
  const std::map<EFI_HANDLE, UINT32> Clean = Bits(Driver, Controller);
  const uint64_t Calls = Firmware.Calls(Case.Failed);
  ASSERT_GT(Calls, 2u);
  unsigned Differing = 0;
  for (unsigned K = 0; K < Calls; ++K) {
    SCOPED_TRACE("call " + std::to_string(K));
    Firmware.FailService(Case.Failed, EFI_DEVICE_ERROR, K);
    const std::map<EFI_HANDLE, UINT32> Expected = Bits(Driver, Controller);
    Firmware.ClearFaults();
    std::map<EFI_HANDLE, UINT32> Seen;
    {
      testbed::CountedAnswers Answers{Firmware};
      Answers.Rewrite(Case.Rewritten, CountedAnswer{.Count = 3, .NullArray = true, .Skip = K, .Times = 1});
      Seen = Bits(Driver, Controller);
      EXPECT_EQ(Answers.Rewritten(Case.Rewritten), 1u);
    }
    EXPECT_EQ(Seen, Expected);
    Differing += Seen != Clean;
    ExpectNoLeaks();
  }
  // The walk is only shown to skip something if some call mattered.
  EXPECT_GT(Differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, NullArrays,
    ::testing::Values(NullArrayCase{"ProtocolListsAroundDisk", CountedService::ProtocolsPerHandle, Service::ProtocolsPerHandle, -1, 1},
                      NullArrayCase{"OpenRecordsAroundDisk", CountedService::OpenProtocolInformation, Service::OpenProtocolInformation,
                                    -1, 1},
                      NullArrayCase{"OpenRecordsOfAtaBusOnController", CountedService::OpenProtocolInformation,
                                    Service::OpenProtocolInformation, 2, 0}),
    [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
