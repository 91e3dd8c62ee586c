// The service tables as a whole: layout, unsupported stubs, variables.
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::Service;

class ServicesTest : public testbed::TestbedTest {};

TEST_F(ServicesTest, EverySlotOfBothTablesIsFilled) {
  auto *Boot = reinterpret_cast<VOID **>(reinterpret_cast<UINT8 *>(BS()) + sizeof(EFI_TABLE_HEADER));
  for (UINTN I = 0; I < (sizeof(EFI_BOOT_SERVICES) - sizeof(EFI_TABLE_HEADER)) / 8; ++I) {
    if (I == (offsetof(EFI_BOOT_SERVICES, Reserved) - sizeof(EFI_TABLE_HEADER)) / 8) continue;
    EXPECT_NE(Boot[I], nullptr) << "boot services slot " << I;
  }
  auto *Runtime = reinterpret_cast<VOID **>(reinterpret_cast<UINT8 *>(Firmware.RuntimeServices()) + sizeof(EFI_TABLE_HEADER));
  for (UINTN I = 0; I < (sizeof(EFI_RUNTIME_SERVICES) - sizeof(EFI_TABLE_HEADER)) / 8; ++I) {
    EXPECT_NE(Runtime[I], nullptr) << "runtime services slot " << I;
  }
  EXPECT_EQ(Firmware.SystemTable()->BootServices, BS());
}

TEST_F(ServicesTest, UnimplementedServicesAreUnsupportedAndCounted) {
  EXPECT_EQ(BS()->ConnectController(nullptr, nullptr, nullptr, TRUE), EFI_UNSUPPORTED);
  UINT32 Crc = 0;
  EXPECT_EQ(BS()->CalculateCrc32(&Crc, 4, &Crc), EFI_UNSUPPORTED);
  EXPECT_EQ(Firmware.UnsupportedCalls(), 2u);
  EXPECT_EQ(Firmware.Calls(Service::ConnectController), 1u);
  EXPECT_STREQ(testbed::ServiceName(Service::ConnectController), "ConnectController");
  EXPECT_STREQ(testbed::ServiceName(Service::QueryVariableInfo), "QueryVariableInfo");
}

TEST_F(ServicesTest, VariablesRoundTripWithTheTooSmallProtocol) {
  EFI_GUID Vendor = {0x27C9629D, 0xA322, 0x4C88, {0xB1, 0x6E, 0xB6, 0xE9, 0xAA, 0xC4, 0xAA, 0x95}};
  EFI_RUNTIME_SERVICES *RT = Firmware.RuntimeServices();
  char Data[] = "Stick";
  ASSERT_EQ(RT->SetVariable(const_cast<CHAR16 *>(u"0000000000001234"), &Vendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, 6, Data), EFI_SUCCESS);
  char Small[3];
  UINTN Size = sizeof(Small);
  EXPECT_EQ(RT->GetVariable(const_cast<CHAR16 *>(u"0000000000001234"), &Vendor, nullptr, &Size, Small), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 6u);
  char Big[32] = {};
  Size = sizeof(Big);
  EXPECT_EQ(RT->GetVariable(const_cast<CHAR16 *>(u"0000000000001234"), &Vendor, nullptr, &Size, Big), EFI_SUCCESS);
  EXPECT_STREQ(Big, "Stick");
  EXPECT_EQ(RT->GetVariable(const_cast<CHAR16 *>(u"0000000000001235"), &Vendor, nullptr, &Size, Big), EFI_NOT_FOUND);
}

TEST_F(ServicesTest, ResetSystemIsRecorded) {
  Firmware.RuntimeServices()->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  ASSERT_TRUE(Firmware.ResetRequested().has_value());
  EXPECT_EQ(*Firmware.ResetRequested(), EfiResetShutdown);
}

}  // namespace

namespace {

struct Arrivals {
  unsigned Signals = 0;
};

VOID EFIAPI CountArrival(EFI_EVENT, VOID *Context) { ++static_cast<Arrivals *>(Context)->Signals; }

class ProtocolNotifyTest : public testbed::TestbedTest {
 protected:
  static constexpr EFI_GUID kGuid = {0x5D3E9A01, 0x1C2B, 0x4A55, {0x9F, 0x10, 0x6B, 0x2E, 0x77, 0x01, 0x3C, 0x4D}};
};

// The event fires on every installation of the GUID, and LocateProtocol
// with the key hands out each new interface once, oldest first.
TEST_F(ProtocolNotifyTest, SignalsEachInstallationAndHandsOutTheNewInterfaces) {
  Arrivals Seen;
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(BS()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountArrival, &Seen, &Event), EFI_SUCCESS);
  VOID *Key = nullptr;
  ASSERT_EQ(BS()->RegisterProtocolNotify(GuidPointer(kGuid), Event, &Key), EFI_SUCCESS);
  VOID *Found = nullptr;
  EXPECT_EQ(BS()->LocateProtocol(GuidPointer(kGuid), Key, &Found), EFI_NOT_FOUND);
  int First = 1, Second = 2;
  EFI_HANDLE A = nullptr, B = nullptr;
  ASSERT_EQ(BS()->InstallProtocolInterface(&A, GuidPointer(kGuid), EFI_NATIVE_INTERFACE, &First), EFI_SUCCESS);
  ASSERT_EQ(BS()->InstallMultipleProtocolInterfaces(&B, GuidPointer(kGuid), &Second, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Seen.Signals, 2u);
  EXPECT_EQ(BS()->LocateProtocol(GuidPointer(kGuid), Key, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &First);
  EXPECT_EQ(BS()->LocateProtocol(GuidPointer(kGuid), Key, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &Second);
  EXPECT_EQ(BS()->LocateProtocol(GuidPointer(kGuid), Key, &Found), EFI_NOT_FOUND);
  // A key no registration gave is refused; a closed event hears no more.
  int Other = 0;
  EXPECT_EQ(BS()->LocateProtocol(GuidPointer(kGuid), &Other, &Found), EFI_INVALID_PARAMETER);
  ASSERT_EQ(BS()->CloseEvent(Event), EFI_SUCCESS);
  EFI_HANDLE C = nullptr;
  int Third = 3;
  ASSERT_EQ(BS()->InstallProtocolInterface(&C, GuidPointer(kGuid), EFI_NATIVE_INTERFACE, &Third), EFI_SUCCESS);
  EXPECT_EQ(Seen.Signals, 2u);
  BS()->UninstallProtocolInterface(A, GuidPointer(kGuid), &First);
  BS()->UninstallProtocolInterface(B, GuidPointer(kGuid), &Second);
  BS()->UninstallProtocolInterface(C, GuidPointer(kGuid), &Third);
}

}  // namespace
