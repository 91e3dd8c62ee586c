// A whole session on the testbed's console: the load options, the scripted
// walk, the key loop, and rows redrawn only where the frame changed.
#include <regex>

#include "browser_session_fixture.h"
#include "screen_console.h"
#include "testbed/console.h"

namespace {

using testbed::ConsoleCall;

TEST(BrowserOptions, LoadOptionsChooseTheModeAndDepth) {
  struct Case {
    const char16_t *Text;
    bool Script;
    UINTN Depth;
  } Cases[] = {
      {u"", false, 3},
      {u"script", true, 3},
      {u"FileBrowser.efi script depth=5", true, 5},
      {u"  depth=1   script  ", true, 1},
      {u"depth=2", false, 2},
      {u"script depth=", true, 3},
      {u"script depth=x1", true, 3},
      {u"script depth=0", true, 0},
      {u"scripted", false, 3},
      {u"script depth=99999999999999999999999", true, 3},
  };
  EXPECT_TRUE(ParseBrowserOptions(u"keepmode", 18).KeepMode);
  struct SizeCase {
    const char16_t *Text;
    UINTN Columns, Rows;
  } Sizes[] = {
      {u"size=100x30", 100, 30}, {u"script size=80x24 depth=2", 80, 24}, {u"size=9999x9999", 9999, 9999},
      {u"size=100", 0, 0},       {u"size=x30", 0, 0},                     {u"size=100x", 0, 0},
      {u"size=0x30", 0, 0},      {u"size=10000x30", 0, 0},                {u"size=100X30", 0, 0},
      {u"size=1x2x3", 0, 0},
  };
  for (const SizeCase &C : Sizes) {
    std::u16string Text = C.Text;
    BrowserLaunch Launch = ParseBrowserOptions(Text.c_str(), (Text.size() + 1) * sizeof(CHAR16));
    EXPECT_EQ(Launch.Columns, C.Columns) << Narrow(C.Text);
    EXPECT_EQ(Launch.Rows, C.Rows) << Narrow(C.Text);
  }
  EXPECT_FALSE(ParseBrowserOptions(u"script", 14).KeepMode);
  for (const Case &C : Cases) {
    std::u16string Text = C.Text;
    BrowserLaunch Launch = ParseBrowserOptions(Text.c_str(), (Text.size() + 1) * sizeof(CHAR16));
    EXPECT_EQ(Launch.Script, C.Script) << Narrow(C.Text);
    EXPECT_EQ(Launch.Depth, C.Depth) << Narrow(C.Text);
  }
  EXPECT_FALSE(ParseBrowserOptions(nullptr, 100).Script);
  // Only Size bytes are read: no zero unit needed, "scriptX" beyond them.
  const char16_t Unterminated[] = {u's', u'c', u'r', u'i', u'p', u't', u'X'};
  EXPECT_TRUE(ParseBrowserOptions(Unterminated, 6 * sizeof(CHAR16)).Script);
  EXPECT_FALSE(ParseBrowserOptions(Unterminated, 7 * sizeof(CHAR16)).Script);
}

class SessionTest : public BrowserSessionTest {};

TEST_F(SessionTest, ScriptOptionPrintsTheTreesOnTheConsoleAndTheMirror) {
  ASSERT_EQ(Run(u"script depth=1"), EFI_SUCCESS);
  std::vector<std::string> Expected = {
      "volumes 2",
      "volume 0 label \"BOOT\" kind none device - product -",
      "  d \\EFI (depth limit)",
      "  d \\docs (depth limit)",
      "  f \\readme",
      "volume 1 label \"DATA\" kind none device - product -",
      "  f \\x.efi",
      "end",
  };
  EXPECT_EQ(Mirrored, Expected);
  std::string Console;
  for (const std::string &Line : Expected) Console += Line + "\r\n";
  EXPECT_EQ(Firmware.Console().TranscriptText(), Console);
  EXPECT_EQ(Firmware.Console().Calls(ConsoleCall::ReadKeyStroke), 0u);
}

TEST_F(SessionTest, KeysWalkTheScreensUntilQuit) {
  testbed::Console &Screen = Firmware.Console();
  Screen.QueueText(u"\n");           // into BOOT
  Screen.QueueScan(0x02);            // down to docs
  Screen.QueueText(u"\n");           // into \docs
  Screen.QueueScan(0x02);            // below ".."
  Screen.QueueText(u"\n");           // a.txt chosen
  Screen.QueueText(u" ");            // back to \docs
  Screen.QueueText(u"\x08");         // Backspace: up to the root
  Screen.QueueText(u"f");            // .efi filter
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u""), EFI_SUCCESS);
  EXPECT_EQ(Screen.PendingKeys(), 0u);
  std::string Seen = Screen.TranscriptText();
  // Each screen's title row, in the order they came up.
  const char *Titles[] = {"FileBrowser - volumes (2)", "> <DIR> docs", "\\docs", "  \\docs\\a.txt", "Files: .efi only"};
  size_t At = 0;
  for (const char *Title : Titles) {
    size_t Found = Seen.find(Title, At);
    EXPECT_NE(Found, std::string::npos) << Title;
    if (Found != std::string::npos) At = Found;
  }
  // Left as the browser found it: cleared, the cursor back on.
  EXPECT_EQ(Screen.ScreenText(), "");
  EXPECT_TRUE(Screen.CursorVisible());
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT | BROWSE_OPTION_FILE_SUFFIX);
}

// Every place the status row showed ("Entry N of M", "Volume N of M", the
// ".." row's ".."), in order.
std::vector<std::string> RowsShown(const std::string &Transcript, size_t From = 0) {
  static const std::regex Status("(Entry|Volume) [0-9]+ of [0-9]+|\\.\\.: up one directory");
  std::vector<std::string> Out;
  for (auto It = std::sregex_iterator(Transcript.begin() + static_cast<std::ptrdiff_t>(From), Transcript.end(), Status);
       It != std::sregex_iterator(); ++It) {
    Out.push_back(It->str());
  }
  return Out;
}

class SessionKeysTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // BOOT's root shows .., docs, EFI, many, readme; \many holds f00..f59.
    Boot->AddDirectory(u"\\many");
    for (int I = 0; I < 60; ++I) {
      std::string Name = (I < 10 ? "f0" : "f") + std::to_string(I);
      Boot->AddFile(u"\\many\\" + std::u16string(Name.begin(), Name.end()));
    }
  }

  // Into BOOT, down to \many and into it.
  void EnterMany() {
    Screen.QueueText(u"\n");
    for (int I = 0; I < 3; ++I) Screen.QueueScan(SCAN_DOWN);
    Screen.QueueText(u"\n");
  }

  // The status rows shown since \many came up.
  std::vector<std::string> RowsInMany() {
    std::string Seen = Screen.TranscriptText();
    size_t Title = Seen.find("\\many");
    EXPECT_NE(Title, std::string::npos);
    return Title == std::string::npos ? std::vector<std::string>{} : RowsShown(Seen, Title);
  }

  testbed::Console &Screen = Firmware.Console();
};

TEST_F(SessionKeysTest, KeysAsTerminalsSendThemMoveWithinTheDirectory) {
  EnterMany();
  // As tmux sends NPage NPage End Home NPage PPage F5 End, then an F2 (an
  // "ESC O Q" whose Q must not quit) and Home in application mode ("ESC O H").
  for (const char16_t *Sequence : {u"\x1b[6~", u"\x1b[6~", u"\x1b[4~", u"\x1b[1~", u"\x1b[6~", u"\x1b[5~", u"\x1b[15~", u"\x1b[4~",
                                   u"\x1bOQ", u"\x1bOH"}) {
    Screen.QueueTerminalSequence(Sequence);
  }
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"size=80x25"), EFI_SUCCESS);
  EXPECT_EQ(Screen.PendingKeys(), 0u);
  // 20 list rows: a page is 20 rows (the ".." row and 60 entries).
  const std::string Up = "..: up one directory";
  EXPECT_EQ(RowsInMany(), (std::vector<std::string>{Up, "Entry 20 of 60", "Entry 40 of 60", "Entry 60 of 60", Up, "Entry 20 of 60", Up,
                                                    "Entry 60 of 60", Up}));
  // No sequence's letters reached the browser as keys: the F of "ESC O F"
  // style sequences would have turned the filter on.
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT);
}

TEST_F(SessionKeysTest, UnknownSequencesAreIgnoredNotTakenAsBack) {
  EnterMany();
  Screen.QueueScan(SCAN_DOWN);
  // Back-tab, a key number no key has, a private report: nothing.
  for (const char16_t *Sequence : {u"\x1b[Z", u"\x1b[99~", u"\x1b[?1;2c"}) Screen.QueueTerminalSequence(Sequence);
  Screen.QueueScan(SCAN_DOWN);
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"size=80x25"), EFI_SUCCESS);
  EXPECT_EQ(RowsInMany(), (std::vector<std::string>{"..: up one directory", "Entry 1 of 60", "Entry 2 of 60"}));
}

TEST_F(SessionKeysTest, ALoneEscGoesBackWithoutWaitingForTheNextKey) {
  EnterMany();
  Screen.QueueScan(SCAN_ESC);
  // Two seconds later: had the Esc waited for them, "[A" would have made
  // it the Up key.
  Screen.QueueTerminalSequence(u"[A", 20000000);
  Screen.QueueTerminalSequence(u"\x1bO[");  // mintty's Esc: back to the volumes
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u""), EFI_SUCCESS);
  std::string Seen = Screen.TranscriptText();
  size_t Many = Seen.find("\\many");
  ASSERT_NE(Many, std::string::npos);
  // Back at the root with \many selected, not moved up from it; then the
  // volume list.
  EXPECT_EQ(RowsShown(Seen, Many), (std::vector<std::string>{"..: up one directory", "Entry 3 of 4", "Volume 1 of 2"}));
  EXPECT_NE(Seen.find("FileBrowser - volumes", Many), std::string::npos);
}

std::vector<std::string> Lines(const std::string &Screen) {
  std::vector<std::string> Out;
  size_t Start = 0;
  for (size_t End = Screen.find('\n'); End != std::string::npos; End = Screen.find('\n', Start)) {
    Out.push_back(Screen.substr(Start, End - Start));
    Start = End + 1;
  }
  Out.push_back(Screen.substr(Start));
  return Out;
}

TEST_F(SessionKeysTest, ATypedNameIsForgottenAfterASecondWithoutKeys) {
  // At the root (.., docs, EFI, many, readme): "m" goes to many; "r" half
  // a second later goes on the name ("mr": none) instead of relisting; a
  // second after it the name is gone, and "r" relists.
  Screen.QueueText(u"\n");
  Screen.QueueText(u"m");
  Screen.QueueKey(EFI_INPUT_KEY{SCAN_NULL, u'r'}, 5000000);
  Screen.QueueKey(EFI_INPUT_KEY{SCAN_NULL, u'r'}, 15000000);
  Screen.QueueKey(EFI_INPUT_KEY{SCAN_NULL, u'q'}, 5000000);
  ASSERT_EQ(Run(u"size=80x25"), EFI_SUCCESS);
  // What was on the screen as each key was pressed.
  const std::vector<std::string> &Seen = Screen.ScreensAtKeys();
  ASSERT_EQ(Seen.size(), 5u);
  EXPECT_NE(Seen[2].find("Go to: m\n"), std::string::npos) << Seen[2];
  EXPECT_EQ(Seen[3].find("Go to:"), std::string::npos) << Seen[3];
  EXPECT_EQ(Seen[3].find("Listed"), std::string::npos) << Seen[3];
  EXPECT_NE(Seen[3].find("Entry 3 of 4"), std::string::npos) << Seen[3];
  EXPECT_NE(Seen[4].find("Listed \\ again: 4 entries."), std::string::npos) << Seen[4];
}

TEST_F(SessionKeysTest, ASizeReportTakesTheModeThatFitsAndDrawsEveryRowAnew) {
  EnterMany();
  Screen.QueueTerminalSequence(u"\x1b[8;24;80t");
  Screen.QueueScan(SCAN_DOWN);
  Screen.QueueTerminalSequence(u"\x1b[8;60;200t");
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"size=100x30"), EFI_SUCCESS);
  // Down went on 24 rows of mode 0 (the screen as the second report's last
  // unit came), q on 50 of the 80x50 mode: each drawn whole after the mode
  // was set.
  const std::vector<std::string> &Seen = Screen.ScreensAtKeys();
  ASSERT_GE(Seen.size(), 2u);
  std::vector<std::string> Small = Lines(Seen[Seen.size() - 2]);
  std::vector<std::string> Tall = Lines(Seen.back());
  ASSERT_EQ(Small.size(), 24u);
  EXPECT_EQ(Small[22].rfind("Entry 1 of 60", 0), 0u) << Small[22];
  EXPECT_EQ(Small[23].rfind("Up/Down", 0), 0u) << Small[23];
  ASSERT_EQ(Tall.size(), 50u);
  EXPECT_EQ(Tall[48].rfind("Entry 1 of 60", 0), 0u) << Tall[48];
  EXPECT_EQ(Tall[47].rfind("        f43 ", 0), 0u) << Tall[47];
  EXPECT_EQ(Tall[49].rfind("Up/Down", 0), 0u) << Tall[49];
  // 100x31, then 80x25, then 80x50, then back to the firmware's.
  EXPECT_EQ(Screen.Calls(ConsoleCall::SetMode), 4u);
  EXPECT_EQ(Firmware.SystemTable()->ConOut->Mode->Mode, 0);
}

TEST_F(SessionKeysTest, TheRowsComeUpBeforeTheirSizesAreRead) {
  EnterMany();
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"size=80x25"), EFI_SUCCESS);
  // f00's row written twice: first its name alone, as soon as the list
  // was there, then with the size read from the file.
  const std::u16string &Seen = Screen.Transcript();
  std::u16string Bare = u"        f00" + std::u16string(79 - 11, u' ');
  size_t First = Seen.find(Bare);
  ASSERT_NE(First, std::u16string::npos);
  std::u16string Sized = u"        f00" + std::u16string(36 - 3 + 1 + 12, u' ') + u"0  -";
  size_t Second = Seen.find(Sized);
  ASSERT_NE(Second, std::u16string::npos);
  EXPECT_LT(First, Second);
}

TEST_F(SessionKeysTest, CtrlLClearsTheConsoleAndWritesEveryRow) {
  EnterMany();
  Screen.QueueText(u"\x0c");
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"size=80x25"), EFI_SUCCESS);
  // Cleared when the browser began, after Ctrl-L, and when it left.
  EXPECT_EQ(Screen.Calls(ConsoleCall::ClearScreen), 3u);
  std::string Seen = Screen.TranscriptText();
  size_t Repaint = Seen.rfind("\\many");
  ASSERT_NE(Repaint, std::string::npos);
  // The whole screen again, not only what changed: the keys' row too.
  EXPECT_NE(Seen.find("Up/Down Enter:open", Repaint), std::string::npos);
}

TEST_F(SessionTest, TheTerminalsSizeChoosesTheModeAndBoundsTheScreen) {
  struct Case {
    const char16_t *Options;
    INT32 ModeDuring;  // the console's mode while browsing
    size_t Columns, Rows;
  } Cases[] = {
      {u"size=80x24", 0, 80, 24},    // the bottom row of the 80x25 mode stays unused
      {u"size=100x30", 2, 100, 30},  // 100x31, one row left unused
      {u"size=200x60", 1, 80, 50},   // the most rows, not the widest
      {u"", 1, 80, 50},              // the tallest mode
  };
  testbed::Console &Screen = Firmware.Console();
  size_t KeysBefore = 0;
  for (const Case &C : Cases) {
    SCOPED_TRACE(Narrow(C.Options));
    Screen.QueueText(u"q");
    ASSERT_EQ(Run(C.Options), EFI_SUCCESS);
    ASSERT_EQ(Screen.ScreensAtKeys().size(), KeysBefore + 1);
    std::vector<std::string> Shown = Lines(Screen.ScreensAtKeys().back());
    KeysBefore = Screen.ScreensAtKeys().size();
    // The keys on the last row, where the selection is on the row above:
    // never the same row.
    ASSERT_EQ(Shown.size(), C.Rows);
    EXPECT_EQ(Shown[C.Rows - 1].rfind("Up/Down", 0), 0u) << Shown[C.Rows - 1];
    EXPECT_EQ(Shown[C.Rows - 2], "Volume 1 of 2");
    for (const std::string &Line : Shown) EXPECT_LT(Line.size(), C.Columns);
    EXPECT_EQ(Screen.Calls(ConsoleCall::SetMode), C.ModeDuring == 0 ? 0u : 2u);
    // Back in the firmware's mode.
    EXPECT_EQ(Firmware.SystemTable()->ConOut->Mode->Mode, 0);
    Screen.Faults().ResetCalls();
  }
}

TEST_F(SessionTest, KeepModeBrowsesInTheFirmwaresModeWithinTheTerminal) {
  testbed::Console &Screen = Firmware.Console();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Firmware.SystemTable()->ConOut;
  ASSERT_EQ(Out->SetMode(Out, 1), EFI_SUCCESS);
  Screen.Faults().ResetCalls();
  Screen.QueueText(u"q");
  ASSERT_EQ(Run(u"keepmode size=80x40"), EFI_SUCCESS);
  EXPECT_EQ(Lines(Screen.ScreensAtKeys().at(0)).size(), 40u);
  EXPECT_EQ(Screen.Calls(ConsoleCall::SetMode), 0u);
  EXPECT_EQ(Out->Mode->Mode, 1);
}

TEST_F(SessionTest, WithoutTheProtocolItSaysSo) {
  // A second driver-less testbed is not possible; uninstall the interface.
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  EFI_GUID Guid = FILE_BROWSE_PROTOCOL_GUID;
  ASSERT_EQ(BS()->LocateHandleBuffer(ByProtocol, &Guid, nullptr, &Count, &Handles), EFI_SUCCESS);
  ASSERT_EQ(BS()->UninstallProtocolInterface(Handles[0], &Guid, Protocol), EFI_SUCCESS);
  BS()->FreePool(Handles);
  EXPECT_EQ(Run(u""), EFI_NOT_FOUND);
  ASSERT_EQ(Mirrored.size(), 1u);
  EXPECT_NE(Mirrored[0].find("no FILE_BROWSE_PROTOCOL"), std::string::npos);
}

class ConsoleScreenTest : public testbed::TestbedTest {
 protected:
  void Fill(const char *Prefix, UINTN Highlight) {
    Frame->Columns = 80;
    Frame->Rows = 25;
    Frame->Highlight = Highlight;
    for (UINTN Row = 0; Row < 25; ++Row) {
      std::string Text = Prefix + std::to_string(Row);
      Text.resize(79, ' ');
      for (UINTN I = 0; I < 79; ++I) Frame->Text[Row][I] = static_cast<CHAR16>(Text[I]);
      Frame->Text[Row][79] = 0;
    }
  }

  std::unique_ptr<ScreenFrame> Frame = std::make_unique<ScreenFrame>();
  std::unique_ptr<ConsoleScreen> Screen = std::make_unique<ConsoleScreen>();
  testbed::Console &Console = Firmware.Console();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Firmware.Console().Output();
};

TEST_F(ConsoleScreenTest, WritesChangedRowsOnlyAndTheScreenMatchesTheFrame) {
  Fill("row ", 3);
  Screen->Reset(Out);
  Screen->Present(Out, *Frame);
  EXPECT_EQ(Console.Calls(ConsoleCall::OutputString), 25u);
  // The bottom row is written whole without scrolling the screen.
  EXPECT_EQ(Console.RowText(0), "row 0");
  EXPECT_EQ(Console.RowText(24), "row 24");
  EXPECT_EQ(Console.AttributeAt(0, 3), kSelectedAttribute);
  EXPECT_EQ(Console.AttributeAt(0, 4), kNormalAttribute);

  struct Change {
    UINTN Row;          // changed text, or none
    UINTN Highlight;
    uint64_t Writes;    // rows written
  } Changes[] = {{99, 3, 0}, {10, 3, 1}, {99, 4, 2}, {4, 5, 2}, {99, kNoHighlight, 1}};
  for (const Change &C : Changes) {
    uint64_t Before = Console.Calls(ConsoleCall::OutputString);
    if (C.Row < 25) Frame->Text[C.Row][0] = u'X';
    Frame->Highlight = C.Highlight;
    Screen->Present(Out, *Frame);
    EXPECT_EQ(Console.Calls(ConsoleCall::OutputString) - Before, C.Writes);
    for (UINTN Row = 0; Row < 25; ++Row) {
      std::string Want = Narrow(Frame->Text[Row]);
      Want.erase(Want.find_last_not_of(' ') + 1);
      EXPECT_EQ(Console.RowText(static_cast<int>(Row)), Want);
      EXPECT_EQ(Console.AttributeAt(0, static_cast<int>(Row)), Row == C.Highlight ? kSelectedAttribute : kNormalAttribute);
    }
  }
  // After a reset everything is written again.
  Screen->Reset(Out);
  uint64_t Before = Console.Calls(ConsoleCall::OutputString);
  Screen->Present(Out, *Frame);
  EXPECT_EQ(Console.Calls(ConsoleCall::OutputString) - Before, 25u);
}

}  // namespace
