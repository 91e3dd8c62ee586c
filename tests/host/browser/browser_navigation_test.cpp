// Walking the volumes and directories: what each screen shows, where the
// selection goes, and the handles the browser holds on the way.
#include "browser_test_fixture.h"

#include "testbed/device_path_text.h"

namespace {

using testbed::FileCall;
using Shown = std::vector<std::string>;
using K = BrowserKey;

TEST_F(BrowserTest, WalksDownAndBackUpKeepingThePlaceInEveryList) {
  StartBrowser();
  EXPECT_EQ(Row(0), "FileBrowser - volumes (2)");
  // Numbered from 1; the kind in words.
  EXPECT_EQ(ListShown(), (Shown{"> 1  BOOT         other     -                                           -",
                                "  2  DATA         other     -                                           -"}));

  Press({K::Open});
  EXPECT_EQ(Model.View(), BrowserView::Directory);
  EXPECT_EQ(Row(0), "\\");
  // The ".." row first, then directories and files, each sorted by name.
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "  <DIR> docs", "  <DIR> EFI", "        readme"}));

  Press({K::Down, K::Down, K::Open});
  EXPECT_EQ(Row(0), "\\EFI");
  // The driver's own "." and ".." are not shown: the browser's row is.
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "  <DIR> BOOT", "  <DIR> docs"}));
  Press({K::Down, K::Open});
  EXPECT_EQ(Row(0), "\\EFI\\BOOT");
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "        BOOTX64.EFI"}));

  Press({K::Back, K::Down});
  EXPECT_EQ(Row(0), "\\EFI");
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "  <DIR> BOOT", "> <DIR> docs"}));
  Press({K::Back});
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "  <DIR> docs", "> <DIR> EFI", "        readme"}));
  Press({K::Down, K::Down, K::Down});  // stops at the last row
  EXPECT_EQ(Row(23), "Entry 3 of 3");
  Press({K::Back});
  EXPECT_EQ(Model.View(), BrowserView::Volumes);
  Press({K::Down, K::Open});
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "        x.efi"}));
  EXPECT_EQ(Row(1), "Files: all   Directories: all   Volume 2: DATA");
}

TEST_F(BrowserTest, TheDotDotRowGoesUpAsBackDoes) {
  StartBrowser();
  Press({K::Open, K::End, K::Up, K::Open, K::Down, K::Open});  // \EFI\BOOT
  ASSERT_EQ(Row(0), "\\EFI\\BOOT");
  EXPECT_EQ(Model.Depth(), 3u);
  // Enter on ".." is Back: the level above, its place kept, and its list
  // the one it had (listed again from the root handle, not through an
  // entry: the handles stay the browser's, which Press checks).
  EFI_FILE_PROTOCOL *Above = Model.Level(1).Entries.List->Context.FileHandle;
  Press({K::Home, K::Open});
  EXPECT_EQ(Model.Depth(), 2u);
  EXPECT_EQ(Row(0), "\\EFI");
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "> <DIR> BOOT", "  <DIR> docs"}));
  EXPECT_EQ(Model.Level(1).Entries.List->Context.FileHandle, Above);
  Press({K::Home, K::Open, K::Home, K::Open});
  EXPECT_EQ(Model.View(), BrowserView::Volumes);
  EXPECT_EQ(ListShown().front().substr(0, 9), "> 1  BOOT");
  // The parent row is no directory to hide.
  Press({K::Open, K::ToggleHide});
  EXPECT_EQ(Row(23), "Select a directory to hide its name.");
}

class BrowserSortTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    Mixed = std::make_unique<testbed::FileSystem>(Firmware, u"MIXED");
    for (const char16_t *Name : {u"zeta.txt", u"Beta", u"alpha.efi", u"README", u"readme", u"Alpha", u"b.efi", u"_x", u"10.txt"}) {
      std::u16string Path = std::u16string(u"\\") + Name;
      if (Name[0] == u'B' || Name[0] == u'A') {
        Mixed->AddDirectory(Path);
      } else {
        Mixed->AddFile(Path);
      }
    }
  }
  void TearDown() override {
    BrowserTest::TearDown();
    Mixed.reset();
  }
  std::vector<testbed::FileSystem *> AllVolumes() override {
    std::vector<testbed::FileSystem *> Out = BrowserTest::AllVolumes();
    if (Mixed) Out.push_back(Mixed.get());
    return Out;
  }
  std::unique_ptr<testbed::FileSystem> Mixed;
};

TEST_F(BrowserSortTest, EntriesAreSortedByNameDirectoriesFirstWhateverTheReadOrder) {
  StartBrowser();
  Press({K::End, K::Open});
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "  <DIR> Alpha", "  <DIR> Beta", "        10.txt", "        _x", "        alpha.efi",
                                "        b.efi", "        README", "        readme", "        zeta.txt"}));
  // Relisting and the filter keep the order.
  Press({K::ToggleSuffix});
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "  <DIR> Alpha", "  <DIR> Beta", "        alpha.efi", "        b.efi"}));
}

TEST_F(BrowserSortTest, AScrambledDirectoryOfHundredsComesOutInOrder) {
  Mixed->AddDirectory(u"\\many");
  for (int I = 0; I < 500; ++I) {
    // 7 and 500 share no factor: every number once, scrambled.
    int Number = (I * 7) % 500;
    char Name[16];
    snprintf(Name, sizeof(Name), "n%03d", Number);
    std::u16string Unicode(Name, Name + 4);
    Mixed->AddFile(u"\\many\\" + Unicode);
  }
  StartBrowser();
  Press({K::End, K::Open, K::Down, K::Down, K::Down, K::Open});  // past Alpha and Beta
  ASSERT_EQ(Row(0), "\\many");
  const EntryRows &Rows = Model.Level(1).Entries;
  ASSERT_EQ(Rows.RowCount, 501u);
  EXPECT_EQ(Rows.Rows[0], nullptr);
  for (UINTN Row = 1; Row < Rows.RowCount; ++Row) {
    char Want[16];
    snprintf(Want, sizeof(Want), "n%03d", static_cast<int>(Row - 1));
    EXPECT_EQ(Narrow(Rows.Rows[Row]->Context.FileName), Want);
  }
}

TEST_F(BrowserTest, RelistingReplacesTheListAndKeepsTheSelectedName) {
  StartBrowser();
  Press({K::Open, K::Down});  // \docs selected
  EFI_FILE_PROTOCOL *Before = Model.Level(0).Entries.List->Context.FileHandle;
  Boot->AddDirectory(u"\\AAA");
  Boot->SetReadOrder(u"\\", {u"AAA", u"EFI", u"docs", u"readme"});
  Press({K::Refresh});
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "  <DIR> AAA", "> <DIR> docs", "  <DIR> EFI", "        readme"}));
  EXPECT_FALSE(Boot->IsOpen(Before));
  // It says so, or a relisting that changed nothing would look like a key
  // that did nothing; the next key puts the place back.
  EXPECT_EQ(Row(23), "Listed \\ again: 4 entries.");
  Press({K::Down});
  EXPECT_EQ(Row(23), "Entry 3 of 4");
  // Relisting the volumes lets the old roots go and opens new ones.
  Press({K::Back, K::Refresh});
  EXPECT_EQ(Model.Volumes().RowCount, 2u);
  EXPECT_EQ(Boot->OpenCount(), 1u);
  EXPECT_EQ(Row(23), "Listed the volumes again: 2 volumes.");
}

TEST_F(BrowserTest, NoListedEntryIsEverPassedBackToTheDriver) {
  StartBrowser();
  // Every listing goes out from the root handle of a volume entry: a key
  // sequence that walks, relists and filters never calls the file system
  // on a closed handle (the testbed would report it) and ExpectOwnedHandlesOnly
  // after each key sees no handle closed under the browser.
  Press({K::Open, K::Down, K::Open, K::Down, K::Open, K::Refresh, K::Back, K::ToggleSuffix, K::Back, K::Down, K::Open, K::Refresh,
         K::Back, K::Back, K::Down, K::Open, K::Back, K::Refresh, K::Up, K::Open, K::End, K::Open, K::Down, K::ToggleHide, K::Home,
         K::Open, K::Home, K::Open, K::Open, K::Back});
  EXPECT_TRUE(Firmware.Violations().empty());
  EXPECT_EQ(Boot->Calls(FileCall::OpenVolume) + Data->Calls(FileCall::OpenVolume), 4u);
}

TEST_F(BrowserTest, ChoosingAFileShowsItsPathAndItsWholeDevicePath) {
  testbed::DevicePathToText PathToText{Firmware};
  StartBrowser(80, 25, PathToText.Protocol());
  Press({K::Open, K::Down, K::Down, K::Open, K::Down, K::Open, K::End, K::Open});
  ASSERT_EQ(Model.View(), BrowserView::File);
  EXPECT_EQ(Narrow(Model.FilePath()), "\\EFI\\BOOT\\BOOTX64.EFI");
  // The volume's own path, then the file's.
  std::u16string Volume = testbed::DevicePathText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Boot->DevicePath().data()));
  EXPECT_EQ(Narrow(Model.FileLocation()), Narrow((Volume + u"/\\EFI\\BOOT\\BOOTX64.EFI").c_str()));
  EXPECT_EQ(Row(0), "File: BOOTX64.EFI");
  EXPECT_EQ(Row(3), "  \\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_EQ(Row(5), "Size:         512 bytes");
  EXPECT_EQ(Row(15), "Device path:");  // below the image's kind and actions
  Press({K::Refresh});  // any key but the actions' goes back
  EXPECT_EQ(Model.View(), BrowserView::Directory);
  EXPECT_EQ(Row(0), "\\EFI\\BOOT");
  EXPECT_EQ(Model.FileLocation(), nullptr);
}

EFI_TIME At(UINT16 Year, UINT8 Month, UINT8 Day, UINT8 Hour, UINT8 Minute, UINT8 Second) {
  EFI_TIME Time{};
  Time.Year = Year;
  Time.Month = Month;
  Time.Day = Day;
  Time.Hour = Hour;
  Time.Minute = Minute;
  Time.Second = Second;
  return Time;
}

TEST_F(BrowserTest, AFilesDetailsComeFromTheFileOpenedThroughItsVolume) {
  testbed::FileNode &Notes = Boot->AddFile(u"\\docs\\notes.txt", EFI_FILE_ARCHIVE | EFI_FILE_READ_ONLY, std::string(1234567, 'x'));
  Notes.ModificationTime = At(2024, 5, 1, 12, 30, 5);
  Notes.CreateTime = At(2023, 12, 24, 8, 0, 0);
  Notes.LastAccessTime = At(2024, 6, 2, 0, 0, 0);  // FAT keeps the date alone
  StartBrowser();
  Press({K::Open, K::Down, K::Open, K::End});  // \docs\notes.txt
  uint64_t Opens = Boot->Calls(FileCall::Open);
  uint64_t Closes = Boot->Calls(FileCall::Close);
  Press({K::Open});
  ASSERT_EQ(Model.View(), BrowserView::File);
  // One open of the file and one close: nothing else is left open (Press
  // checks the handles the browser holds).
  EXPECT_EQ(Boot->Calls(FileCall::Open) - Opens, 1u);
  EXPECT_EQ(Boot->Calls(FileCall::Close) - Closes, 1u);
  EXPECT_EQ(Row(5), "Size:         1,234,567 bytes");
  EXPECT_EQ(Row(6), "Modified:     2024-05-01 12:30:05");
  EXPECT_EQ(Row(7), "Created:      2023-12-24 08:00:00");
  EXPECT_EQ(Row(8), "Last access:  2024-06-02");
  EXPECT_EQ(Row(9), "Attributes:   read-only, archive");
  // A file whose times were never set, and with no attribute.
  Press({K::Back, K::Up});  // a.txt
  Boot->Find(u"\\docs\\a.txt")->Attribute = 0;
  Press({K::Open});
  EXPECT_EQ(Row(5), "Size:         0 bytes");
  EXPECT_EQ(Row(6), "Modified:     -");
  EXPECT_EQ(Row(9), "Attributes:   none");
}

TEST_F(BrowserTest, AFileThatDoesNotAnswerStillShowsWhereItIs) {
  StartBrowser();
  Press({K::Open, K::End});  // readme
  Boot->FailCall(FileCall::GetInfo, EFI_DEVICE_ERROR);
  Press({K::Open});
  ASSERT_EQ(Model.View(), BrowserView::File);
  EXPECT_EQ(Row(5), "Details:      not read: the device failed (EFI_DEVICE_ERROR)");
  EXPECT_EQ(Row(7), "Device path:");
  Press({K::Back});
  Boot->FailCall(FileCall::Open, EFI_NOT_FOUND);
  Press({K::Open});
  EXPECT_EQ(Row(5), "Details:      not read: not found (EFI_NOT_FOUND)");
}

TEST_F(BrowserTest, WithoutPathToTextTheDevicePathIsShownInHex) {
  StartBrowser();
  Press({K::Down, K::Open, K::End, K::Open});  // DATA, x.efi
  ASSERT_EQ(Model.View(), BrowserView::File);
  const std::vector<UINT8> &Volume = Data->DevicePath();
  std::string Expected;
  char Byte[4];
  for (size_t I = 0; I + 4 < Volume.size(); ++I) {
    snprintf(Byte, sizeof(Byte), "%02X ", Volume[I]);
    Expected += Byte;
  }
  // File path node of \x.efi: 4 + 2 * 7 bytes, then the end node.
  Expected += "04 04 12 00 5C 00 78 00 2E 00 65 00 66 00 69 00 00 00 7F FF 04 00";
  EXPECT_EQ(Narrow(Model.FileLocation()), Expected);
}

TEST_F(BrowserTest, FailedListingSaysSoAndGoesBackToTheVolumeEntry) {
  StartBrowser();
  Press({K::Open, K::Down, K::Down});
  Boot->FailCall(FileCall::Open, EFI_DEVICE_ERROR);
  Press({K::Open});  // \EFI
  EXPECT_EQ(Model.View(), BrowserView::Volumes);
  EXPECT_EQ(Model.Depth(), 0u);
  EXPECT_EQ(Row(23), "Cannot list \\EFI: the device failed (EFI_DEVICE_ERROR)");
  EXPECT_EQ(ListShown().front(), "> 1  BOOT         other     -                                           -");
  // The next key clears the message; the volume lists again.
  Press({K::Open});
  EXPECT_EQ(Row(0), "\\");
}

TEST_F(BrowserTest, EmptyDirectoryShowsSoAndOpensNothing) {
  Boot->AddDirectory(u"\\empty");
  StartBrowser();
  Press({K::Open, K::End, K::Up, K::Open});
  EXPECT_EQ(Row(0), "\\empty");
  EXPECT_EQ(Row(2), "  Empty directory");
  EXPECT_EQ(ListShown(), Shown{"> <DIR> .."});
  Press({K::Down, K::End, K::Home, K::PageDown, K::PageUp});
  EXPECT_EQ(Model.Depth(), 2u);
  EXPECT_EQ(Row(23), "..: up one directory");
  Press({K::Open});  // ".."
  EXPECT_EQ(Row(0), "\\");
}

TEST_F(BrowserTest, QuitLeavesAndStopClosesEverything) {
  StartBrowser();
  Press({K::Open, K::Open});
  EXPECT_EQ(Model.HandleKey(K::Quit), BrowserAction::Leave);
  Model.Stop();
  EXPECT_EQ(Boot->OpenCount(), 0u);
  EXPECT_EQ(Data->OpenCount(), 0u);
  Model.Stop();  // twice is harmless
}

class BrowserWithoutVolumesTest : public BrowserTest {
 protected:
  void SetUp() override { StartDriver(); }
};

TEST_F(BrowserWithoutVolumesTest, EmptyVolumeListShowsSoAndKeysDoNothing) {
  StartBrowser();
  EXPECT_EQ(Row(0), "FileBrowser - volumes (0)");
  EXPECT_EQ(ListShown(), Shown{"  (no volumes)"});
  Press({K::Down, K::Open, K::Back, K::End, K::PageUp, K::ToggleSuffix, K::ToggleHide, K::Refresh});
  EXPECT_EQ(Model.View(), BrowserView::Volumes);
  EXPECT_EQ(Row(23), "Listed the volumes again: 0 volumes.");
}

}  // namespace
