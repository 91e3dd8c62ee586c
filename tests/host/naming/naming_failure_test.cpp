// Failures one at a time: every pool allocation in turn, and every firmware
// service the naming code calls. A skipped handle or protocol must change
// the result exactly as hiding that handle's protocol list or that
// protocol's open records from the database does.
#include <utility>

#include "naming_test.h"

namespace {

using namespace testbed::TopologyGuid;
using testbed::Service;

class NamingFailureTest : public NamingTest {
 protected:
  NamingFailureTest() { Disk = testbed::BuildSataDisk(Machine); }

  // One step of a walk, in the order the walk takes them.
  struct Step {
    EFI_HANDLE Handle;
    int Protocol;  // -1: the handle's protocol list
  };
  std::vector<Step> WalkSteps() {
    std::vector<Step> Steps;
    for (EFI_HANDLE Handle : Firmware.Handles().Handles()) {
      Steps.push_back({Handle, -1});
      for (size_t J = 0; J < Firmware.Handles().Find(Handle)->Protocols.size(); ++J) Steps.push_back({Handle, static_cast<int>(J)});
    }
    return Steps;
  }

  // The result of a clean query on the database with that step's data out
  // of sight.
  Matches FindWithout(const Step &Hidden, EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask) {
    testbed::HandleRecord *Record = Firmware.Handles().Find(Hidden.Handle);
    if (Hidden.Protocol < 0) {
      std::vector<testbed::ProtocolRecord> Saved = std::exchange(Record->Protocols, {});
      Matches Result = Find(Driver, Controller, Mask);
      Record->Protocols = std::move(Saved);
      return Result;
    }
    auto &Opens = Record->Protocols[Hidden.Protocol].Opens;
    std::vector<testbed::OpenRecord> Saved = std::exchange(Opens, {});
    Matches Result = Find(Driver, Controller, Mask);
    Opens = std::move(Saved);
    return Result;
  }

  testbed::SataDisk Disk{};
};

struct QueryCase {
  const char *Name;
  int Driver;      // index into the disk's drivers, -1 for none
  int Controller;  // 0 controller, 1 disk, 2 first partition
  UINT32 Mask;
};
void PrintTo(const QueryCase &Case, std::ostream *Out) { *Out << Case.Name; }

class RelationFailures : public NamingFailureTest, public ::testing::WithParamInterface<QueryCase> {
 protected:
  EFI_HANDLE DriverOf(int Index) {
    DriverImage_ *All[] = {Disk.PciBus, Disk.Ahci, Disk.AtaBus, Disk.DiskIoDriver, Disk.PartitionDriver, Disk.Fat};
    return Index < 0 ? nullptr : All[Index]->Handle();
  }
  EFI_HANDLE ControllerOf(int Index) {
    EFI_HANDLE All[] = {Disk.Controller, Disk.Disk, Disk.Partitions[0]};
    return All[Index];
  }
  using DriverImage_ = testbed::DriverImage;
};

// Allocation 1 is the snapshot, 2 the protocol bits; the firmware's arrays
// of the walk come one per step, in walk order, among the relation table's
// own (its record array as the walk fills it, its index) and the
// question's (the bits the rules give, the match array, last). A firmware
// array that fails skips its step; any other fails the query.
TEST_P(RelationFailures, OutOfPoolAtEachAllocation) {
  const QueryCase &Case = GetParam();
  EFI_HANDLE Driver = DriverOf(Case.Driver), Controller = ControllerOf(Case.Controller);
  const Matches Clean = Find(Driver, Controller, Case.Mask);
  ASSERT_EQ(Clean.Status, EFI_SUCCESS);
  const std::vector<Step> Steps = WalkSteps();

  const uint64_t Before = Firmware.Pool().AllocationCount();
  Find(Driver, Controller, Case.Mask);
  const uint64_t Total = Firmware.Pool().AllocationCount() - Before;
  ASSERT_GE(Total, 2 + Steps.size() + 3);

  size_t StepsSkipped = 0;
  uint64_t QueriesFailed = 0;
  for (uint64_t N = 1; N <= Total; ++N) {
    SCOPED_TRACE("allocation " + std::to_string(N));
    Firmware.Pool().FailAllocation(N);
    const Matches Result = Find(Driver, Controller, Case.Mask);
    ExpectNoLeaks();
    if (Result.Status == EFI_OUT_OF_RESOURCES) {
      EXPECT_TRUE(Result.Handles.empty());
      ++QueriesFailed;
      continue;
    }
    EXPECT_TRUE(N > 2 && N < Total) << "the snapshot, the protocol bits and the match array fail the query";
    ASSERT_LT(StepsSkipped, Steps.size());
    const Matches Expected = FindWithout(Steps[StepsSkipped++], Driver, Controller, Case.Mask);
    EXPECT_EQ(Result.Status, Expected.Status);
    EXPECT_EQ(Result.Handles, Expected.Handles);
  }
  EXPECT_EQ(StepsSkipped, Steps.size()) << "every step of the walk skipped once, in order";
  EXPECT_EQ(QueriesFailed, Total - Steps.size());
}

TEST_P(RelationFailures, EachServiceCallFailingInTurn) {
  const QueryCase &Case = GetParam();
  EFI_HANDLE Driver = DriverOf(Case.Driver), Controller = ControllerOf(Case.Controller);
  const std::vector<Step> Steps = WalkSteps();

  Firmware.FailService(Service::LocateHandleBuffer, EFI_DEVICE_ERROR);
  EXPECT_EQ(Find(Driver, Controller, Case.Mask).Status, EFI_DEVICE_ERROR);

  unsigned HandleIndex = 0, ProtocolIndex = 0;
  for (const Step &S : Steps) {
    SCOPED_TRACE(Firmware.Handles().Describe(S.Handle) + ", protocol " + std::to_string(S.Protocol));
    if (S.Protocol < 0) {
      Firmware.FailService(Service::ProtocolsPerHandle, EFI_DEVICE_ERROR, HandleIndex++);
    } else {
      Firmware.FailService(Service::OpenProtocolInformation, EFI_NOT_FOUND, ProtocolIndex++);
    }
    const Matches Result = Find(Driver, Controller, Case.Mask);
    Firmware.ClearFaults();
    const Matches Expected = FindWithout(S, Driver, Controller, Case.Mask);
    EXPECT_EQ(Result.Status, Expected.Status);
    EXPECT_EQ(Result.Handles, Expected.Handles);
  }
}

INSTANTIATE_TEST_SUITE_P(Queries, RelationFailures,
                         ::testing::Values(QueryCase{"ParentsOfPartition", -1, 2, RELATION_MASK_PARENTS},
                                           QueryCase{"DriversOfController", -1, 0, RELATION_MASK_MANAGING_DRIVERS},
                                           QueryCase{"ChildrenOfDiskByPartitionDriver", 4, 1, RELATION_MASK_CHILDREN},
                                           QueryCase{"ManagedByFat", 5, 2, RELATION_MANAGED}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// --- The name lookup -------------------------------------------------------

// Whatever fails, the lookup succeeds, leaves the pool clean and names the
// disk from one of its sources.
TEST_F(NamingFailureTest, LookupOutOfPoolAtEachAllocation) {
  const std::u16string PathName = PathText(Disk.Disk);
  const uint64_t Before = Firmware.Pool().AllocationCount();
  ASSERT_EQ(LookUp(Disk.Disk).Name, testbed::kSataDiskName);
  const uint64_t Total = Firmware.Pool().AllocationCount() - Before;
  bool LostToPath = false;
  for (uint64_t N = 1; N <= Total; ++N) {
    SCOPED_TRACE("allocation " + std::to_string(N));
    Firmware.Pool().FailAllocation(N);
    const Lookup Result = LookUp(Disk.Disk);
    EXPECT_EQ(Result.Status, EFI_SUCCESS);
    EXPECT_TRUE(Result.Name == testbed::kSataDiskName || Result.Name == PathName) << std::string(Result.Name.begin(), Result.Name.end());
    LostToPath |= Result.Name == PathName;
    ExpectNoLeaks();
  }
  // The copy of the bus driver's answer is one of them.
  EXPECT_TRUE(LostToPath);
}

TEST_F(NamingFailureTest, LookupWithEachWalkCallFailingInTurn) {
  const std::u16string PathName = PathText(Disk.Disk);
  for (Service Which : {Service::ProtocolsPerHandle, Service::OpenProtocolInformation}) {
    Firmware.ResetCalls();
    LookUp(Disk.Disk);
    const uint64_t Calls = Firmware.Calls(Which);
    for (unsigned K = 0; K < Calls; ++K) {
      SCOPED_TRACE(std::string(testbed::ServiceName(Which)) + " call " + std::to_string(K));
      Firmware.FailService(Which, EFI_DEVICE_ERROR, K);
      const Lookup Result = LookUp(Disk.Disk);
      Firmware.ClearFaults();
      EXPECT_EQ(Result.Status, EFI_SUCCESS);
      EXPECT_TRUE(Result.Name == testbed::kSataDiskName || Result.Name == PathName);
    }
  }
}

// A service that keeps failing, and what the lookup of each controller
// then gives.
enum class Expect { DriverName, PathText, NoName };
struct ServiceCase {
  const char *Name;
  Service Which;
  unsigned Skip;
  unsigned Times;  // 0: from then on
  int Controller;  // 0 AHCI controller, 1 disk, 2 root bridge
  Expect Result;
};
void PrintTo(const ServiceCase &Case, std::ostream *Out) { *Out << Case.Name; }

class LookupServiceFailures : public NamingFailureTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(LookupServiceFailures, GiveTheNextSource) {
  const ServiceCase &Case = GetParam();
  EFI_HANDLE Targets[] = {Disk.Controller, Disk.Disk, Disk.RootBridge};
  const std::u16string Names[] = {testbed::kAhciControllerName, testbed::kSataDiskName, u""};
  EFI_HANDLE Target = Targets[Case.Controller];

  if (Case.Which == Service::Count) {
    Machine.PathToText()->FailConversions(Case.Skip, Case.Times);
  } else {
    Firmware.FailService(Case.Which, EFI_DEVICE_ERROR, Case.Skip, Case.Times);
  }
  const Lookup Result = LookUp(Target);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  switch (Case.Result) {
    case Expect::DriverName:
      EXPECT_EQ(Result.Name, Names[Case.Controller]);
      break;
    case Expect::PathText:
      EXPECT_EQ(Result.Name, PathText(Target));
      break;
    case Expect::NoName:
      EXPECT_FALSE(Result.HasName);
      break;
  }
}

// Service::Count stands for ConvertDevicePathToText, which is no boot
// service.
INSTANTIATE_TEST_SUITE_P(
    Services, LookupServiceFailures,
    // One walk gives a controller's managing drivers and its parents
    // together; then one walk per parent for its drivers, and one per such
    // driver for its children.
    ::testing::Values(ServiceCase{"NoHandleBufferAtAll", Service::LocateHandleBuffer, 0, 0, 1, Expect::PathText},
                      ServiceCase{"NoManagerListForController", Service::LocateHandleBuffer, 0, 1, 0, Expect::PathText},
                      ServiceCase{"NoListsForDisk", Service::LocateHandleBuffer, 0, 1, 1, Expect::PathText},
                      ServiceCase{"NoDriversOfTheParent", Service::LocateHandleBuffer, 1, 1, 1, Expect::PathText},
                      ServiceCase{"FirstBusDriversChildrenMissing", Service::LocateHandleBuffer, 2, 1, 1, Expect::DriverName},
                      ServiceCase{"NoChildrenOfTheBusDrivers", Service::LocateHandleBuffer, 2, 0, 1, Expect::PathText},
                      ServiceCase{"NoProtocolListsAtAll", Service::ProtocolsPerHandle, 0, 0, 1, Expect::PathText},
                      ServiceCase{"NoOpenRecordsAtAll", Service::OpenProtocolInformation, 0, 0, 1, Expect::PathText},
                      ServiceCase{"NoComponentName2", Service::HandleProtocol, 0, 0, 1, Expect::PathText},
                      ServiceCase{"OpenProtocolRefusedDriverStillAnswers", Service::OpenProtocol, 0, 0, 1, Expect::DriverName},
                      ServiceCase{"OpenProtocolRefusedNoDevicePath", Service::OpenProtocol, 0, 0, 2, Expect::NoName},
                      ServiceCase{"NoDevicePathToText", Service::LocateProtocol, 0, 0, 2, Expect::NoName},
                      ServiceCase{"LocateProtocolNotNeededWhenNamed", Service::LocateProtocol, 0, 0, 0, Expect::DriverName},
                      ServiceCase{"ConversionFails", Service::Count, 0, 0, 2, Expect::NoName},
                      ServiceCase{"ConversionWorks", Service::Count, 1, 1, 2, Expect::PathText}),
    [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
