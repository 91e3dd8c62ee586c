// Finding rows by name (type to jump, the search line), the help screen and
// the keys that repaint, key by key on the model.
#include "browser_test_fixture.h"

namespace {

using K = BrowserKey;

// BOOT's \jump, as the list shows it: the ".." row, then the files by name
// with A-Z taken as a-z.
constexpr const char *kJumpRows[] = {"..", "Alpha", "alps.txt", "b2", "beta", "Bravo", "delta", "rain"};

class BrowserFindTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    Boot->AddDirectory(u"\\jump");
    for (const char16_t *Name : {u"rain", u"Bravo", u"delta", u"beta", u"alps.txt", u"b2", u"Alpha"}) Boot->AddFile(u"\\jump\\" + std::u16string(Name));
    StartBrowser();
    // Into BOOT, down to \jump (.., docs, EFI, jump) and into it.
    Press({K::Open, K::End, K::Up, K::Open});
    EXPECT_EQ(Row(0), "\\jump");
  }

  BrowserAction Input(UINT16 Scan, CHAR16 Unit = 0) {
    BrowserAction Action = Model.HandleInput(EFI_INPUT_KEY{Scan, Unit});
    ExpectOwnedHandlesOnly();
    return Action;
  }
  void Type(std::u16string_view Units) {
    for (char16_t Unit : Units) EXPECT_EQ(Input(SCAN_NULL, Unit), BrowserAction::Stay) << static_cast<char>(Unit);
  }
  std::string Selected() { return kJumpRows[Model.Level(1).Entries.Selected]; }
  std::string Status() { return Row(23); }
};

TEST_F(BrowserFindTest, TypedUnitsGoToTheNextNameThatStartsWithThemInAnyCase) {
  struct Case {
    const char16_t *Typed;  // from the ".." row, the typed name forgotten first
    const char *Selected;
    const char *Status;
  } Cases[] = {
      {u"a", "Alpha", "Go to: a"},
      {u"AL", "Alpha", "Go to: AL"},
      {u"alps", "alps.txt", "Go to: alps"},    // the name goes on from the selection itself
      {u"b", "b2", "Go to: b"},
      {u"bE", "beta", "Go to: bE"},
      {u"bb", "beta", "Go to: b"},             // one unit again: the next row it starts
      {u"bbb", "Bravo", "Go to: b"},
      {u"bbbb", "b2", "Go to: b"},             // round the end of the list
      {u"br", "Bravo", "Go to: br"},           // r goes on a name begun
      {u"d9", "delta", "Go to: d9   (no name starts so)"},
      {u"x", "..", "Go to: x   (no name starts so)"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(Narrow(reinterpret_cast<const CHAR16 *>(C.Typed)));
    Model.ForgetTypedName();
    Press({K::Home});
    Type(C.Typed);
    EXPECT_EQ(Selected(), C.Selected);
    EXPECT_EQ(Status(), C.Status);
    EXPECT_TRUE(Model.TypingName());
  }
  // Forgotten, the next unit looks from the row after the selection.
  Model.ForgetTypedName();
  Press({K::Home});
  Type(u"b");
  Model.ForgetTypedName();
  EXPECT_EQ(Status(), "Entry 3 of 7");
  Type(u"b");
  EXPECT_EQ(Selected(), "beta");
}

TEST_F(BrowserFindTest, KeysOfTheirOwnStartNoNameAndEndOne) {
  Press({K::Home});
  // r, j, k, f, h and q keep their keys when no name is being typed.
  EXPECT_EQ(Input(SCAN_NULL, u'j'), BrowserAction::Stay);
  EXPECT_EQ(Selected(), "Alpha");
  EXPECT_EQ(Input(SCAN_NULL, u'r'), BrowserAction::Repaint);
  EXPECT_EQ(Status(), "Listed \\jump again: 7 entries.");
  EXPECT_EQ(Selected(), "Alpha");
  EXPECT_EQ(Input(SCAN_NULL, u'q'), BrowserAction::Leave);
  // Enter ends the typed name and opens what it found.
  Press({K::Home});
  Type(u"de");
  EXPECT_EQ(Input(SCAN_NULL, CHAR_CARRIAGE_RETURN), BrowserAction::Stay);
  EXPECT_FALSE(Model.TypingName());
  EXPECT_EQ(Model.View(), BrowserView::File);
  EXPECT_EQ(Narrow(Model.FilePath()), "\\jump\\delta");
  Press({K::Back});
  // The volumes are found by label.
  Press({K::Back, K::Back});
  ASSERT_EQ(Model.View(), BrowserView::Volumes);
  Type(u"da");
  EXPECT_EQ(Model.Volumes().Selected, 1u);
}

TEST_F(BrowserFindTest, TheSearchLineMovesToNamesHoldingItsText) {
  Press({K::Home});
  EXPECT_EQ(Input(SCAN_NULL, u'/'), BrowserAction::Stay);
  EXPECT_TRUE(Model.Searching());
  EXPECT_EQ(Status(), "Search:");
  struct Step {
    UINT16 Scan;
    CHAR16 Unit;
    const char *Selected;
    const char *Status;
  } Steps[] = {
      {SCAN_NULL, u'T', "alps.txt", "Search: T"},  // anywhere in the name, any case
      {SCAN_NULL, u'A', "beta", "Search: TA"},
      {SCAN_DOWN, 0, "delta", "Search: TA"},
      {SCAN_DOWN, 0, "beta", "Search: TA"},        // round the end
      {SCAN_UP, 0, "delta", "Search: TA"},
      {SCAN_NULL, u'x', "delta", "Search: TAx   (no name holds it)"},
      {SCAN_NULL, CHAR_BACKSPACE, "beta", "Search: TA"},  // from where the search began again
      {SCAN_NULL, u'q', "beta", "Search: TAq   (no name holds it)"},  // q is text here
      {SCAN_DELETE, 0, "beta", "Search: TA"},
  };
  for (const Step &S : Steps) {
    EXPECT_EQ(Input(S.Scan, S.Unit), BrowserAction::Stay);
    EXPECT_EQ(Selected(), S.Selected) << S.Status;
    EXPECT_EQ(Status(), S.Status);
  }
  // Esc: back where it began, the line closed.
  EXPECT_EQ(Input(SCAN_ESC), BrowserAction::Stay);
  EXPECT_FALSE(Model.Searching());
  EXPECT_EQ(Selected(), "..");
  EXPECT_EQ(Model.Depth(), 2u);
  // Enter keeps the match and opens nothing.
  Type(u"/rain");
  EXPECT_EQ(Input(SCAN_NULL, CHAR_CARRIAGE_RETURN), BrowserAction::Stay);
  EXPECT_FALSE(Model.Searching());
  EXPECT_EQ(Selected(), "rain");
  EXPECT_EQ(Model.View(), BrowserView::Directory);
  // Another key closes the line and acts.
  Type(u"/b2");
  EXPECT_EQ(Input(SCAN_PAGE_UP), BrowserAction::Stay);
  EXPECT_FALSE(Model.Searching());
  EXPECT_EQ(Selected(), "..");
}

TEST_F(BrowserFindTest, HelpListsEveryKeyAndAnyKeyLeavesItWithoutActing) {
  EXPECT_EQ(Input(SCAN_NULL, u'?'), BrowserAction::Stay);
  EXPECT_TRUE(Model.HelpShown());
  std::string Help;
  Model.Draw(*Frame);
  for (UINTN R = 0; R < Frame->Rows; ++R) Help += Narrow(Frame->Text[R]) + "\n";
  EXPECT_EQ(Row(0), "FileBrowser - keys");
  for (const char *Key : {"Up, Down, k, j", "PgUp, PgDn", "Home, End", "Enter, Right", "Bksp, Del, Esc, Left", "letters, digits", "/ ",
                          "R, F5", "Ctrl-L", "F ", "H ", "?, F1", "Q "}) {
    EXPECT_NE(Help.find(std::string("  ") + Key), std::string::npos) << Key;
  }
  // Q leaves the help, not the browser; the list is as it was.
  EXPECT_EQ(Input(SCAN_NULL, u'q'), BrowserAction::Stay);
  EXPECT_FALSE(Model.HelpShown());
  EXPECT_EQ(Row(0), "\\jump");
  EXPECT_EQ(Input(SCAN_F1), BrowserAction::Stay);
  EXPECT_TRUE(Model.HelpShown());
  EXPECT_EQ(Input(SCAN_DOWN), BrowserAction::Stay);
  EXPECT_EQ(Selected(), "..");
  // Every help line fits an 80-column screen, uncut.
  Model.Stop();
  StartBrowser(80, 25);
  Press({K::Help});
  Model.Draw(*Frame);
  for (UINTN R = 0; R < Frame->Rows; ++R) {
    std::string Text = Narrow(Frame->Text[R]);
    Text.erase(Text.find_last_not_of(' ') + 1);
    EXPECT_LT(Text.size(), 79u) << "may be cut: " << Text;
  }
}

TEST_F(BrowserFindTest, CtrlLAndRelistRepaintAndCtrlLKeepsTheMessage) {
  Press({K::Refresh});
  EXPECT_EQ(Status(), "Listed \\jump again: 7 entries.");
  EXPECT_EQ(Input(SCAN_NULL, 0x0C), BrowserAction::Repaint);
  EXPECT_EQ(Status(), "Listed \\jump again: 7 entries.");
  EXPECT_EQ(Input(SCAN_F1 + 4), BrowserAction::Repaint);  // F5
  Press({K::Down});
  ASSERT_EQ(Model.HandleKey(K::Open), BrowserAction::Stay);
  ASSERT_EQ(Model.View(), BrowserView::File);
  // On a file's screen too, and it stays there.
  EXPECT_EQ(Input(SCAN_NULL, 0x0C), BrowserAction::Repaint);
  EXPECT_EQ(Model.View(), BrowserView::File);
}

TEST_F(BrowserFindTest, AResizeKeepsEverySelectionOnTheScreen) {
  Boot->AddDirectory(u"\\jump\\many");
  for (int I = 0; I < 50; ++I) Boot->AddFile(u"\\jump\\many\\f" + std::u16string(1, static_cast<char16_t>(u'a' + I / 10)) + std::u16string(1, static_cast<char16_t>(u'0' + I % 10)));
  Press({K::Refresh, K::Down, K::Open, K::End});  // \jump\many: the directory first
  ASSERT_EQ(Row(0), "\\jump\\many");
  EXPECT_EQ(Model.Level(2).Entries.Top, 51u - 20u);
  Model.Resize(80, 50);
  // Taller: the list fills the screen from the top again.
  EXPECT_EQ(Model.Level(2).Entries.Top, 6u);
  EXPECT_EQ(Row(48), "Entry 50 of 50");
  Model.Resize(80, 10);
  EXPECT_EQ(Model.Level(2).Entries.Top, 46u);
  EXPECT_EQ(Row(8), "Entry 50 of 50");
  Press({K::Back});
  // The level above, scrolled at the old size, is on the screen too.
  const EntryRows &Above = Model.Level(1).Entries;
  EXPECT_GE(Above.Selected, Above.Top);
  EXPECT_LT(Above.Selected, Above.Top + 5);
}

}  // namespace
