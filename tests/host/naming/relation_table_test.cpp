// The relation table of one call on the SATA disk topology: the lookups and
// the pair of queries answered from it as the standalone routines answer
// them, from one walk; a failed snapshot, and every allocation of the first
// question failing in turn. The answers on generated databases are compared
// with fresh walks in tests/host/model/relations_model_test.cpp.
#include <algorithm>
#include <utility>

#include "naming/relation_table.h"
#include "naming_test.h"

namespace {

using testbed::Service;

class RelationTableTest : public NamingTest {
 protected:
  RelationTableTest() { Disk = testbed::BuildSataDisk(Machine); }

  Matches FindIn(RelationTable &Table, EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask) {
    UINTN Count = 99;
    EFI_HANDLE *Buffer = reinterpret_cast<EFI_HANDLE *>(this);  // must be overwritten
    Matches Result{Table.Find(Driver, Controller, Mask, &Count, &Buffer), {}};
    if (EFI_ERROR(Result.Status)) {
      EXPECT_EQ(Count, 0u);
      EXPECT_EQ(Buffer, nullptr);
      return Result;
    }
    EXPECT_TRUE(Firmware.Pool().IsLive(Buffer));
    Result.Handles.assign(Buffer, Buffer + Count);
    BS()->FreePool(Buffer);
    return Result;
  }

  std::vector<EFI_HANDLE> Controllers() { return {Disk.RootBridge, Disk.Controller, Disk.Disk, Disk.Partitions[0], Disk.Partitions[1]}; }

  testbed::SataDisk Disk{};
};

TEST_F(RelationTableTest, LookupsAnswerAsTheStandaloneLookupFromOneWalk) {
  std::vector<Lookup> Standalone;
  for (EFI_HANDLE Controller : Controllers()) Standalone.push_back(LookUp(Controller));

  RelationTable Table;
  Firmware.ResetCalls();
  for (size_t I = 0; I < Controllers().size(); ++I) {
    SCOPED_TRACE(Firmware.Handles().Describe(Controllers()[I]));
    CHAR16 *Name = reinterpret_cast<CHAR16 *>(this);
    EXPECT_EQ(LookUpControllerName(&Table, Controllers()[I], &Name), EFI_SUCCESS);
    EXPECT_EQ(Name != nullptr, Standalone[I].HasName);
    if (Name == nullptr) continue;
    EXPECT_EQ(std::u16string(Name), Standalone[I].Name);
    BS()->FreePool(Name);
  }
  EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 1u) << "five lookups, one walk";
  EXPECT_EQ(Standalone[2].Name, testbed::kSataDiskName) << "the disk is named by the bus driver of its parent";
}

TEST_F(RelationTableTest, PairAnswersAsTwoCallsAndSharesAFailedSnapshot) {
  const Matches Parents = Find(nullptr, Disk.Disk, RELATION_MASK_PARENTS);
  const Matches Managers = Find(nullptr, Disk.Disk, RELATION_MASK_MANAGING_DRIVERS);

  RelationTable Table;
  Firmware.FailService(Service::LocateHandleBuffer, EFI_DEVICE_ERROR);
  RelatedHandleQuery First{RELATION_MASK_PARENTS, EFI_SUCCESS, 9, nullptr}, Second{RELATION_MASK_MANAGING_DRIVERS, EFI_SUCCESS, 9, nullptr};
  EXPECT_EQ(Table.FindPair(nullptr, Disk.Disk, &First, &Second), EFI_DEVICE_ERROR);
  for (const RelatedHandleQuery &Q : {First, Second}) {
    EXPECT_EQ(Q.Status, EFI_DEVICE_ERROR);
    EXPECT_EQ(Q.Count, 0u);
    EXPECT_EQ(Q.Buffer, nullptr);
  }
  EXPECT_FALSE(Table.HasSnapshot());

  Firmware.ResetCalls();
  EXPECT_EQ(Table.FindPair(nullptr, Disk.Disk, &First, &Second), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 1u) << "the next question makes the snapshot";
  for (auto [Query, Expected] : {std::pair{&First, &Parents}, std::pair{&Second, &Managers}}) {
    EXPECT_EQ(Query->Status, Expected->Status);
    EXPECT_EQ(std::vector<EFI_HANDLE>(Query->Buffer, Query->Buffer + Query->Count), Expected->Handles);
    if (Query->Buffer != nullptr) BS()->FreePool(Query->Buffer);
  }
  EXPECT_EQ(Table.FindPair(nullptr, Disk.Disk, nullptr, &Second), EFI_INVALID_PARAMETER);
  UINTN Count = 0;
  EXPECT_EQ(Table.Find(nullptr, Disk.Disk, RELATION_MASK_PARENTS, &Count, nullptr), EFI_INVALID_PARAMETER);
}

// Each allocation of the first question failing in turn. The table's own
// (the protocol bits, the record array as it grows, the indexes) fail the
// snapshot: the question answers EFI_OUT_OF_RESOURCES and the next one
// makes the snapshot again. One the firmware makes for a handle's protocol
// list or a protocol's open records skips that step, as it does in a walk:
// the snapshot is made without it. The question's own arrays fail that question alone.
class TableAllocations : public RelationTableTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TableAllocations, EachAllocationOfTheFirstQuestionFailingInTurn) {
  const bool Crowded = GetParam();
  if (Crowded) {
    // More open records than handles: the record array grows while the
    // walk fills it. Eight agents hold four devices' protocols open by
    // child controller for the second partition.
    using namespace testbed::TopologyGuid;
    std::vector<EFI_HANDLE> Devices;
    for (int D = 0; D < 4; ++D) Devices.push_back(Machine.AddDevice("crowd", testbed::PciRootNode(40 + D), {PciIo, BlockIo, DiskIo, DiskInfo}));
    for (int A = 0; A < 8; ++A) {
      testbed::DriverImage &Agent = Machine.AddDriver({.Label = "agent"});
      for (EFI_HANDLE Device : Devices) {
        for (const EFI_GUID &Protocol : {PciIo, BlockIo, DiskIo, DiskInfo}) {
          Machine.Open(Agent.Handle(), Device, Protocol, Disk.Partitions[1], EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
        }
      }
    }
  }
  const EFI_HANDLE Partition = Disk.Partitions[Crowded ? 1 : 0];
  const Matches Clean = Find(nullptr, Partition, RELATION_MASK_PARENTS);
  ASSERT_EQ(Clean.Status, EFI_SUCCESS);
  // What a walk gives with one step of the database out of sight.
  std::vector<Matches> Skipped;
  for (EFI_HANDLE Handle : Firmware.Handles().Handles()) {
    testbed::HandleRecord *Record = Firmware.Handles().Find(Handle);
    std::vector<testbed::ProtocolRecord> Saved = std::exchange(Record->Protocols, {});
    Skipped.push_back(Find(nullptr, Partition, RELATION_MASK_PARENTS));
    Record->Protocols = std::move(Saved);
    for (testbed::ProtocolRecord &Protocol : Record->Protocols) {
      std::vector<testbed::OpenRecord> Opens = std::exchange(Protocol.Opens, {});
      Skipped.push_back(Find(nullptr, Partition, RELATION_MASK_PARENTS));
      Protocol.Opens = std::move(Opens);
    }
  }

  uint64_t Total = 0;
  {
    RelationTable Table;
    const uint64_t Before = Firmware.Pool().AllocationCount();
    EXPECT_EQ(FindIn(Table, nullptr, Partition, RELATION_MASK_PARENTS), Clean);
    Total = Firmware.Pool().AllocationCount() - Before;
  }
  unsigned FailedSnapshots = 0, SkippedSteps = 0, FailedQuestions = 0;
  for (uint64_t N = 1; N <= Total; ++N) {
    SCOPED_TRACE("allocation " + std::to_string(N));
    {
      RelationTable Table;
      Firmware.Pool().FailAllocation(N);
      const Matches First = FindIn(Table, nullptr, Partition, RELATION_MASK_PARENTS);
      Firmware.Pool().FailAllocation(0);
      const bool Held = Table.HasSnapshot();
      const Matches Next = FindIn(Table, nullptr, Partition, RELATION_MASK_PARENTS);
      if (!Held) {
        ++FailedSnapshots;
        EXPECT_EQ(First.Status, EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(Next, Clean) << "the next question makes the whole snapshot";
      } else if (First.Status == EFI_OUT_OF_RESOURCES) {
        ++FailedQuestions;
        EXPECT_EQ(Next, Clean);
      } else {
        ++SkippedSteps;
        EXPECT_EQ(Next, First) << "one table for both questions";
        EXPECT_NE(std::find(Skipped.begin(), Skipped.end(), First), Skipped.end()) << "the answer of a walk with one step skipped";
      }
    }
    ExpectNoLeaks();
  }
  // The snapshot and the bit array; the question's match array; every
  // firmware array of the walk.
  // The snapshot's own: the handle array, the protocol bits, the record
  // array (as often as it grows) and the indexes; the question's two: the bits the
  // rules give and the match array; and one for every array the firmware
  // hands the walk.
  if (Crowded) {
    EXPECT_GT(FailedSnapshots, 4u) << "the record array grows";
  } else {
    EXPECT_EQ(FailedSnapshots, 4u);
  }
  EXPECT_EQ(FailedQuestions, 2u);
  EXPECT_EQ(SkippedSteps, Skipped.size());
}

INSTANTIATE_TEST_SUITE_P(Machines, TableAllocations, ::testing::Values(false, true),
                         [](const auto &Info) { return std::string(Info.param ? "MoreRecordsThanHandles" : "SataDisk"); });

}  // namespace
