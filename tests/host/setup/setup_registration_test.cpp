// How FileBrowserSetup meets the firmware: one package list on a handle of
// its own that Device Manager finds by the form set's class, either load
// order, and an unload that takes everything back.
#include "setup_fixture.h"

#include "platform/protocols/device_path.h"

namespace {

constexpr EFI_GUID kFileBrowseGuid = FILE_BROWSE_PROTOCOL_GUID;

class SetupRegistrationTest : public SetupTest {};

TEST_F(SetupRegistrationTest, PublishesOneFormSetThatDeviceManagerLists) {
  StartDriver();
  StartSetup();
  ASSERT_EQ(Database->Lists().size(), 1u);
  const testbed::HiiDatabase::List &List = *Database->Lists().front();
  EXPECT_EQ(List.DriverHandle, Setup->DriverHandle());
  EXPECT_EQ(List.View.Language, "en-US");
  ASSERT_EQ(List.View.FormSets.size(), 1u);
  const testbed::HiiFormSet &Set = List.View.FormSets.front();
  EXPECT_EQ(List.View.Text(Set.Title), "File Browser");
  ASSERT_EQ(Set.Classes.size(), 1u);
  EXPECT_TRUE(GuidEquals(Set.Classes[0], EFI_HII_PLATFORM_SETUP_FORMSET_GUID));
  // The browser finds the callback and the device path on the list's handle.
  EXPECT_NE(Firmware.Handles().Interface(List.DriverHandle, EFI_HII_CONFIG_ACCESS_PROTOCOL::Guid), nullptr);
  const auto *Path =
      static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Firmware.Handles().Interface(List.DriverHandle, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>));
  ASSERT_NE(Path, nullptr);
  EXPECT_EQ(Path->Type, HARDWARE_DEVICE_PATH);
  EXPECT_EQ(Path->SubType, HW_VENDOR_DP);
  EnterFormSet();
  EXPECT_EQ(Browser->Title(), "File Browser");
}

// Loaded before the driver (as Driver#### options may be): the form says so,
// and lists the volumes once the protocol arrives, without a look again.
TEST_F(SetupRegistrationTest, WaitsForTheProtocolAndListsWhenItArrives) {
  StartSetup();
  EnterFormSet();
  EXPECT_TRUE(ShowsLine("The file-browse driver is not loaded")) << Shown();
  EXPECT_FALSE(ShowsLine("BOOT"));
  uint64_t Updates = Database->Lists().front()->Updates;
  StartDriver();
  // The notification listed the volumes and published the forms at once.
  EXPECT_EQ(Database->Lists().front()->Updates, Updates + 1);
  EXPECT_TRUE(ShowsLine("BOOT")) << Shown();
  EXPECT_FALSE(ShowsLine("The file-browse driver is not loaded")) << Shown();
  Browser->Back();
}

// Both images as Driver#### options: the protocol arrives before the boot
// manager has connected the devices, and the form, entered later, lists
// the volumes there are by then.
TEST_F(SetupRegistrationTest, ListsAfreshWhenEnteredAfterTheProtocolArrived) {
  StartSetup();
  StartDriver();
  testbed::FileSystem Late(Firmware, u"LATE");
  EnterFormSet();
  EXPECT_TRUE(ShowsLine("LATE")) << Shown();
  EXPECT_TRUE(ShowsLine("DATA")) << Shown();
  Browser->Back();
}

// A start that fails at any step leaves nothing installed, registered or
// allocated.
TEST_F(SetupRegistrationTest, AFailedStartLeavesNothingBehind) {
  struct Case {
    const char *What;
    testbed::Service Service;
  } const Cases[] = {
      {"CreateEvent", testbed::Service::CreateEvent},
      {"RegisterProtocolNotify", testbed::Service::RegisterProtocolNotify},
      {"InstallMultipleProtocolInterfaces", testbed::Service::InstallMultipleProtocolInterfaces},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    size_t Handles = Firmware.Handles().Handles().size();
    Firmware.FailService(C.Service, EFI_OUT_OF_RESOURCES, 0, 1);
    SetupDriver Failing;
    EXPECT_EQ(Failing.Start(Firmware.CreateImageHandle("FileBrowserSetup"), Firmware.SystemTable()), EFI_OUT_OF_RESOURCES);
    EXPECT_TRUE(Database->Lists().empty());
    EXPECT_EQ(Firmware.Handles().Handles(&EFI_HII_CONFIG_ACCESS_PROTOCOL::Guid).size(), 0u);
    EXPECT_LE(Firmware.Handles().Handles().size(), Handles + 1);  // the image handle made here
  }
  Database->FailNext(testbed::HiiDatabase::Member::New, EFI_OUT_OF_RESOURCES);
  SetupDriver Failing;
  EXPECT_EQ(Failing.Start(Firmware.CreateImageHandle("FileBrowserSetup"), Firmware.SystemTable()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Firmware.Handles().Handles(&EFI_HII_CONFIG_ACCESS_PROTOCOL::Guid).size(), 0u);
}

TEST_F(SetupRegistrationTest, UnloadRemovesThePackagesAndTheProtocols) {
  StartDriver();
  StartSetup();
  EnterFormSet();
  Choose("BOOT");
  ASSERT_GT(Boot->OpenCount(), 0u);
  EXPECT_EQ(Setup->Stop(), EFI_SUCCESS);
  Started = false;
  EXPECT_TRUE(Database->Lists().empty());
  EXPECT_EQ(Firmware.Handles().Handles(&EFI_HII_CONFIG_ACCESS_PROTOCOL::Guid).size(), 0u);
  EXPECT_EQ(Boot->OpenCount(), 0u);
}

// Unloaded while still waiting: the driver arriving later finds no event.
TEST_F(SetupRegistrationTest, UnloadBeforeTheProtocolArrivesClosesTheWait) {
  StartSetup();
  EXPECT_EQ(Setup->Stop(), EFI_SUCCESS);
  Started = false;
  Setup.reset();
  StartDriver();
  VOID *Protocol = nullptr;
  EXPECT_EQ(BS()->LocateProtocol(GuidPointer(kFileBrowseGuid), nullptr, &Protocol), EFI_SUCCESS);
}

}  // namespace
