// Relation bits and the related-handle queries over small topologies.
#include "naming_test.h"

namespace {

using namespace testbed::TopologyGuid;
using testbed::DriverImage;
using testbed::Service;

constexpr UINT32 kProtocolBits =
    RELATION_IMAGE | RELATION_BINDING | RELATION_CONFIGURATION | RELATION_DIAGNOSTICS | RELATION_COMPONENT_NAME | RELATION_DEVICE;

class HandleRelationsTest : public NamingTest {};

TEST_F(HandleRelationsTest, BothHandlesNullGivesOnlyProtocolBits) {
  DriverImage &Driver = Machine.AddDriver({.Label = "driver"});
  DriverImage &BothNames = Machine.AddDriver({.Label = "both names", .ComponentName = true});
  EFI_HANDLE Controller = Machine.AddDevice("controller", testbed::PciRootNode(0), {PciIo});
  EFI_HANDLE Bare = Machine.AddDevice("no device path", {}, {BlockIo});
  Machine.Manage(Driver, Controller, {PciIo});
  Machine.AddChild(Driver, Controller, {PciIo}, "child", testbed::PciNode(1, 0), {BlockIo});

  auto Result = Bits(nullptr, nullptr);
  EXPECT_EQ(Result[Driver.Handle()], 0x043u);
  EXPECT_EQ(Result[BothNames.Handle()], 0x043u) << "two component-name versions share one bit";
  EXPECT_EQ(Result[Controller], RELATION_DEVICE);
  EXPECT_EQ(Result[Bare], 0u);
  for (auto [Handle, Set] : Result) EXPECT_EQ(Set & ~kProtocolBits, 0u) << Firmware.Handles().Describe(Handle);
}

TEST_F(HandleRelationsTest, TheOtherProtocolsOfTheTableEachGiveTheirBit) {
  EFI_HANDLE Handle = Machine.AddDevice("all", {}, {});
  Machine.AddProtocols(Handle, {EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID, EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID,
                                EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID});
  EFI_HANDLE Diagnostics2 = Machine.AddDevice("diagnostics 2", {}, {EFI_DRIVER_DIAGNOSTICS2_PROTOCOL_GUID});
  EFI_HANDLE Configuration = Machine.AddDevice("configuration", {}, {EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID});
  auto Result = Bits(nullptr, nullptr);
  EXPECT_EQ(Result[Handle], RELATION_CONFIGURATION | RELATION_DIAGNOSTICS);
  EXPECT_EQ(Result[Diagnostics2], RELATION_DIAGNOSTICS);
  EXPECT_EQ(Result[Configuration], RELATION_CONFIGURATION);
}

// Driver B starts on controller X by driver; a plain image A (no driver
// binding) also holds X open by driver.
TEST_F(HandleRelationsTest, DeviceDriverManagesItsController) {
  DriverImage &B = Machine.AddDriver({.Label = "B"});
  DriverImage &A = Machine.AddDriver({.Label = "A", .Binding = false});
  EFI_HANDLE X = Machine.AddDevice("X", testbed::PciRootNode(0), {PciIo, BlockIo});
  Machine.Manage(B, X, {PciIo});
  Machine.Manage(A, X, {BlockIo});

  auto Plain = Bits(nullptr, nullptr);
  auto Result = Bits(nullptr, X);
  EXPECT_EQ(Result[B.Handle()], Plain[B.Handle()] | RELATION_MANAGER);
  EXPECT_EQ(Result[A.Handle()], Plain[A.Handle()] | RELATION_MANAGER);
  EXPECT_EQ(Result[X], Plain[X]);

  Matches Managers = Find(nullptr, X, RELATION_MASK_MANAGING_DRIVERS);
  EXPECT_EQ(Managers.Status, EFI_SUCCESS);
  EXPECT_EQ(Managers.Handles, std::vector<EFI_HANDLE>{B.Handle()}) << "A has no driver binding";
}

// Bus driver B starts on X by driver and creates child Y by child
// controller on X's protocol.
struct BusCase {
  const char *Name;
  bool GiveDriver;
  char Controller;  // '-', 'X' or 'Y'
  UINT32 ExtraB, ExtraX, ExtraY;  // on top of the protocol bits
};
void PrintTo(const BusCase &Case, std::ostream *Out) { *Out << Case.Name; }

class BusDriverRelations : public HandleRelationsTest, public ::testing::WithParamInterface<BusCase> {};

TEST_P(BusDriverRelations, BitsOfDriverControllerAndChild) {
  const BusCase &Case = GetParam();
  DriverImage &B = Machine.AddDriver({.Label = "B"});
  EFI_HANDLE X = Machine.AddDevice("X", testbed::PciRootNode(0), {PciRootBridgeIo});
  Machine.Manage(B, X, {PciRootBridgeIo});
  EFI_HANDLE Y = Machine.AddChild(B, X, {PciRootBridgeIo}, "Y", testbed::PciNode(2, 0), {PciIo});

  auto Plain = Bits(nullptr, nullptr);
  EFI_HANDLE Controller = Case.Controller == 'X' ? X : Case.Controller == 'Y' ? Y : nullptr;
  auto Result = Bits(Case.GiveDriver ? B.Handle() : nullptr, Controller);
  EXPECT_EQ(Result[B.Handle()], Plain[B.Handle()] | Case.ExtraB);
  EXPECT_EQ(Result[X], Plain[X] | Case.ExtraX);
  EXPECT_EQ(Result[Y], Plain[Y] | Case.ExtraY);
  for (auto [Handle, Set] : Result) EXPECT_EQ(Set & ~RELATION_ALL, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, BusDriverRelations,
    ::testing::Values(BusCase{"NoDriverNoController", false, '-', 0, 0, 0},
                      BusCase{"ControllerX", false, 'X', RELATION_MANAGER | RELATION_BUS_AGENT, 0, RELATION_CHILD | RELATION_DEVICE},
                      BusCase{"DriverBOnX", true, 'X', 0, RELATION_MANAGED | RELATION_DEVICE, RELATION_CHILD | RELATION_DEVICE},
                      BusCase{"DriverBAlone", true, '-', 0, RELATION_MANAGED | RELATION_DEVICE, 0},
                      BusCase{"ControllerY", false, 'Y', RELATION_BUS_AGENT, RELATION_PARENT, 0},
                      BusCase{"DriverBOnY", true, 'Y', 0, RELATION_MANAGED | RELATION_DEVICE, 0}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(HandleRelationsTest, MasksPickManagersParentsAndChildren) {
  DriverImage &B = Machine.AddDriver({.Label = "B"});
  EFI_HANDLE X = Machine.AddDevice("X", testbed::PciRootNode(0), {PciRootBridgeIo});
  Machine.Manage(B, X, {PciRootBridgeIo});
  EFI_HANDLE Y = Machine.AddChild(B, X, {PciRootBridgeIo}, "Y", testbed::PciNode(2, 0), {PciIo});
  EFI_HANDLE Z = Machine.AddChild(B, X, {PciRootBridgeIo}, "Z", testbed::PciNode(3, 0), {PciIo});

  EXPECT_EQ(Find(nullptr, Y, RELATION_MASK_PARENTS).Handles, std::vector<EFI_HANDLE>{X});
  EXPECT_EQ(Find(nullptr, X, RELATION_MASK_MANAGING_DRIVERS).Handles, std::vector<EFI_HANDLE>{B.Handle()});
  EXPECT_EQ(Find(B.Handle(), X, RELATION_MASK_CHILDREN).Handles, (std::vector<EFI_HANDLE>{Y, Z}));

  Matches NoParent = Find(nullptr, X, RELATION_MASK_PARENTS);
  EXPECT_EQ(NoParent.Status, EFI_NOT_FOUND);
}

// Two masks from one walk answer exactly as two separate calls would.
TEST_F(HandleRelationsTest, PairOfQueriesAnswersAsTwoCallsFromOneWalk) {
  testbed::SataDisk Disk = testbed::BuildSataDisk(Machine);
  struct Case {
    EFI_HANDLE Driver, Controller;
    UINT32 A, B;
  };
  const Case Cases[] = {
      {nullptr, Disk.Disk, RELATION_MASK_MANAGING_DRIVERS, RELATION_MASK_PARENTS},
      {nullptr, Disk.Partitions[0], RELATION_MASK_PARENTS, RELATION_MASK_MANAGING_DRIVERS},
      {Disk.AtaBus->Handle(), Disk.Controller, RELATION_MASK_CHILDREN, RELATION_MASK_PARENTS},
      {nullptr, Disk.RootBridge, RELATION_MASK_PARENTS, RELATION_MASK_PARENTS},
  };
  for (const Case &C : Cases) {
    const Matches A = Find(C.Driver, C.Controller, C.A), B = Find(C.Driver, C.Controller, C.B);
    Firmware.ResetCalls();
    RelatedHandleQuery First{C.A, EFI_SUCCESS, 99, nullptr}, Second{C.B, EFI_SUCCESS, 99, nullptr};
    EXPECT_EQ(FindRelatedHandlePair(C.Driver, C.Controller, &First, &Second), EFI_SUCCESS);
    EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 1u);
    for (auto [Query, Expected] : {std::pair{&First, &A}, std::pair{&Second, &B}}) {
      EXPECT_EQ(Query->Status, Expected->Status);
      EXPECT_EQ(std::vector<EFI_HANDLE>(Query->Buffer, Query->Buffer + Query->Count), Expected->Handles);
      if (Query->Buffer != nullptr) BS()->FreePool(Query->Buffer);
    }
  }
}

TEST_F(HandleRelationsTest, PairOfQueriesSharesAFailedWalk) {
  testbed::SataDisk Disk = testbed::BuildSataDisk(Machine);
  Firmware.FailService(Service::LocateHandleBuffer, EFI_DEVICE_ERROR);
  RelatedHandleQuery First{RELATION_MASK_PARENTS, EFI_SUCCESS, 9, nullptr}, Second{RELATION_MASK_MANAGING_DRIVERS, EFI_SUCCESS, 9, nullptr};
  EXPECT_EQ(FindRelatedHandlePair(nullptr, Disk.Disk, &First, &Second), EFI_DEVICE_ERROR);
  for (const RelatedHandleQuery &Q : {First, Second}) {
    EXPECT_EQ(Q.Status, EFI_DEVICE_ERROR);
    EXPECT_EQ(Q.Count, 0u);
    EXPECT_EQ(Q.Buffer, nullptr);
  }
  EXPECT_EQ(FindRelatedHandlePair(nullptr, Disk.Disk, nullptr, &Second), EFI_INVALID_PARAMETER);
}

TEST_F(HandleRelationsTest, MatchesComeInDatabaseOrderEachOnce) {
  DriverImage &First = Machine.AddDriver({.Label = "first"});
  DriverImage &Second = Machine.AddDriver({.Label = "second"});
  DriverImage &Third = Machine.AddDriver({.Label = "third"});
  EFI_HANDLE X = Machine.AddDevice("X", testbed::PciRootNode(0), {PciIo, BlockIo, DiskIo});
  // Opened in another order than the drivers were made; Second holds two
  // protocols and creates a child as well.
  Machine.Manage(Third, X, {DiskIo});
  Machine.Manage(Second, X, {BlockIo});
  Machine.Manage(First, X, {PciIo});
  Machine.AddChild(Second, X, {BlockIo}, "child", testbed::PciNode(1, 0), {});

  EXPECT_EQ(Find(nullptr, X, RELATION_MASK_MANAGING_DRIVERS).Handles,
            (std::vector<EFI_HANDLE>{First.Handle(), Second.Handle(), Third.Handle()}));
}

// Only by driver (0x10) and by child controller (0x08) count, whatever
// other bits an open has.
struct AttributeCase {
  UINT32 Attributes;
  UINT32 ExtraAgent;
};
class OpenAttributes : public HandleRelationsTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(OpenAttributes, DecideWhetherTheAgentManages) {
  DriverImage &B = Machine.AddDriver({.Label = "B"});
  EFI_HANDLE X = Machine.AddDevice("X", testbed::PciRootNode(0), {PciIo});
  EFI_HANDLE Other = Machine.AddDevice("other", {}, {});
  const UINT32 Attributes = GetParam().Attributes;
  EFI_HANDLE Controller = Attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER ? Other : X;
  Machine.Open(B.Handle(), X, PciIo, Controller, Attributes);
  auto Plain = Bits(nullptr, nullptr);
  EXPECT_EQ(Bits(nullptr, X)[B.Handle()], Plain[B.Handle()] | GetParam().ExtraAgent);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, OpenAttributes,
    ::testing::Values(AttributeCase{EFI_OPEN_PROTOCOL_BY_DRIVER, RELATION_MANAGER},
                      AttributeCase{EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE, RELATION_MANAGER},
                      AttributeCase{EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, RELATION_MANAGER | RELATION_BUS_AGENT},
                      AttributeCase{EFI_OPEN_PROTOCOL_GET_PROTOCOL, 0}, AttributeCase{EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, 0},
                      AttributeCase{EFI_OPEN_PROTOCOL_TEST_PROTOCOL, 0}, AttributeCase{EFI_OPEN_PROTOCOL_EXCLUSIVE, 0}));

// ProtocolsPerHandle failing for one handle: that handle loses its own bits
// and what its entries would give, but keeps what entries elsewhere give it.
TEST_F(HandleRelationsTest, AHandleWithoutItsProtocolListStillGetsBitsFromOthers) {
  DriverImage &B = Machine.AddDriver({.Label = "B"});
  EFI_HANDLE X = Machine.AddDevice("X", testbed::PciRootNode(0), {PciRootBridgeIo});
  Machine.Manage(B, X, {PciRootBridgeIo});
  EFI_HANDLE Y = Machine.AddChild(B, X, {PciRootBridgeIo}, "Y", testbed::PciNode(2, 0), {PciIo});
  const std::vector<EFI_HANDLE> Order = Firmware.Handles().Handles();
  auto IndexOf = [&](EFI_HANDLE Handle) { return static_cast<unsigned>(std::find(Order.begin(), Order.end(), Handle) - Order.begin()); };

  Firmware.FailService(Service::ProtocolsPerHandle, EFI_DEVICE_ERROR, IndexOf(B.Handle()));
  EXPECT_EQ(Bits(nullptr, X)[B.Handle()], RELATION_MANAGER | RELATION_BUS_AGENT);
  Firmware.FailService(Service::ProtocolsPerHandle, EFI_DEVICE_ERROR, IndexOf(Y));
  EXPECT_EQ(Bits(nullptr, X)[Y], RELATION_CHILD | RELATION_DEVICE);
  // X's own entries are lost: no parent, nothing managed.
  Firmware.FailService(Service::ProtocolsPerHandle, EFI_DEVICE_ERROR, IndexOf(X));
  EXPECT_EQ(Bits(nullptr, Y)[X], 0u);
  Firmware.FailService(Service::ProtocolsPerHandle, EFI_DEVICE_ERROR, IndexOf(X));
  EXPECT_EQ(Bits(B.Handle(), nullptr)[X], 0u);
}

// A firmware record that names no controller but claims by child controller
// must not turn handles into parents of "no controller".
TEST_F(HandleRelationsTest, ARecordWithoutControllerMakesNoParentOfNothing) {
  DriverImage &B = Machine.AddDriver({.Label = "B"});
  EFI_HANDLE X = Machine.AddDevice("X", testbed::PciRootNode(0), {PciIo});
  Firmware.Handles().FindProtocol(X, PciIo)->Opens.push_back({B.Handle(), nullptr, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, 1});
  auto Result = Bits(nullptr, nullptr);
  EXPECT_EQ(Result[X], RELATION_DEVICE);
  EXPECT_EQ(Result[B.Handle()], 0x043u);
}

TEST_F(HandleRelationsTest, NullOutputsAreRefused) {
  UINTN Count = 7;
  EFI_HANDLE *Handles = nullptr;
  UINT32 *Relations = nullptr;
  EXPECT_EQ(BuildHandleRelations(nullptr, nullptr, nullptr, &Handles, &Relations), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildHandleRelations(nullptr, nullptr, &Count, nullptr, &Relations), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildHandleRelations(nullptr, nullptr, &Count, &Handles, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindRelatedHandles(nullptr, nullptr, 0, nullptr, &Handles), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindRelatedHandles(nullptr, nullptr, 0, &Count, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 0u);
}

// The real-firmware shape: the file system sits on a partition whose one
// parent is the disk; the disk's parent is the AHCI controller.
TEST_F(HandleRelationsTest, SataDiskParentsFollowTheBusChain) {
  testbed::SataDisk Disk = testbed::BuildSataDisk(Machine);
  for (EFI_HANDLE Partition : Disk.Partitions) {
    EXPECT_EQ(Find(nullptr, Partition, RELATION_MASK_PARENTS).Handles, std::vector<EFI_HANDLE>{Disk.Disk});
  }
  EXPECT_EQ(Find(nullptr, Disk.Disk, RELATION_MASK_PARENTS).Handles, std::vector<EFI_HANDLE>{Disk.Controller});
  EXPECT_EQ(Find(nullptr, Disk.Controller, RELATION_MASK_PARENTS).Handles, std::vector<EFI_HANDLE>{Disk.RootBridge});
  EXPECT_EQ(Find(nullptr, Disk.Disk, RELATION_MASK_MANAGING_DRIVERS).Handles,
            (std::vector<EFI_HANDLE>{Disk.DiskIoDriver->Handle(), Disk.PartitionDriver->Handle()}));
  EXPECT_EQ(Find(Disk.PartitionDriver->Handle(), Disk.Disk, RELATION_MASK_CHILDREN).Handles,
            (std::vector<EFI_HANDLE>{Disk.Partitions[0], Disk.Partitions[1]}));
  EXPECT_EQ(Find(nullptr, Disk.Partitions[0], RELATION_MASK_MANAGING_DRIVERS).Handles,
            (std::vector<EFI_HANDLE>{Disk.DiskIoDriver->Handle(), Disk.Fat->Handle()}));
}

}  // namespace
