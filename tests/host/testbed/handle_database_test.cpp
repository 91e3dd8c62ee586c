// Protocol handler services of the testbed, as front ends and the driver
// rely on them.
#include "platform/protocols/device_path.h"
#include "platform/protocols/loaded_image.h"
#include "platform/protocols/simple_file_system.h"
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::Service;

class HandleServicesTest : public testbed::TestbedTest {
 protected:
  int A = 1, B = 2, C = 3;
};

TEST_F(HandleServicesTest, InstallMultipleMakesANewHandleAndRefusesDuplicates) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(BS()->InstallMultipleProtocolInterfaces(&Handle, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), &A,
                                                    ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &B, nullptr),
            EFI_SUCCESS);
  ASSERT_NE(Handle, nullptr);
  VOID *Found = nullptr;
  EXPECT_EQ(BS()->HandleProtocol(Handle, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &B);

  // A GUID already there: refused, and nothing of the call stays.
  EFI_HANDLE Same = Handle;
  EXPECT_EQ(BS()->InstallMultipleProtocolInterfaces(&Same, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(), &C,
                                                    ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &C, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Firmware.Handles().Find(Handle)->Protocols.size(), 2u);

  // The same GUID twice in one call on a new handle: no handle is left.
  EFI_HANDLE Fresh = nullptr;
  size_t Before = Firmware.Handles().Handles().size();
  EXPECT_EQ(BS()->InstallMultipleProtocolInterfaces(&Fresh, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &A,
                                                    ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &B, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Fresh, nullptr);
  EXPECT_EQ(Firmware.Handles().Handles().size(), Before);
}

TEST_F(HandleServicesTest, HandleProtocolDistinguishesUnknownHandlesFromMissingProtocols) {
  EFI_HANDLE Handle = nullptr;
  BS()->InstallProtocolInterface(&Handle, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), EFI_NATIVE_INTERFACE, &A);
  VOID *Found = &C;
  EXPECT_EQ(BS()->HandleProtocol(Handle, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), &Found), EFI_UNSUPPORTED);
  EXPECT_EQ(Found, nullptr);
  EXPECT_EQ(BS()->HandleProtocol(&B, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &Found), EFI_INVALID_PARAMETER);
}

TEST_F(HandleServicesTest, LocateHandleBufferKeepsInstallationOrderInTrackedPool) {
  EFI_HANDLE H[3] = {};
  for (int I = 0; I < 3; ++I) BS()->InstallProtocolInterface(&H[I], ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), EFI_NATIVE_INTERFACE, &A);
  BS()->InstallProtocolInterface(&H[1], ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), EFI_NATIVE_INTERFACE, &B);
  UINTN Count = 0;
  EFI_HANDLE *Buffer = nullptr;
  ASSERT_EQ(BS()->LocateHandleBuffer(ByProtocol, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), nullptr, &Count, &Buffer), EFI_SUCCESS);
  ASSERT_EQ(Count, 3u);
  EXPECT_EQ(Buffer[0], H[0]);
  EXPECT_EQ(Buffer[1], H[1]);
  EXPECT_EQ(Buffer[2], H[2]);
  EXPECT_TRUE(Firmware.Pool().IsLive(Buffer));
  BS()->FreePool(Buffer);

  ASSERT_EQ(BS()->LocateHandleBuffer(ByProtocol, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), nullptr, &Count, &Buffer), EFI_SUCCESS);
  ASSERT_EQ(Count, 1u);
  EXPECT_EQ(Buffer[0], H[1]);
  BS()->FreePool(Buffer);

  ASSERT_EQ(BS()->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Buffer), EFI_SUCCESS);
  EXPECT_EQ(Count, 3u);
  BS()->FreePool(Buffer);

  EXPECT_EQ(BS()->LocateHandleBuffer(ByProtocol, ProtocolGuid<EFI_FILE_INFO>(), nullptr, &Count, &Buffer), EFI_NOT_FOUND);
  EXPECT_EQ(Count, 0u);
  EXPECT_EQ(Buffer, nullptr);
}

TEST_F(HandleServicesTest, LocateProtocolFindsTheFirstInstance) {
  EFI_HANDLE H1 = nullptr, H2 = nullptr;
  VOID *Found = nullptr;
  EXPECT_EQ(BS()->LocateProtocol(ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), nullptr, &Found), EFI_NOT_FOUND);
  BS()->InstallProtocolInterface(&H1, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), EFI_NATIVE_INTERFACE, &A);
  BS()->InstallProtocolInterface(&H2, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), EFI_NATIVE_INTERFACE, &B);
  EXPECT_EQ(BS()->LocateProtocol(ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &A);
}

TEST_F(HandleServicesTest, UninstallingTheLastProtocolRemovesTheHandle) {
  EFI_HANDLE H = nullptr;
  BS()->InstallProtocolInterface(&H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), EFI_NATIVE_INTERFACE, &A);
  EXPECT_EQ(BS()->UninstallProtocolInterface(H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &B), EFI_NOT_FOUND);
  EXPECT_EQ(BS()->UninstallProtocolInterface(H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &A), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Handles().Find(H), nullptr);
}

TEST_F(HandleServicesTest, InjectedFaultsHitTheChosenCallsOnly) {
  EFI_HANDLE H = nullptr;
  BS()->InstallProtocolInterface(&H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), EFI_NATIVE_INTERFACE, &A);
  Firmware.FailService(Service::HandleProtocol, EFI_DEVICE_ERROR, /*Skip=*/1, /*Times=*/2);
  VOID *Found = nullptr;
  EXPECT_EQ(BS()->HandleProtocol(H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &Found), EFI_SUCCESS);
  EXPECT_EQ(BS()->HandleProtocol(H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &Found), EFI_DEVICE_ERROR);
  EXPECT_EQ(BS()->HandleProtocol(H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &Found), EFI_DEVICE_ERROR);
  EXPECT_EQ(BS()->HandleProtocol(H, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &Found), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Calls(Service::HandleProtocol), 4u);
}

}  // namespace
