// What a file's form does: start the image, and add it as a boot or a
// driver option, with the texts the form shows for each outcome.
#include <algorithm>

#include "platform/global_variable.h"
#include "setup_fixture.h"

namespace {

class SetupActionsTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    StartDriver();
    StartSetup();
    EnterFormSet();
    Choose("BOOT");
  }

  void OpenFile(const std::string &Name) {
    Choose("      " + Name);
    ASSERT_EQ(Browser->FormId(), kFileForm) << Shown();
  }

  bool Offers(const std::string &Prompt) {
    std::vector<std::string> Prompts = Browser->QuestionPrompts();
    return std::find(Prompts.begin(), Prompts.end(), Prompt) != Prompts.end();
  }

  const testbed::VariableStore::Variable *Global(const std::u16string &Name) { return Firmware.Variables().Find(Name, EFI_GLOBAL_VARIABLE); }
};

TEST_F(SetupActionsTest, OffersWhatEachKindOfFileAllows) {
  struct Case {
    const char *File;
    bool Image;
    bool Driver;
    const char *Verdict;
  } const Cases[] = {
      {"hello.efi", true, false, "A UEFI application for x64."},
      {"driver.efi", true, true, "A UEFI boot-service driver for x64."},
      {"notes.txt", false, false, "This file is not a UEFI image for this machine: no PE/COFF headers."},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.File);
    OpenFile(C.File);
    EXPECT_EQ(Offers("Start this image"), C.Image);
    EXPECT_EQ(Offers("Add as a boot option"), C.Image);
    EXPECT_EQ(Offers("Add as a driver option"), C.Driver);
    EXPECT_TRUE(ShowsLine(C.Verdict)) << Shown();
    Choose("Back to the directory");
  }
}

TEST_F(SetupActionsTest, StartsTheImageAndSaysHowItReturned) {
  std::vector<UINT8> Path = BootFilePath(u"\\hello.efi");
  bool Ran = false;
  Firmware.Images().AddLoadable(Path, [&Ran](EFI_HANDLE, EFI_SYSTEM_TABLE *) {
    Ran = true;
    return EFI_ABORTED;
  });
  OpenFile("hello.efi");
  uint64_t Clears = Firmware.Console().Calls(testbed::ConsoleCall::ClearScreen);
  Choose("Start this image");
  EXPECT_TRUE(Ran);
  EXPECT_TRUE(ShowsLine("hello.efi ran and returned " + Words(EFI_ABORTED) + " (EFI_ABORTED)")) << Shown();
  // The firmware's browser repaints only its form: the image's text goes.
  EXPECT_EQ(Firmware.Console().Calls(testbed::ConsoleCall::ClearScreen), Clears + 1);
  EXPECT_EQ(Firmware.Images().UnstartedCount(), 0u);
}

TEST_F(SetupActionsTest, AnImageThatDoesNotLoadIsSaidSo) {
  OpenFile("hello.efi");  // nothing loadable at its path
  Choose("Start this image");
  EXPECT_TRUE(ShowsLine("hello.efi did not load: " + Words(EFI_NOT_FOUND) + " (EFI_NOT_FOUND)")) << Shown();
}

TEST_F(SetupActionsTest, AddsABootOptionOnceAndSaysWhichItIs) {
  OpenFile("hello.efi");
  Choose("Add as a boot option");
  EXPECT_TRUE(ShowsLine("Added Boot0000 for hello.efi, first in BootOrder.")) << Shown();
  const testbed::VariableStore::Variable *Option = Global(u"Boot0000");
  ASSERT_NE(Option, nullptr);
  // The option names the file's whole device path after its description.
  std::vector<UINT8> Path = BootFilePath(u"\\hello.efi");
  const std::vector<UINT8> &Bytes = Option->Data;
  ASSERT_GE(Bytes.size(), Path.size());
  EXPECT_TRUE(std::equal(Path.begin(), Path.end(), Bytes.end() - Path.size()));
  ASSERT_NE(Global(u"BootOrder"), nullptr);
  EXPECT_EQ(Global(u"BootOrder")->Data, (std::vector<UINT8>{0, 0}));
  Choose("Add as a boot option");
  EXPECT_TRUE(ShowsLine("hello.efi is already Boot0000.")) << Shown();
  EXPECT_EQ(Global(u"Boot0001"), nullptr);
}

TEST_F(SetupActionsTest, AddsADriverOptionForADriver) {
  OpenFile("driver.efi");
  Choose("Add as a driver option");
  EXPECT_TRUE(ShowsLine("Added Driver0000 for driver.efi, first in DriverOrder.")) << Shown();
  EXPECT_NE(Global(u"Driver0000"), nullptr);
  EXPECT_NE(Global(u"DriverOrder"), nullptr);
  EXPECT_EQ(Global(u"Boot0000"), nullptr);
}

TEST_F(SetupActionsTest, AFailedVariableWriteChangesNothing) {
  auto Before = Firmware.Variables().Contents();
  Firmware.Variables().FailSet(u"Boot0000", EFI_GLOBAL_VARIABLE, EFI_WRITE_PROTECTED);
  OpenFile("hello.efi");
  Choose("Add as a boot option");
  EXPECT_TRUE(ShowsLine("Adding a boot option failed: " + Words(EFI_WRITE_PROTECTED) + " (EFI_WRITE_PROTECTED). Nothing was changed.")) << Shown();
  EXPECT_EQ(Firmware.Variables().Contents().size(), Before.size());
  EXPECT_EQ(Global(u"BootOrder"), nullptr);
  // The order's write failing takes the option back.
  Firmware.Variables().FailSet(u"BootOrder", EFI_GLOBAL_VARIABLE, EFI_OUT_OF_RESOURCES);
  Choose("Add as a boot option");
  EXPECT_TRUE(ShowsLine("Adding a boot option failed: " + Words(EFI_OUT_OF_RESOURCES) + " (EFI_OUT_OF_RESOURCES). Nothing was changed."))
      << Shown();
  EXPECT_EQ(Global(u"Boot0000"), nullptr);
}

}  // namespace
