// The filter keys, scrolling, texts the protocol may leave NULL, names and
// paths wider than the screen, and the shape of every frame.
#include "browser_test_fixture.h"

namespace {

using testbed::FileCall;
using Shown = std::vector<std::string>;
using K = BrowserKey;

TEST_F(BrowserTest, SuffixFilterKeyTogglesAndShowsItsState) {
  Boot->AddFile(u"\\BOOT.EFI");
  Boot->AddFile(u"\\notes.efj");
  StartBrowser();
  Press({K::Open});
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "  <DIR> docs", "  <DIR> EFI", "        BOOT.EFI", "        notes.efj", "        readme"}));
  Press({K::ToggleSuffix});
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "  <DIR> docs", "  <DIR> EFI", "        BOOT.EFI"}));
  EXPECT_EQ(Row(1), "Files: .efi only   Directories: all   Volume 1: BOOT");
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT | BROWSE_OPTION_FILE_SUFFIX);
  Press({K::ToggleSuffix});
  EXPECT_EQ(ListShown().size(), 6u);
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT);
  EXPECT_FALSE(Model.SuffixFilterOn());
}

TEST_F(BrowserTest, AFilterThatHidesEverythingSaysSoWhereAnEmptyDirectorySaysEmpty) {
  Boot->AddDirectory(u"\\notes");
  Boot->AddFile(u"\\notes\\a.txt");
  Boot->AddFile(u"\\notes\\b.txt");
  Boot->AddDirectory(u"\\empty");
  StartBrowser();
  Press({K::Open, K::ToggleSuffix, K::Down, K::Down, K::Down, K::Down, K::Open});
  ASSERT_EQ(Row(0), "\\notes");
  EXPECT_EQ(Row(2), "  Nothing shown: the filters hide 2 entries");
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> .."}));
  // Counting them left the filter as it was, and no handle behind.
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT | BROWSE_OPTION_FILE_SUFFIX);
  EXPECT_EQ(Row(1), "Files: .efi only   Directories: all   Volume 1: BOOT");
  // The filter off: the entries are back.
  Press({K::ToggleSuffix});
  EXPECT_EQ(Row(2), "  Entries: 2");
  // An empty directory is empty, filter or not.
  Press({K::ToggleSuffix, K::Back, K::Up, K::Open});
  ASSERT_EQ(Row(0), "\\empty");
  EXPECT_EQ(Row(2), "  Empty directory");
}

TEST_F(BrowserTest, HideKeyHidesTheSelectedDirectoryNameOnEveryLevel) {
  StartBrowser();
  Press({K::Open, K::Down, K::Down, K::Open, K::Down, K::Down});  // \EFI, docs selected
  Press({K::ToggleHide});
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "> <DIR> BOOT"}));
  EXPECT_EQ(Narrow(Model.HiddenName()), "docs");
  EXPECT_EQ(Row(1), "Files: all   Directories: all but docs   Volume 1: BOOT");
  // The level above was listed before the filter: walking back relists it.
  Press({K::Back});
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "> <DIR> EFI", "        readme"}));
  // Both filters at once; turning one off keeps the other.
  Press({K::ToggleSuffix, K::ToggleHide});
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT | BROWSE_OPTION_FILE_SUFFIX);
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "  <DIR> docs", "> <DIR> EFI"}));
}

TEST_F(BrowserTest, AnotherHiddenNameUnderTheSameBitRelistsTheLevelsAbove) {
  Boot->AddDirectory(u"\\EFI\\tools");
  Boot->AddDirectory(u"\\EFI\\BOOT\\docs");
  StartBrowser();
  Press({K::Open, K::Down, K::Down, K::Open, K::End, K::ToggleHide});  // \EFI without tools
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "  <DIR> BOOT", "> <DIR> docs"}));
  // In \EFI\BOOT: stop hiding, then hide docs: the bits are 0xA0 again,
  // the name is another.
  Press({K::Home, K::Down, K::Open, K::ToggleHide, K::Home, K::Down, K::ToggleHide});
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", ">       BOOTX64.EFI"}));
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT | BROWSE_OPTION_DIRECTORY_NAME);
  Press({K::Back});
  EXPECT_EQ(ListShown(), (Shown{"  <DIR> ..", "> <DIR> BOOT", "  <DIR> tools"}));
}

TEST_F(BrowserTest, HideKeyNeedsADirectoryAndANameTheDriverTakes) {
  std::u16string Long(48, u'L');
  Boot->AddDirectory(u"\\" + Long);
  StartBrowser();
  Press({K::ToggleHide});
  EXPECT_EQ(Row(23), "Select a directory to hide its name.");
  Press({K::Open, K::End});  // readme
  Press({K::ToggleHide});
  EXPECT_EQ(Row(23), "Select a directory to hide its name.");
  Press({K::Up});  // the 48-unit name
  Press({K::ToggleHide});
  EXPECT_EQ(Row(23), "That name is too long to hide (47 units at most).");
  EXPECT_EQ(Model.HiddenName(), nullptr);
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT);
}

class BrowserScrollTest : public BrowserTest {
 protected:
  // Sorted by name, they stay in number order.
  static std::string Name(int Number) {
    char Text[8];
    snprintf(Text, sizeof(Text), "f%04d", Number);
    return Text;
  }

  void SetUp() override {
    BrowserTest::SetUp();
    Boot->AddDirectory(u"\\many");
    for (int I = 0; I < 3000; ++I) {
      std::string Digits = Name(I);
      Boot->AddFile(u"\\many\\" + std::u16string(Digits.begin(), Digits.end()));
    }
  }
};

TEST_F(BrowserScrollTest, ThousandsOfEntriesScrollByRowAndPage) {
  StartBrowser();
  Press({K::Open, K::Down, K::Down, K::Down, K::Open});
  ASSERT_EQ(Row(0), "\\many");
  EXPECT_EQ(Row(2), "  Entries: 3000");
  // 20 list rows on 25 lines: the ".." row and the first 19 files.
  Shown First = ListShown();
  ASSERT_EQ(First.size(), 20u);
  EXPECT_EQ(First.front(), "> <DIR> ..");
  EXPECT_EQ(First.back(), "        f0018");
  struct Step {
    BrowserKey Key;
    UINTN Selected;
    UINTN Top;
  } Steps[] = {
      {K::Up, 0, 0},         {K::PageDown, 20, 1},  {K::PageDown, 40, 21}, {K::Down, 41, 22}, {K::PageUp, 21, 21},
      {K::Up, 20, 20},       {K::End, 3000, 2981},  {K::Down, 3000, 2981}, {K::PageUp, 2980, 2980},
      {K::Home, 0, 0},       {K::PageUp, 0, 0},
  };
  for (const Step &S : Steps) {
    Press({S.Key});
    const EntryRows &Rows = Model.Level(1).Entries;
    EXPECT_EQ(Rows.Selected, S.Selected);
    EXPECT_EQ(Rows.Top, S.Top);
    // The selected row is on the screen, marked and highlighted.
    Model.Draw(*Frame);
    UINTN ScreenRow = 3 + S.Selected - S.Top;
    EXPECT_EQ(Frame->Highlight, ScreenRow);
    EXPECT_EQ(Row(ScreenRow), S.Selected == 0 ? "> <DIR> .." : ">       " + Name(static_cast<int>(S.Selected) - 1));
    // Where the selection is, and how much of the list is off the screen
    // above and below, at the end of the rows around the list.
    // The status row counts entries, as the heading does: not the ".." row.
    std::string Status = S.Selected == 0 ? "..: up one directory" : "Entry " + std::to_string(S.Selected) + " of 3000";
    UINTN Below = 3001 - S.Top - 20;
    if (Below > 0) {
      std::string Mark = "v " + std::to_string(Below) + " more below";
      Status += std::string(79 - Status.size() - Mark.size(), ' ') + Mark;
    }
    EXPECT_EQ(Row(23), Status);
    std::string Heading = "  Entries: 3000";
    if (S.Top > 0) {
      std::string Mark = "^ " + std::to_string(S.Top) + " more above";
      Heading += std::string(79 - Heading.size() - Mark.size(), ' ') + Mark;
    }
    EXPECT_EQ(Row(2), Heading);
  }
}

TEST_F(BrowserTest, NullTextsAndAMissingRootShowStandIns) {
  testbed::FileSystem NoRoot{Firmware, u"GONE"};
  NoRoot.FailCall(FileCall::OpenVolume, EFI_NO_MEDIA);
  StartBrowser();
  Shown Volumes = ListShown();
  ASSERT_EQ(Volumes.size(), 3u);
  // No root: no label either (the label is read through the root).
  EXPECT_EQ(Volumes[2], "  3  -            other     -                                           -");
  Press({K::End, K::Open});
  EXPECT_EQ(Model.View(), BrowserView::Volumes);
  EXPECT_EQ(Row(23), "This volume's root directory did not open.");
}

TEST_F(BrowserTest, EntriesWithoutFileNameFallBackToThePath) {
  StartBrowser();
  Press({K::Open});
  // As after a failed name copy in the driver.
  BROWSE_ENTRY *Entry = Model.Level(0).Entries.Rows[1];
  BS()->FreePool(Entry->Context.FileName);
  Entry->Context.FileName = nullptr;
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "  <DIR> docs", "  <DIR> EFI", "        readme"}));
  Press({K::Down, K::Open});
  EXPECT_EQ(Row(0), "\\docs");
  // Neither name nor path: a stand-in, and nothing to list or show.
  Press({K::Back});
  BROWSE_ENTRY *Bare = Model.Level(0).Entries.Rows[2];
  BS()->FreePool(Bare->Context.FileName);
  BS()->FreePool(Bare->Context.Path);
  Bare->Context.FileName = nullptr;
  Bare->Context.Path = nullptr;
  EXPECT_EQ(Row(5), "  <DIR> -");
  Press({K::Down, K::Open});
  EXPECT_EQ(Row(23), "This directory has no path to list.");
  EXPECT_EQ(Model.Depth(), 1u);
}

TEST_F(BrowserTest, NamesAndPathsWiderThanTheScreenAreCut) {
  std::u16string Name(255, u'n');
  std::u16string Deep = u"\\" + Name + u"\\" + std::u16string(255, u'm');
  Boot->AddDirectory(u"\\" + Name);
  Boot->AddDirectory(Deep);
  Boot->AddFile(Deep + u"\\end");
  StartBrowser();
  Press({K::Open, K::End, K::Up});
  std::string Text = Row(3 + 3);
  // The name column leaves room for the size and the date.
  EXPECT_EQ(Text, "> <DIR> " + std::string(33, 'n') + "...");
  Press({K::Open, K::Down, K::Open});
  // The title keeps the end of the path, where the directory's own name is.
  EXPECT_EQ(Row(0), "..." + std::string(76, 'm'));
  EXPECT_EQ(ListShown(), (Shown{"> <DIR> ..", "        end"}));
}

TEST_F(BrowserTest, EveryRowFillsTheWidthButTheLastColumnAtAnySize) {
  struct Size {
    UINTN Columns, Rows;
  } Sizes[] = {{80, 25}, {100, 31}, {40, 10}, {240, 100}, {300, 200}};
  for (const Size &S : Sizes) {
    SCOPED_TRACE(std::to_string(S.Columns) + "x" + std::to_string(S.Rows));
    StartBrowser(S.Columns, S.Rows);
    for (BrowserKey Key : {K::None, K::Open, K::Open, K::Open, K::Open}) {
      Press({Key});
      Model.Draw(*Frame);
      UINTN Columns = S.Columns < kMaxScreenColumns ? S.Columns : kMaxScreenColumns;
      UINTN Rows = S.Rows < kMaxScreenRows ? S.Rows : kMaxScreenRows;
      ASSERT_EQ(Frame->Rows, Rows);
      for (UINTN R = 0; R < Rows; ++R) {
        EXPECT_EQ(std::char_traits<char16_t>::length(Frame->Text[R]), Columns - 1) << "row " << R;
      }
      EXPECT_NE(Narrow(Frame->Text[Rows - 1]).find("Q"), std::string::npos);
    }
    Model.Stop();
  }
}

TEST(BrowserKeys, ConsoleKeysMapToBrowserKeys) {
  struct Case {
    UINT16 Scan;
    CHAR16 Char;
    BrowserKey Key;
  } Cases[] = {
      {0x01, 0, K::Up},       {0x02, 0, K::Down},     {0x03, 0, K::Open},         {0x04, 0, K::Back},
      {0x05, 0, K::Home},     {0x06, 0, K::End},      {0x09, 0, K::PageUp},       {0x0A, 0, K::PageDown},
      {0x0F, 0, K::Refresh},  {0x17, 0, K::Back},     {0, 0x0D, K::Open},         {0, 0x08, K::Back},
      {0, u'r', K::Refresh},  {0, u'F', K::ToggleSuffix}, {0, u'h', K::ToggleHide}, {0, u'q', K::Quit},
      {0, u'j', K::Down},     {0, u'k', K::Up},       {0, u'x', K::None},         {0x0B, u'q', K::Help},
      {0, u'?', K::Help},     {0x0B, 0, K::Help},     {0, u'/', K::Search},       {0, 0x0C, K::Repaint},
      // Delete is what a terminal's Backspace arrives as; the other keys
      // without a use do nothing, F2 to F12 and Insert among them.
      {0x08, 0, K::Back},     {0x07, 0, K::None},     {0x0C, 0, K::None},         {0x16, 0, K::None},
      {0x15, 0, K::None},     {0, 0x1B, K::None},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(KeyFromInput(C.Scan, C.Char), C.Key) << "scan " << C.Scan << " char " << static_cast<int>(C.Char);
  }
}

}  // namespace
