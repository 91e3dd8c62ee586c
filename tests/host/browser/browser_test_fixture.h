// Fixture for the browser's model on the testbed: the driver started, two
// volumes, and a browser of 80x25 whose frame the tests read as text.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser.h"
#include "common/driver_test.h"
#include "common/pe_image_bytes.h"
#include "testbed/file_system.h"

inline std::string Narrow(const CHAR16 *Text) {
  std::string Out;
  if (Text == nullptr) return "<null>";
  for (; *Text != 0; ++Text) Out += *Text < 0x80 ? static_cast<char>(*Text) : '#';
  return Out;
}

class BrowserTest : public DriverTest {
 protected:
  void SetUp() override {
    StartDriver();
    Boot = std::make_unique<testbed::FileSystem>(Firmware, u"BOOT");
    Boot->AddDirectory(u"\\EFI");
    Boot->AddDirectory(u"\\EFI\\BOOT");
    Boot->AddFile(u"\\EFI\\BOOT\\BOOTX64.EFI", EFI_FILE_ARCHIVE, ThisMachinesImage());
    Boot->AddDirectory(u"\\EFI\\docs");
    Boot->AddDirectory(u"\\docs");
    Boot->AddFile(u"\\docs\\a.txt");
    Boot->AddFile(u"\\readme");
    Data = std::make_unique<testbed::FileSystem>(Firmware, u"DATA");
    Data->AddFile(u"\\x.efi", EFI_FILE_ARCHIVE, ThisMachinesImage());
  }

  // Stops the browser before the leak check: nothing it held may survive.
  void TearDown() override {
    Model.Stop();
    for (testbed::FileSystem *Volume : AllVolumes()) {
      EXPECT_EQ(Volume->OpenCount(), 0u) << "handles left open on a volume";
    }
    Boot.reset();
    Data.reset();
    DriverTest::TearDown();
  }

  virtual std::vector<testbed::FileSystem *> AllVolumes() {
    std::vector<testbed::FileSystem *> Out;
    if (Boot) Out.push_back(Boot.get());
    if (Data) Out.push_back(Data.get());
    return Out;
  }

  void StartBrowser(UINTN Columns = 80, UINTN Rows = 25, EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *PathToText = nullptr) {
    BrowserSetup Setup;
    Setup.Protocol = Protocol;
    Setup.PathToText = PathToText;
    Setup.Runtime = Firmware.RuntimeServices();
    Setup.Columns = Columns;
    Setup.Rows = Rows;
    ASSERT_EQ(Model.Start(Setup), EFI_SUCCESS);
  }

  void Press(std::initializer_list<BrowserKey> Keys) {
    for (BrowserKey Key : Keys) {
      EXPECT_NE(Model.HandleKey(Key), BrowserAction::Leave);
      ExpectOwnedHandlesOnly();
    }
  }

  // The screen row as text, trailing blanks dropped.
  std::string Row(UINTN Index) {
    Model.Draw(*Frame);
    std::string Text = Narrow(Frame->Text[Index]);
    Text.erase(Text.find_last_not_of(' ') + 1);
    return Text;
  }

  // The list rows on the screen, as shown.
  std::vector<std::string> ListShown() {
    std::vector<std::string> Out;
    Model.Draw(*Frame);
    for (UINTN I = 3; I + 2 < Frame->Rows; ++I) {
      std::string Text = Narrow(Frame->Text[I]);
      Text.erase(Text.find_last_not_of(' ') + 1);
      if (!Text.empty()) Out.push_back(Text);
    }
    return Out;
  }

  // Open handles on the volumes are exactly the ones the browser holds:
  // the roots of its volume list and the shared handle of every directory
  // list it keeps. No more (a leak) and no fewer (one the driver closed
  // under it).
  void ExpectOwnedHandlesOnly() {
    std::set<EFI_FILE_PROTOCOL *> Held;
    const EntryRows &Volumes = Model.Volumes();
    for (UINTN I = 0; I < Volumes.RowCount; ++I) {
      if (Volumes.Rows[I]->Context.FileHandle != nullptr) Held.insert(Volumes.Rows[I]->Context.FileHandle);
    }
    for (UINTN I = 0; I < Model.Depth(); ++I) {
      const EntryRows &Entries = Model.Level(I).Entries;
      if (Entries.List.Get() != nullptr) Held.insert(Entries.List->Context.FileHandle);
    }
    std::set<EFI_FILE_PROTOCOL *> Open;
    for (testbed::FileSystem *Volume : AllVolumes()) {
      for (EFI_FILE_PROTOCOL *Handle : Volume->OpenHandles()) Open.insert(Handle);
    }
    EXPECT_EQ(Open, Held);
  }

  // The headers of an application for the processor the tests run on.
  static std::string ThisMachinesImage(uint16_t Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    PeImageShape Shape;
    Shape.Machine = BuildMachineType.Machine;
    Shape.Magic = BuildMachineType.Magic;
    Shape.SizeOfOptionalHeader = BuildMachineType.Magic == PE_OPTIONAL_MAGIC_PE32 ? 0xE0 : 0xF0;
    Shape.Subsystem = Subsystem;
    return PeImageBytes(Shape);
  }

  std::unique_ptr<testbed::FileSystem> Boot;
  std::unique_ptr<testbed::FileSystem> Data;
  Browser Model;
  std::unique_ptr<ScreenFrame> Frame = std::make_unique<ScreenFrame>();
};
