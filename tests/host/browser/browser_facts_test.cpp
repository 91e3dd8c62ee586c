// What a directory's rows show besides names: each file's size and its
// modification date, read from the file only when its row is on the screen
// and kept with the list.
#include "browser_test_fixture.h"

namespace {

using testbed::FileCall;
using K = BrowserKey;

EFI_TIME Time(UINT16 Year, UINT8 Month, UINT8 Day, UINT8 Hour, UINT8 Minute, UINT8 Second) {
  EFI_TIME Out{};
  Out.Year = Year;
  Out.Month = Month;
  Out.Day = Day;
  Out.Hour = Hour;
  Out.Minute = Minute;
  Out.Second = Second;
  return Out;
}

class BrowserFactsTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // \big: a directory, then f00..f59, whose sizes are 0, 1,001, 2,002, ...
    Boot->AddDirectory(u"\\big");
    Boot->AddDirectory(u"\\big\\sub").ModificationTime = Time(2023, 1, 2, 0, 0, 0);
    for (int I = 0; I < 60; ++I) {
      std::u16string Name = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + I / 10)) + std::u16string(1, static_cast<char16_t>(u'0' + I % 10));
      testbed::FileNode &File = Boot->AddFile(u"\\big\\" + Name);
      File.LoadSize = 1001u * static_cast<UINT64>(I);
      File.Load = [](testbed::FileNode &) {};
      File.ModificationTime = Time(2024, 5, 1, 12, 30, static_cast<UINT8>(I % 60));
    }
    testbed::FileNode &Huge = Boot->AddFile(u"\\big\\zz.img");
    Huge.LoadSize = 4294967295u;
    Huge.Load = [](testbed::FileNode &) {};
  }

  // Into BOOT and \big (.., big, docs, EFI, readme at the root).
  void OpenBig(UINTN Columns = 80, UINTN Rows = 25) {
    StartBrowser(Columns, Rows);
    Press({K::Open, K::Down, K::Open});
    ASSERT_EQ(Row(0), "\\big");
  }

  // A file's row at 80 columns: the name in 36 columns, the size right in
  // 13, then the date.
  static std::string FileRow(const std::string &Name, const std::string &Size, const std::string &Date) {
    std::string Out = "        " + Name + std::string(36 - Name.size(), ' ') + " " + std::string(13 - Size.size(), ' ') + Size;
    if (!Date.empty()) Out += "  " + Date;
    Out.erase(Out.find_last_not_of(' ') + 1);
    return Out;
  }
};

TEST_F(BrowserFactsTest, RowsShowTheSizeInGroupsOfThreeAndTheModificationDate) {
  OpenBig();
  // Before the facts are read the rows show names only.
  EXPECT_EQ(Row(5), "        f00");
  ASSERT_TRUE(Model.ReadShownFacts());
  EXPECT_EQ(Row(4), "  <DIR> sub" + std::string(36 - 3 + 1 + 13, ' ') + "  2023-01-02");
  EXPECT_EQ(Row(5), FileRow("f00", "0", "2024-05-01 12:30:00"));
  EXPECT_EQ(Row(6), FileRow("f01", "1,001", "2024-05-01 12:30:01"));
  EXPECT_EQ(Row(22), FileRow("f17", "17,017", "2024-05-01 12:30:17"));
  Press({K::End});
  ASSERT_TRUE(Model.ReadShownFacts());
  EXPECT_EQ(Row(22), "> " + FileRow("zz.img", "4,294,967,295", "-").substr(2));
  EXPECT_EQ(Row(21), FileRow("f59", "59,059", "2024-05-01 12:30:59"));
}

TEST_F(BrowserFactsTest, ANarrowScreenLeavesTheDateOutAndAFileThatCannotBeReadShowsSo) {
  OpenBig(60, 25);
  Boot->FailCall(FileCall::GetInfo, EFI_DEVICE_ERROR, 1);  // the second file read: f00
  ASSERT_TRUE(Model.ReadShownFacts());
  // 59 columns: the name gets 59 - 22.
  EXPECT_EQ(Row(5), "        f00" + std::string(37 - 3 + 1 + 12, ' ') + "?");
  EXPECT_EQ(Row(6), "        f01" + std::string(37 - 3 + 1 + 8, ' ') + "1,001");
}

TEST_F(BrowserFactsTest, OnlyTheRowsOnTheScreenAreReadAndWhatWasReadIsKept) {
  StartBrowser();
  Press({K::Open, K::Down});
  uint64_t Before = Boot->Calls(FileCall::Open);
  Press({K::Open});
  Model.Draw(*Frame);
  // Opening and drawing opened the directory, and no file in it.
  EXPECT_EQ(Boot->Calls(FileCall::Open) - Before, 1u);
  struct Step {
    BrowserKey Key;
    uint64_t Reads;  // files asked after the key
  } Steps[] = {
      {K::None, 19},     // 20 list rows, the ".." row among them
      {K::None, 0},      // kept
      {K::PageDown, 1},  // rows 1..20 (selection on 20): 1..19 were read
      {K::PageUp, 0},
      {K::End, 20},
      {K::Home, 0},
  };
  for (const Step &S : Steps) {
    Press({S.Key});
    uint64_t From = Boot->Calls(FileCall::GetInfo);
    uint64_t ContentsFrom = Boot->Calls(FileCall::Read);
    EXPECT_EQ(Model.ReadShownFacts(), S.Reads > 0);
    EXPECT_EQ(Boot->Calls(FileCall::GetInfo) - From, S.Reads);
    // The information alone: no file's contents (its headers) are read.
    EXPECT_EQ(Boot->Calls(FileCall::Read) - ContentsFrom, 0u);
  }
  // A relisting reads them anew: the files may have changed.
  Press({K::Refresh});
  uint64_t From = Boot->Calls(FileCall::GetInfo);
  EXPECT_TRUE(Model.ReadShownFacts());
  EXPECT_EQ(Boot->Calls(FileCall::GetInfo) - From, 19u);
}

TEST_F(BrowserFactsTest, NothingIsReadOutsideADirectory) {
  StartBrowser();
  EXPECT_FALSE(Model.ReadShownFacts());  // the volumes
  Press({K::Open, K::Down, K::Open, K::Down, K::Down, K::Open});
  ASSERT_EQ(Model.View(), BrowserView::File);
  EXPECT_FALSE(Model.ReadShownFacts());
  Press({K::Back, K::Help});
  EXPECT_FALSE(Model.ReadShownFacts());
}

}  // namespace
