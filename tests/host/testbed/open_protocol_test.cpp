// The driver-model services of the testbed: OpenProtocol's attribute and
// conflict rules, the open records, CloseProtocol, and the pool arrays of
// OpenProtocolInformation and ProtocolsPerHandle.
#include "testbed/gtest/testbed_test.h"
#include "testbed/topology.h"

namespace {

using testbed::Service;
using namespace testbed::TopologyGuid;

class OpenProtocolTest : public testbed::TestbedTest {
 protected:
  OpenProtocolTest() {
    Device = Machine.AddDevice("device", testbed::PciRootNode(0), {PciIo});
    Agent = Machine.AddDevice("agent", {}, {BlockIo});
    OtherAgent = Machine.AddDevice("other agent", {}, {BlockIo});
    Controller = Machine.AddDevice("controller", {}, {BlockIo});
  }

  EFI_STATUS Open(EFI_HANDLE Who, UINT32 Attributes, EFI_HANDLE For = nullptr) {
    VOID *Interface = nullptr;
    return BS()->OpenProtocol(Device, GuidPointer(PciIo), &Interface, Who, For == nullptr ? Controller : For, Attributes);
  }

  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Records() {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
    UINTN Count = 0;
    EXPECT_EQ(BS()->OpenProtocolInformation(Device, GuidPointer(PciIo), &Entries, &Count), EFI_SUCCESS);
    EXPECT_TRUE(Firmware.Pool().IsLive(Entries)) << "the caller's to free, from the pool";
    std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Result(Entries, Entries + Count);
    BS()->FreePool(Entries);
    return Result;
  }

  testbed::Topology Machine{Firmware};
  EFI_HANDLE Device, Agent, OtherAgent, Controller;
};

struct ParameterCase {
  const char *Name;
  UINT32 Attributes;
  bool GiveAgent, GiveController, ControllerIsHandle;
  EFI_STATUS Expected;
};
void PrintTo(const ParameterCase &Case, std::ostream *Out) { *Out << Case.Name; }

class OpenParameters : public OpenProtocolTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(OpenParameters, AreCheckedAsTheSpecificationLists) {
  const ParameterCase &Case = GetParam();
  VOID *Interface = nullptr;
  EFI_HANDLE For = Case.ControllerIsHandle ? Device : Case.GiveController ? Controller : nullptr;
  EXPECT_EQ(BS()->OpenProtocol(Device, GuidPointer(PciIo), &Interface, Case.GiveAgent ? Agent : nullptr, For, Case.Attributes),
            Case.Expected);
  EXPECT_EQ(Records().size(), EFI_ERROR(Case.Expected) ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, OpenParameters,
    ::testing::Values(ParameterCase{"GetWithoutHandles", EFI_OPEN_PROTOCOL_GET_PROTOCOL, false, false, false, EFI_SUCCESS},
                      ParameterCase{"ByHandleWithoutHandles", EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, false, false, false, EFI_SUCCESS},
                      ParameterCase{"TestWithoutHandles", EFI_OPEN_PROTOCOL_TEST_PROTOCOL, false, false, false, EFI_SUCCESS},
                      ParameterCase{"ByDriver", EFI_OPEN_PROTOCOL_BY_DRIVER, true, true, false, EFI_SUCCESS},
                      ParameterCase{"ByDriverWithoutAgent", EFI_OPEN_PROTOCOL_BY_DRIVER, false, true, false, EFI_INVALID_PARAMETER},
                      ParameterCase{"ByDriverWithoutController", EFI_OPEN_PROTOCOL_BY_DRIVER, true, false, false, EFI_INVALID_PARAMETER},
                      ParameterCase{"ByDriverExclusiveWithoutController", EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE, true,
                                    false, false, EFI_INVALID_PARAMETER},
                      ParameterCase{"ByChild", EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, true, true, false, EFI_SUCCESS},
                      ParameterCase{"ByChildForItself", EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, true, true, true, EFI_INVALID_PARAMETER},
                      ParameterCase{"ByChildWithoutController", EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, true, false, false,
                                    EFI_INVALID_PARAMETER},
                      ParameterCase{"ExclusiveWithoutController", EFI_OPEN_PROTOCOL_EXCLUSIVE, true, false, false, EFI_SUCCESS},
                      ParameterCase{"ExclusiveWithoutAgent", EFI_OPEN_PROTOCOL_EXCLUSIVE, false, false, false, EFI_INVALID_PARAMETER},
                      ParameterCase{"UnlistedValue", EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_BY_DRIVER, true, true, false,
                                    EFI_INVALID_PARAMETER}),
    [](const auto &Info) { return std::string(Info.param.Name); });

struct ConflictCase {
  const char *Name;
  UINT32 Held;
  bool SameAgent;
  UINT32 Wanted;
  EFI_STATUS Expected;
};
void PrintTo(const ConflictCase &Case, std::ostream *Out) { *Out << Case.Name; }

class OpenConflicts : public OpenProtocolTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(OpenConflicts, FollowTheOpenList) {
  const ConflictCase &Case = GetParam();
  ASSERT_EQ(Open(Agent, Case.Held), EFI_SUCCESS);
  VOID *Interface = nullptr;
  EXPECT_EQ(BS()->OpenProtocol(Device, GuidPointer(PciIo), &Interface, Case.SameAgent ? Agent : OtherAgent, Controller, Case.Wanted),
            Case.Expected);
  if (Case.Expected == EFI_ALREADY_STARTED) EXPECT_EQ(Interface, Firmware.Handles().Interface(Device, PciIo));
  EXPECT_EQ(Records().size(), EFI_ERROR(Case.Expected) ? 1u : Case.SameAgent && Case.Held == Case.Wanted ? 1u : 2u);
}

constexpr UINT32 kDriver = EFI_OPEN_PROTOCOL_BY_DRIVER, kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE,
                 kDriverExclusive = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE, kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL,
                 kChild = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;

INSTANTIATE_TEST_SUITE_P(
    Rules, OpenConflicts,
    ::testing::Values(ConflictCase{"ByDriverTwiceSameAgent", kDriver, true, kDriver, EFI_ALREADY_STARTED},
                      ConflictCase{"ByDriverTwiceOtherAgent", kDriver, false, kDriver, EFI_ACCESS_DENIED},
                      ConflictCase{"ByDriverExclusiveTwiceSameAgent", kDriverExclusive, true, kDriverExclusive, EFI_ALREADY_STARTED},
                      ConflictCase{"ByDriverOverExclusive", kExclusive, false, kDriver, EFI_ACCESS_DENIED},
                      ConflictCase{"ExclusiveOverExclusive", kExclusive, false, kExclusive, EFI_ACCESS_DENIED},
                      ConflictCase{"ExclusiveOverByDriverCannotDisconnect", kDriver, false, kExclusive, EFI_ACCESS_DENIED},
                      ConflictCase{"GetOverByDriver", kDriver, false, kGet, EFI_SUCCESS},
                      ConflictCase{"ByDriverOverGet", kGet, false, kDriver, EFI_SUCCESS},
                      ConflictCase{"ChildOverByDriverSameAgent", kDriver, true, kChild, EFI_SUCCESS},
                      ConflictCase{"ByDriverOverChild", kChild, false, kDriver, EFI_SUCCESS}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(OpenProtocolTest, RepeatedOpensCountInOneRecordAndCloseRemovesThem) {
  ASSERT_EQ(Open(Agent, kGet), EFI_SUCCESS);
  ASSERT_EQ(Open(Agent, kGet), EFI_SUCCESS);
  ASSERT_EQ(Open(OtherAgent, kDriver), EFI_SUCCESS);
  auto Entries = Records();
  ASSERT_EQ(Entries.size(), 2u);
  EXPECT_EQ(Entries[0].AgentHandle, Agent);
  EXPECT_EQ(Entries[0].ControllerHandle, Controller);
  EXPECT_EQ(Entries[0].Attributes, kGet);
  EXPECT_EQ(Entries[0].OpenCount, 2u);
  EXPECT_EQ(Entries[1].AgentHandle, OtherAgent);
  EXPECT_EQ(Entries[1].Attributes, kDriver);

  EXPECT_EQ(BS()->CloseProtocol(Device, GuidPointer(PciIo), OtherAgent, Controller), EFI_SUCCESS);
  EXPECT_EQ(BS()->CloseProtocol(Device, GuidPointer(PciIo), OtherAgent, Controller), EFI_NOT_FOUND);
  EXPECT_EQ(BS()->CloseProtocol(Device, GuidPointer(DiskIo), Agent, Controller), EFI_NOT_FOUND);
  EXPECT_EQ(BS()->CloseProtocol(Device, GuidPointer(PciIo), nullptr, Controller), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Records().size(), 1u);
  // Once closed, another driver may open it by driver.
  EXPECT_EQ(Open(Agent, kDriver), EFI_SUCCESS);
}

TEST_F(OpenProtocolTest, InterfaceAndProtocolRules) {
  VOID *Interface = &Interface;
  EXPECT_EQ(BS()->OpenProtocol(Device, GuidPointer(PciIo), nullptr, nullptr, nullptr, kGet), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BS()->OpenProtocol(Device, GuidPointer(PciIo), nullptr, nullptr, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL), EFI_SUCCESS);
  EXPECT_EQ(BS()->OpenProtocol(Device, GuidPointer(DiskIo), &Interface, nullptr, nullptr, kGet), EFI_UNSUPPORTED);
  EXPECT_EQ(Interface, nullptr);
  EXPECT_EQ(BS()->OpenProtocol(nullptr, GuidPointer(PciIo), &Interface, nullptr, nullptr, kGet), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BS()->OpenProtocol(Device, GuidPointer(PciIo), &Interface, nullptr, nullptr, kGet), EFI_SUCCESS);
  EXPECT_EQ(Interface, Firmware.Handles().Interface(Device, PciIo));
}

TEST_F(OpenProtocolTest, ProtocolsPerHandleListsInInstallOrder) {
  EFI_GUID **Guids = nullptr;
  UINTN Count = 0;
  ASSERT_EQ(BS()->ProtocolsPerHandle(Device, &Guids, &Count), EFI_SUCCESS);
  ASSERT_EQ(Count, 2u);
  EXPECT_TRUE(GuidEquals(*Guids[0], ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>));
  EXPECT_TRUE(GuidEquals(*Guids[1], PciIo));
  EXPECT_TRUE(Firmware.Pool().IsLive(Guids));
  BS()->FreePool(Guids);
  EXPECT_EQ(BS()->ProtocolsPerHandle(nullptr, &Guids, &Count), EFI_INVALID_PARAMETER);
}

TEST_F(OpenProtocolTest, ArraysFailWithThePoolAndOnRequest) {
  EFI_GUID **Guids = nullptr;
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
  UINTN Count = 5;
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(BS()->ProtocolsPerHandle(Device, &Guids, &Count), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Guids, nullptr);
  EXPECT_EQ(Count, 0u);
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(BS()->OpenProtocolInformation(Device, GuidPointer(PciIo), &Entries, &Count), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Entries, nullptr);
  EXPECT_EQ(BS()->OpenProtocolInformation(Device, GuidPointer(DiskIo), &Entries, &Count), EFI_NOT_FOUND);

  Firmware.FailService(Service::OpenProtocolInformation, EFI_DEVICE_ERROR);
  EXPECT_EQ(BS()->OpenProtocolInformation(Device, GuidPointer(PciIo), &Entries, &Count), EFI_DEVICE_ERROR);
  Firmware.FailService(Service::ProtocolsPerHandle, EFI_DEVICE_ERROR);
  EXPECT_EQ(BS()->ProtocolsPerHandle(Device, &Guids, &Count), EFI_DEVICE_ERROR);
  Firmware.FailService(Service::OpenProtocol, EFI_DEVICE_ERROR);
  EXPECT_EQ(Open(Agent, kGet), EFI_DEVICE_ERROR);
  EXPECT_TRUE(Records().empty()) << "a failed open leaves no record";

  // No open yet: still an array of its own, empty.
  ASSERT_EQ(BS()->OpenProtocolInformation(Device, GuidPointer(PciIo), &Entries, &Count), EFI_SUCCESS);
  EXPECT_EQ(Count, 0u);
  EXPECT_TRUE(Firmware.Pool().IsLive(Entries));
  BS()->FreePool(Entries);
}

}  // namespace
