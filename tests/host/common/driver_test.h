// Fixture for tests that start the driver on the testbed and use it through
// its protocol, as a front end does.
#pragma once

#include "driver/instance.h"
#include "testbed/gtest/testbed_test.h"

class DriverTest : public testbed::TestbedTest {
 protected:
  // Runs the entry point and finds the protocol by its GUID. The instance
  // record lives for the rest of boot, so the test takes it over.
  FILE_BROWSE_PROTOCOL *StartDriver() {
    EFI_HANDLE Image = Firmware.CreateImageHandle("FileBrowseDxe");
    EXPECT_EQ(FileBrowseEntryPoint(Image, Firmware.SystemTable()), EFI_SUCCESS);
    if (DriverInstance != nullptr) Firmware.Pool().Adopt(DriverInstance);
    VOID *Interface = nullptr;
    EXPECT_EQ(BS()->LocateProtocol(ProtocolGuid<FILE_BROWSE_PROTOCOL>(), nullptr, &Interface), EFI_SUCCESS);
    Protocol = static_cast<FILE_BROWSE_PROTOCOL *>(Interface);
    return Protocol;
  }

  FILE_BROWSE_PROTOCOL *Protocol = nullptr;
};
