// The details screen's actions: what it offers for which file (by the
// file's own headers, not its name), a boot or driver option written
// through the one writer and said by name, a second add of the same file
// refused with the option's name, a failed write said in words with the
// store left alone, and a file named *.efi that is no image said to be so.
#include <map>

#include "browser_session_fixture.h"
#include "testbed/device_path_nodes.h"

namespace {

using K = BrowserKey;
using Bytes = std::vector<UINT8>;
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// DATA's root, sorted: .., app.efi, drv.efi, install.efi, other.efi,
// rt.efi, x.efi.
class FileActionsTest : public BrowserSessionTest {
 protected:
  void SetUp() override {
    BrowserSessionTest::SetUp();
    Data->AddFile(u"\\app.efi", EFI_FILE_ARCHIVE, ThisMachinesImage(EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION));
    Data->AddFile(u"\\drv.efi", EFI_FILE_ARCHIVE, ThisMachinesImage(EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER));
    Data->AddFile(u"\\install.efi", EFI_FILE_ARCHIVE, "This is not an image at all.\r\n");
    PeImageShape Other;
    Other.Machine = BuildMachineType.Machine == IMAGE_FILE_MACHINE_ARM64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_ARM64;
    Data->AddFile(u"\\other.efi", EFI_FILE_ARCHIVE, PeImageBytes(Other));
    Data->AddFile(u"\\rt.efi", EFI_FILE_ARCHIVE, ThisMachinesImage(EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER));
  }

  // From the volume list to the details of DATA's Row'th row.
  void ShowDataFile(UINTN Row) {
    Press({K::Down, K::Open});
    for (UINTN I = 0; I < Row; ++I) Press({K::Down});
    Press({K::Open});
    ASSERT_EQ(Model.View(), BrowserView::File);
  }

  std::vector<std::string> ActionRows() {
    std::vector<std::string> Out;
    Model.Draw(*Frame);
    for (UINTN I = 0; I < Frame->Rows; ++I) {
      std::string Text = Row(I);
      for (const char *Label : {"Start this image", "Add as a boot option", "Add as a driver option"}) {
        if (Text.size() > 2 && Text.substr(2) == Label) Out.push_back(Text);
      }
    }
    return Out;
  }

  // What the last action did: the rows below the actions and a blank
  // row, their indent dropped, joined as they were wrapped.
  std::string Said() {
    UINTN Last = 0;
    for (UINTN I = 0; I < 23; ++I) {
      const std::string Text = Row(I);
      for (const char *Label : {"Start this image", "Add as a boot option", "Add as a driver option"}) {
        if (Text.size() > 2 && Text.substr(2) == Label) Last = I;
      }
    }
    std::string Out;
    for (UINTN I = Last + 2; I < 23 && Row(I).rfind("  ", 0) == 0; ++I) Out += Row(I).substr(2);
    return Out;
  }

  Bytes PathOf(const std::u16string &File) {
    Bytes Nodes(Data->DevicePath().begin(), Data->DevicePath().end() - 4);
    return testbed::Terminated(testbed::Join(Nodes, testbed::FilePathNode(File)));
  }

  // EFI_LOAD_OPTION laid out field by field: active, the list's length,
  // the description, the path.
  static Bytes OptionOf(const std::u16string &Description, const Bytes &Path) {
    Bytes Out = {1, 0, 0, 0, static_cast<UINT8>(Path.size()), static_cast<UINT8>(Path.size() >> 8)};
    for (char16_t Unit : Description + u'\0') {
      Out.push_back(static_cast<UINT8>(Unit));
      Out.push_back(static_cast<UINT8>(Unit >> 8));
    }
    Out.insert(Out.end(), Path.begin(), Path.end());
    return Out;
  }

  const testbed::VariableStore::Variable *Global(const std::u16string &Name) {
    return Firmware.Variables().Find(Name, EFI_GLOBAL_VARIABLE);
  }
};

TEST_F(FileActionsTest, TheHeadersDecideWhatIsOffered) {
  struct Case {
    UINTN Row;
    std::vector<std::string> Actions;
    std::string Kind;    // the Image: row, empty when there is none
    std::string Status;  // the row above the keys
  } const Cases[] = {
      {1, {"> Start this image", "  Add as a boot option"}, "UEFI application",
       "A UEFI image: Enter starts it, and the browser comes back when it returns."},
      {2, {"> Start this image", "  Add as a boot option", "  Add as a driver option"}, "UEFI boot-service driver",
       "A UEFI image: Enter starts it, and the browser comes back when it returns."},
      {5, {"> Start this image", "  Add as a boot option", "  Add as a driver option"}, "UEFI runtime driver",
       "A UEFI image: Enter starts it, and the browser comes back when it returns."},
      {3, {}, "", "install.efi is not a UEFI image for this machine: no PE/COFF headers"},
      {4, {}, "", "other.efi is not a UEFI image for this machine: for another processor"},
  };
  StartBrowser();
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Row);
    ShowDataFile(C.Row);
    EXPECT_EQ(ActionRows(), C.Actions);
    EXPECT_EQ(Row(23), C.Status);
    bool KindShown = false;
    for (UINTN I = 0; I < 23; ++I) {
      if (Row(I) == "Image:        " + C.Kind + " for " + BuildMachineType.Name) KindShown = true;
    }
    EXPECT_EQ(KindShown, !C.Kind.empty());
    if (C.Actions.empty()) {
      EXPECT_EQ(Model.ImagePath(), nullptr);
      EXPECT_EQ(Row(24), "Any key: back to the directory   Q: quit");
      // Enter starts nothing: it goes back.
      EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::Stay);
      EXPECT_EQ(Model.View(), BrowserView::Directory);
    } else {
      Press({K::Back});
    }
    Press({K::Back});  // to the volumes
  }
}

TEST_F(FileActionsTest, AddWritesTheOptionAndSaysWhichASecondAddSaysItIsThere) {
  StartBrowser();
  ShowDataFile(2);  // drv.efi
  Press({K::Down});
  EXPECT_EQ(Row(23), "Enter writes a Boot#### option for this file, first in BootOrder.");
  Firmware.Variables().Set(u"Boot0000", EFI_GLOBAL_VARIABLE, OptionOf(u"other", PathOf(u"\\other.efi")), kNvBsRt);
  Firmware.Variables().Set(u"BootOrder", EFI_GLOBAL_VARIABLE, {0, 0}, kNvBsRt);
  EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::Stay);
  EXPECT_EQ(Said(), "Added Boot0001 for drv.efi, first in BootOrder.");
  EXPECT_EQ(Row(23), "Enter writes a Boot#### option for this file, first in BootOrder.");
  EXPECT_EQ(Model.View(), BrowserView::File) << "the screen stays for the next action";
  ASSERT_NE(Global(u"Boot0001"), nullptr);
  EXPECT_EQ(Global(u"Boot0001")->Data, OptionOf(u"drv.efi", PathOf(u"\\drv.efi")));
  EXPECT_EQ(Global(u"BootOrder")->Data, (std::vector<uint8_t>{1, 0, 0, 0}));

  const auto Before = Firmware.Variables().Contents();
  Press({K::Up, K::Down});  // what it did goes with the next key
  EXPECT_EQ(Said(), "");
  EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::Stay);
  EXPECT_EQ(Said(), "drv.efi is already Boot0001.");
  EXPECT_TRUE(Firmware.Variables().Contents() == Before) << "nothing written the second time";

  Press({K::Down});
  EXPECT_EQ(ActionRows().back(), "> Add as a driver option");
  EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::Stay);
  EXPECT_EQ(Said(), "Added Driver0000 for drv.efi, first in DriverOrder.");
  ASSERT_NE(Global(u"Driver0000"), nullptr);
  EXPECT_EQ(Global(u"Driver0000")->Data, OptionOf(u"drv.efi", PathOf(u"\\drv.efi")));
  EXPECT_EQ(Global(u"DriverOrder")->Data, (std::vector<uint8_t>{0, 0}));
  // Down stops at the last action, Up at the first; Enter on Start starts.
  Press({K::Down, K::Up, K::Up, K::Up});
  EXPECT_EQ(ActionRows().front(), "> Start this image");
  EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::StartImage);
}

TEST_F(FileActionsTest, AFailedWriteIsSaidInWordsAndChangesNothing) {
  struct Case {
    const char *What;
    const char16_t *Failing;
    EFI_STATUS Status;
    const char *Said;
  } const Cases[] = {
      {"the option", u"Boot0000", EFI_WRITE_PROTECTED,
       "Adding a boot option failed: write-protected (EFI_WRITE_PROTECTED). Nothing was changed."},
      {"the order", u"BootOrder", EFI_OUT_OF_RESOURCES,
       "Adding a boot option failed: out of memory (EFI_OUT_OF_RESOURCES). Nothing was changed."},
  };
  StartBrowser();
  ShowDataFile(1);  // app.efi
  Press({K::Down});
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Firmware.Variables().Set(u"BootOrder", EFI_GLOBAL_VARIABLE, {7, 0}, kNvBsRt);
    const auto Before = Firmware.Variables().Contents();
    Firmware.Variables().FailSet(C.Failing, EFI_GLOBAL_VARIABLE, C.Status);
    EXPECT_EQ(Model.HandleKey(K::Open), BrowserAction::Stay);
    EXPECT_EQ(Said(), C.Said);
    EXPECT_TRUE(Firmware.Variables().Contents() == Before);
    Firmware.Variables().ClearFaults();
  }
}

TEST_F(FileActionsTest, WithoutVariableServicesOnlyStartIsOfferedAndAnUnreadFileNothing) {
  BrowserSetup Setup;
  Setup.Protocol = Protocol;
  ASSERT_EQ(Model.Start(Setup), EFI_SUCCESS);
  ShowDataFile(2);  // drv.efi
  EXPECT_EQ(ActionRows(), std::vector<std::string>{"> Start this image"});
  Press({K::Back, K::Down});  // install.efi
  // A file that cannot be opened is offered nothing, and says why.
  Data->FailCall(testbed::FileCall::Open, EFI_DEVICE_ERROR);
  Press({K::Open});
  EXPECT_EQ(ActionRows(), std::vector<std::string>{});
  EXPECT_EQ(Row(23), "install.efi could not be read: the device failed (EFI_DEVICE_ERROR)");
}

// The whole way on the testbed's console: the entry point hands the
// firmware's variable services to the browser.
TEST_F(FileActionsTest, InASessionTheOptionIsWrittenThroughTheSystemTablesServices) {
  Firmware.Console().QueueScan(SCAN_DOWN);
  Firmware.Console().QueueText(u"\n");
  Firmware.Console().QueueScan(SCAN_DOWN);
  Firmware.Console().QueueText(u"\n");  // app.efi
  Firmware.Console().QueueScan(SCAN_DOWN);
  Firmware.Console().QueueText(u"\nq");
  ASSERT_EQ(Run(u""), EFI_SUCCESS);
  EXPECT_NE(Firmware.Console().ScreensAtKeys().back().find("Added Boot0000 for app.efi, first in BootOrder."), std::string::npos);
  ASSERT_NE(Global(u"Boot0000"), nullptr);
  EXPECT_EQ(Global(u"Boot0000")->Data, OptionOf(u"app.efi", PathOf(u"\\app.efi")));
}

}  // namespace
