// Fixture for the setup front end on the testbed: the fake HII database
// and form browser (testbed/form_browser.h), the driver, two volumes, and
// FileBrowserSetup's portable part started as its entry point starts it.
// Every package the front end hands the database is decoded and checked
// as it arrives (a bad one is a violation, so the test fails there).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/pe_image_bytes.h"
#include "platform/hii.h"
#include "setup_driver.h"
#include "support/status_names.h"
#include "testbed/device_path_nodes.h"
#include "testbed/file_browse_start.h"
#include "testbed/file_system.h"
#include "testbed/form_browser.h"
#include "testbed/gtest/testbed_test.h"
#include "testbed/hii_database.h"

// A status as the forms say it in words: the support layer's table is
// the one place those words are kept.
inline std::string Words(EFI_STATUS Status) { return StatusWords(Status); }

class SetupTest : public testbed::TestbedTest {
 protected:
  void SetUp() override {
    Database = std::make_unique<testbed::HiiDatabase>(Firmware);
    Browser = std::make_unique<testbed::FormBrowser>(Firmware, *Database);
    Boot = std::make_unique<testbed::FileSystem>(Firmware, u"BOOT");
    Boot->AddDirectory(u"\\EFI");
    Boot->AddDirectory(u"\\EFI\\BOOT");
    Boot->AddFile(u"\\EFI\\BOOT\\BOOTX64.EFI", EFI_FILE_ARCHIVE, PeImageBytes());
    Boot->AddFile(u"\\hello.efi", EFI_FILE_ARCHIVE, PeImageBytes());
    PeImageShape Driver;
    Driver.Subsystem = 11;
    Boot->AddFile(u"\\driver.efi", EFI_FILE_ARCHIVE, PeImageBytes(Driver));
    Boot->AddFile(u"\\notes.txt", EFI_FILE_ARCHIVE, "twelve bytes");
    Data = std::make_unique<testbed::FileSystem>(Firmware, u"DATA");
    Data->AddDirectory(u"\\big");
  }

  void TearDown() override {
    if (Started) EXPECT_EQ(Setup->Stop(), EFI_SUCCESS);
    Setup.reset();
    EXPECT_EQ(Boot->OpenCount(), 0u) << "handles left open on BOOT";
    if (Data) EXPECT_EQ(Data->OpenCount(), 0u) << "handles left open on DATA";
    Browser.reset();
    Boot.reset();
    Data.reset();
    Database.reset();
    TestbedTest::TearDown();
  }

  void StartDriver() { ASSERT_EQ(FileBrowseStartOnTestbed(), EFI_SUCCESS); }

  void StartSetup() {
    Setup = std::make_unique<SetupDriver>();
    ASSERT_EQ(Setup->Start(Firmware.CreateImageHandle("FileBrowserSetup"), Firmware.SystemTable()), EFI_SUCCESS);
    Started = true;
  }

  // Device Manager > File Browser.
  void EnterFormSet() { ASSERT_TRUE(Browser->Enter(EFI_HII_PLATFORM_SETUP_FORMSET_GUID)); }

  void Choose(const std::string &Prompt) { ASSERT_TRUE(Browser->Choose(Prompt)) << "no question \"" << Prompt << "\" on " << Shown(); }

  // The form as one text, for failure messages.
  std::string Shown() {
    std::string Out = "[" + Browser->Title() + "]";
    for (const std::string &Line : Browser->Screen()) Out += "\n  " + Line;
    return Out;
  }

  bool ShowsLine(const std::string &Start) {
    for (const std::string &Line : Browser->Screen()) {
      if (Line.rfind(Start, 0) == 0) return true;
    }
    return false;
  }

  // The file's whole device path on BOOT, as LoadImage gets it.
  std::vector<UINT8> BootFilePath(const std::u16string &Path) {
    std::vector<UINT8> Volume = Boot->DevicePath();
    Volume.resize(Volume.size() - sizeof(EFI_DEVICE_PATH_PROTOCOL));
    return testbed::Terminated(testbed::Join(Volume, testbed::FilePathNode(Path)));
  }

  std::unique_ptr<testbed::HiiDatabase> Database;
  std::unique_ptr<testbed::FormBrowser> Browser;
  std::unique_ptr<testbed::FileSystem> Boot;
  std::unique_ptr<testbed::FileSystem> Data;
  std::unique_ptr<SetupDriver> Setup;
  bool Started = false;
};
