// The simulated console: ConOut's grid, cursor, attributes and scrolling;
// ConIn's key script and WaitForKey.
#include <string>
#include <vector>

#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::Console;
using testbed::ConsoleCall;

class ConsoleTest : public testbed::TestbedTest {
 protected:
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out() { return Firmware.SystemTable()->ConOut; }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In() { return Firmware.SystemTable()->ConIn; }
  Console &Screen() { return Firmware.Console(); }

  EFI_STATUS Print(const std::u16string &Text) { return Out()->OutputString(Out(), const_cast<CHAR16 *>(Text.c_str())); }

  // Collects violations instead of failing the test, for the cases that
  // are meant to break a rule.
  void ExpectViolations() {
    Firmware.SetViolationHandler([this](const std::string &What) { Seen.push_back(What); });
  }
  std::vector<std::string> Seen;
};

struct WriteCase {
  const char *Name;
  std::u16string Text;
  std::vector<std::string> Rows;  // from row 0; the rest blank
  int Column, Row;                // cursor afterwards
};
void PrintTo(const WriteCase &Case, std::ostream *Out) { *Out << Case.Name; }

class ConsoleWriteTest : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWriteTest, DrawsAndMovesTheCursor) {
  const WriteCase &Case = GetParam();
  EXPECT_EQ(Print(Case.Text), EFI_SUCCESS);
  for (int Row = 0; Row < Console::kRows; ++Row) {
    std::string Expected = Row < static_cast<int>(Case.Rows.size()) ? Case.Rows[Row] : "";
    EXPECT_EQ(Screen().RowText(Row), Expected) << "row " << Row;
  }
  EXPECT_EQ(Screen().CursorColumn(), Case.Column);
  EXPECT_EQ(Screen().CursorRow(), Case.Row);
  // The Mode record that front ends read tells the same.
  EXPECT_EQ(Out()->Mode->CursorColumn, Case.Column);
  EXPECT_EQ(Out()->Mode->CursorRow, Case.Row);
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleWriteTest,
    ::testing::Values(WriteCase{"Plain", u"abc", {"abc"}, 3, 0},
                      WriteCase{"CarriageReturnLineFeed", u"ab\r\ncd", {"ab", "cd"}, 2, 1},
                      WriteCase{"LineFeedKeepsTheColumn", u"ab\ncd", {"ab", "  cd"}, 4, 1},
                      WriteCase{"CarriageReturnOverwrites", u"abcd\rX", {"Xbcd"}, 1, 0},
                      WriteCase{"BackspaceMovesLeftWithoutErasing", u"abc\b\bX", {"aXc"}, 2, 0},
                      WriteCase{"BackspaceStopsAtColumnZero", u"\bX", {"X"}, 1, 0},
                      WriteCase{"WrapsAtColumn80", std::u16string(85, u'x'), {std::string(80, 'x'), "xxxxx"}, 5, 1},
                      WriteCase{"FullLineLeavesTheCursorOnTheNextRow", std::u16string(80, u'y'), {std::string(80, 'y')}, 0, 1}),
    [](const ::testing::TestParamInfo<WriteCase> &Info) { return std::string(Info.param.Name); });

TEST_F(ConsoleTest, ALineFeedOnTheBottomRowScrollsUp) {
  for (int Line = 0; Line < 26; ++Line) ASSERT_EQ(Print(u"L" + std::u16string(1, static_cast<char16_t>(u'A' + Line)) + u"\r\n"), EFI_SUCCESS);
  // 26 lines and 26 line feeds on 25 rows: two scrolls, the bottom row blank.
  EXPECT_EQ(Screen().RowText(0), "LC");
  EXPECT_EQ(Screen().RowText(23), "LZ");
  EXPECT_EQ(Screen().RowText(24), "");
  EXPECT_EQ(Screen().CursorColumn(), 0);
  EXPECT_EQ(Screen().CursorRow(), 24);
}

TEST_F(ConsoleTest, WritingTheLastCellScrollsAndTheNewRowTakesTheCurrentAttribute) {
  ASSERT_EQ(Out()->SetAttribute(Out(), EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE)), EFI_SUCCESS);
  ASSERT_EQ(Print(u"top"), EFI_SUCCESS);
  ASSERT_EQ(Out()->SetCursorPosition(Out(), 79, 24), EFI_SUCCESS);
  ASSERT_EQ(Out()->SetAttribute(Out(), EFI_TEXT_ATTR(EFI_WHITE, EFI_RED)), EFI_SUCCESS);
  ASSERT_EQ(Print(u"Z"), EFI_SUCCESS);
  EXPECT_EQ(Screen().RowText(0), "");  // "top" scrolled away
  EXPECT_EQ(Screen().CharAt(79, 23), u'Z');
  EXPECT_EQ(Screen().AttributeAt(79, 23), EFI_TEXT_ATTR(EFI_WHITE, EFI_RED));
  EXPECT_EQ(Screen().AttributeAt(0, 24), EFI_TEXT_ATTR(EFI_WHITE, EFI_RED));
  EXPECT_EQ(Screen().CursorColumn(), 0);
  EXPECT_EQ(Screen().CursorRow(), 24);
}

TEST_F(ConsoleTest, EachCellKeepsTheAttributeItWasWrittenWith) {
  ASSERT_EQ(Out()->SetAttribute(Out(), EFI_TEXT_ATTR(EFI_BLACK, EFI_LIGHTGRAY)), EFI_SUCCESS);
  ASSERT_EQ(Print(u"A"), EFI_SUCCESS);
  ASSERT_EQ(Out()->SetAttribute(Out(), EFI_LIGHTGRAY), EFI_SUCCESS);
  ASSERT_EQ(Print(u"B"), EFI_SUCCESS);
  EXPECT_EQ(Screen().AttributeAt(0, 0), 0x70);
  EXPECT_EQ(Screen().AttributeAt(1, 0), 0x07);
  EXPECT_EQ(Out()->Mode->Attribute, 0x07);
  // Nothing above the background bits: refused, attribute kept.
  EXPECT_EQ(Out()->SetAttribute(Out(), 0x80), EFI_UNSUPPORTED);
  EXPECT_EQ(Out()->Mode->Attribute, 0x07);
}

TEST_F(ConsoleTest, ClearScreenBlanksInTheCurrentAttributeAndHomesTheCursor) {
  ASSERT_EQ(Print(u"text\r\nmore"), EFI_SUCCESS);
  ASSERT_EQ(Out()->SetAttribute(Out(), EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE)), EFI_SUCCESS);
  ASSERT_EQ(Out()->ClearScreen(Out()), EFI_SUCCESS);
  EXPECT_EQ(Screen().ScreenText(), "");
  EXPECT_EQ(Screen().AttributeAt(40, 12), EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE));
  EXPECT_EQ(Screen().CursorColumn(), 0);
  EXPECT_EQ(Screen().CursorRow(), 0);
  // Reset goes back to light grey on black as well.
  ASSERT_EQ(Out()->Reset(Out(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(Screen().AttributeAt(40, 12), Console::kDefaultAttribute);
}

TEST_F(ConsoleTest, CursorPositionStaysInsideTheMode) {
  EXPECT_EQ(Out()->SetCursorPosition(Out(), 10, 3), EFI_SUCCESS);
  EXPECT_EQ(Out()->SetCursorPosition(Out(), 80, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(Out()->SetCursorPosition(Out(), 0, 25), EFI_UNSUPPORTED);
  ASSERT_EQ(Print(u"@"), EFI_SUCCESS);
  EXPECT_EQ(Screen().CharAt(10, 3), u'@');
  EXPECT_EQ(Out()->SetMode(Out(), 0), EFI_SUCCESS);
  EXPECT_EQ(Screen().CharAt(10, 3), u' ');

  EXPECT_EQ(Out()->EnableCursor(Out(), FALSE), EFI_SUCCESS);
  EXPECT_FALSE(Screen().CursorVisible());
  EXPECT_EQ(Out()->Mode->CursorVisible, 0);
}

TEST_F(ConsoleTest, OffersTheModesOfTheFirmwaresSerialConsoleAndStartsInModeZero) {
  EXPECT_EQ(Out()->Mode->MaxMode, 3);
  EXPECT_EQ(Out()->Mode->Mode, 0);
  const UINTN Sizes[][2] = {{80, 25}, {80, 50}, {100, 31}};
  for (UINTN Mode = 0; Mode < 3; ++Mode) {
    UINTN Columns = 0, Rows = 0;
    EXPECT_EQ(Out()->QueryMode(Out(), Mode, &Columns, &Rows), EFI_SUCCESS);
    EXPECT_EQ(Columns, Sizes[Mode][0]) << "mode " << Mode;
    EXPECT_EQ(Rows, Sizes[Mode][1]) << "mode " << Mode;
  }
  UINTN Columns = 0, Rows = 0;
  EXPECT_EQ(Out()->QueryMode(Out(), 3, &Columns, &Rows), EFI_UNSUPPORTED);
  EXPECT_EQ(Out()->SetMode(Out(), 3), EFI_UNSUPPORTED);
  EXPECT_EQ(Out()->Mode->Mode, 0);
}

TEST_F(ConsoleTest, SetModeResizesTheGridClearsItAndMovesTheBounds) {
  ASSERT_EQ(Print(u"before"), EFI_SUCCESS);
  ASSERT_EQ(Out()->SetMode(Out(), 2), EFI_SUCCESS);
  EXPECT_EQ(Out()->Mode->Mode, 2);
  EXPECT_EQ(Screen().Columns(), 100);
  EXPECT_EQ(Screen().Rows(), 31);
  EXPECT_EQ(Screen().ScreenText(), "");
  EXPECT_EQ(Screen().CursorColumn(), 0);
  EXPECT_EQ(Out()->SetCursorPosition(Out(), 99, 30), EFI_SUCCESS);
  EXPECT_EQ(Out()->SetCursorPosition(Out(), 100, 30), EFI_UNSUPPORTED);
  // A line wraps at the mode's last column; the bottom row scrolls.
  ASSERT_EQ(Print(u"ab"), EFI_SUCCESS);
  EXPECT_EQ(Screen().RowText(29), std::string(99, ' ') + "a");
  EXPECT_EQ(Screen().RowText(30), "b");
  EXPECT_EQ(Screen().CursorRow(), 30);
  ASSERT_EQ(Out()->SetMode(Out(), 0), EFI_SUCCESS);
  EXPECT_EQ(Screen().CharAt(99, 30), 0);
  EXPECT_EQ(Screen().Rows(), 25);
}

TEST_F(ConsoleTest, AModeOfNoSizeIsOneTheConsoleRefuses) {
  Screen().SetModes({{80, 25}, {0, 0}, {200, 60}});
  EXPECT_EQ(Out()->Mode->MaxMode, 3);
  UINTN Columns = 0, Rows = 0;
  EXPECT_EQ(Out()->QueryMode(Out(), 1, &Columns, &Rows), EFI_UNSUPPORTED);
  EXPECT_EQ(Out()->SetMode(Out(), 1), EFI_UNSUPPORTED);
  EXPECT_EQ(Out()->QueryMode(Out(), 2, &Columns, &Rows), EFI_SUCCESS);
  EXPECT_EQ(Columns, 200u);
  EXPECT_EQ(Rows, 60u);
  ASSERT_EQ(Out()->SetMode(Out(), 2), EFI_SUCCESS);
  EXPECT_EQ(Out()->SetCursorPosition(Out(), 199, 59), EFI_SUCCESS);
}

TEST_F(ConsoleTest, UnitsWithoutAGlyphAreDrawnAndReportedAsUnknown) {
  EXPECT_EQ(Print(u"a\u4E00b"), EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(Screen().CharAt(1, 0), u'\u4E00');
  EXPECT_EQ(Screen().RowText(0), "a?b");
  EXPECT_EQ(Print(u"\u2502\u00E9"), EFI_SUCCESS);  // box drawing, Latin-1
  EXPECT_EQ(Out()->TestString(Out(), const_cast<CHAR16 *>(u"\u2500\r\n")), EFI_SUCCESS);
  EXPECT_EQ(Out()->TestString(Out(), const_cast<CHAR16 *>(u"ok\u4E00")), EFI_UNSUPPORTED);
  EXPECT_EQ(Screen().TranscriptText(), "a?b??");
}

TEST_F(ConsoleTest, TheTranscriptKeepsEverythingThatScrolledAway) {
  for (int Line = 0; Line < 30; ++Line) ASSERT_EQ(Print(u"line\r\n"), EFI_SUCCESS);
  ASSERT_EQ(Print(u"last"), EFI_SUCCESS);
  std::string Expected;
  for (int Line = 0; Line < 30; ++Line) Expected += "line\r\n";
  EXPECT_EQ(Screen().TranscriptText(), Expected + "last");
}

TEST_F(ConsoleTest, AnInjectedFaultDrawsNothing) {
  Screen().Faults().Fail(ConsoleCall::OutputString, EFI_DEVICE_ERROR);
  EXPECT_EQ(Print(u"lost"), EFI_DEVICE_ERROR);
  EXPECT_EQ(Print(u"kept"), EFI_SUCCESS);
  EXPECT_EQ(Screen().RowText(0), "kept");
  EXPECT_EQ(Screen().Calls(ConsoleCall::OutputString), 2u);
}

TEST_F(ConsoleTest, AThisOtherThanTheConsoleIsAViolation) {
  ExpectViolations();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Copy = *Out();
  EXPECT_EQ(Copy.OutputString(&Copy, const_cast<CHAR16 *>(u"x")), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Screen().ScreenText(), "");
}

// Keys.

TEST_F(ConsoleTest, KeysComeInScriptOrderThenNotReady) {
  Screen().QueueText(u"a\n");
  Screen().QueueScan(SCAN_DOWN);
  Screen().QueueKey(EFI_INPUT_KEY{SCAN_ESC, 0});
  // Reset stands for nothing the script has not typed yet.
  ASSERT_EQ(In()->Reset(In(), FALSE), EFI_SUCCESS);
  const EFI_INPUT_KEY Expected[] = {{SCAN_NULL, u'a'}, {SCAN_NULL, CHAR_CARRIAGE_RETURN}, {SCAN_DOWN, 0}, {SCAN_ESC, 0}};
  for (const EFI_INPUT_KEY &Want : Expected) {
    EFI_INPUT_KEY Key{0xFFFF, 0xFFFF};
    ASSERT_EQ(In()->ReadKeyStroke(In(), &Key), EFI_SUCCESS);
    EXPECT_EQ(Key.ScanCode, Want.ScanCode);
    EXPECT_EQ(Key.UnicodeChar, Want.UnicodeChar);
  }
  EFI_INPUT_KEY Key{};
  EXPECT_EQ(In()->ReadKeyStroke(In(), &Key), EFI_NOT_READY);
  EXPECT_EQ(Screen().PendingKeys(), 0u);
}

TEST_F(ConsoleTest, ATerminalSequenceComesAsTheEscapeKeyAndItsCharacters) {
  Screen().QueueText(u"x");
  Screen().QueueTerminalSequence(u"\x1b[6~", 5000000);
  const EFI_INPUT_KEY Expected[] = {{SCAN_NULL, u'x'}, {SCAN_ESC, 0}, {SCAN_NULL, u'['}, {SCAN_NULL, u'6'}, {SCAN_NULL, u'~'}};
  uint64_t Start = Firmware.Events().Now();
  for (const EFI_INPUT_KEY &Want : Expected) {
    UINTN Index = 0;
    EFI_EVENT Key = In()->WaitForKey;
    ASSERT_EQ(BS()->WaitForEvent(1, &Key, &Index), EFI_SUCCESS);
    EFI_INPUT_KEY Read{};
    ASSERT_EQ(In()->ReadKeyStroke(In(), &Read), EFI_SUCCESS);
    EXPECT_EQ(Read.ScanCode, Want.ScanCode);
    EXPECT_EQ(Read.UnicodeChar, Want.UnicodeChar);
  }
  // The whole sequence came at once, after the half second asked for.
  EXPECT_EQ(Firmware.Events().Now() - Start, 5000000u);
}

TEST_F(ConsoleTest, EachKeyReadKeepsTheScreenItWasPressedOn) {
  Screen().QueueText(u"ab");
  EFI_INPUT_KEY Key{};
  ASSERT_EQ(Print(u"first"), EFI_SUCCESS);
  ASSERT_EQ(In()->ReadKeyStroke(In(), &Key), EFI_SUCCESS);
  ASSERT_EQ(Print(u"\r\nsecond"), EFI_SUCCESS);
  ASSERT_EQ(In()->ReadKeyStroke(In(), &Key), EFI_SUCCESS);
  EXPECT_EQ(In()->ReadKeyStroke(In(), &Key), EFI_NOT_READY);
  EXPECT_EQ(Screen().ScreensAtKeys(), (std::vector<std::string>{"first", "first\nsecond"}));
}

TEST_F(ConsoleTest, WaitForKeyReturnsAtOnceWhenAKeyIsQueuedAndLeavesTheKey) {
  Screen().QueueText(u"q");
  UINTN Index = 99;
  EFI_EVENT Key = In()->WaitForKey;
  ASSERT_EQ(BS()->WaitForEvent(1, &Key, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 0u);
  EXPECT_EQ(BS()->CheckEvent(Key), EFI_SUCCESS);  // still a key waiting
  EFI_INPUT_KEY Read{};
  ASSERT_EQ(In()->ReadKeyStroke(In(), &Read), EFI_SUCCESS);
  EXPECT_EQ(Read.UnicodeChar, u'q');
  EXPECT_EQ(BS()->CheckEvent(Key), EFI_NOT_READY);
}

TEST_F(ConsoleTest, WaitingForAKeyThatNeverComesIsAViolationNotAHang) {
  ExpectViolations();
  UINTN Index = 0;
  EFI_EVENT Key = In()->WaitForKey;
  EXPECT_EQ(BS()->WaitForEvent(1, &Key, &Index), EFI_ABORTED);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_NE(Seen[0].find("WaitForEvent"), std::string::npos);
  EXPECT_EQ(Firmware.Events().RefusedWaits(), 1u);
}

// A front end that keeps waiting for keys that will never come is
// stopped; before that the testbed prints what the front end drew, so
// that its author sees where it stood.
TEST_F(ConsoleTest, AWaitThatCanNeverEndStopsTheProgramAfterPrintingTheConsole) {
  ExpectViolations();
  EXPECT_DEATH(
      {
        Print(u"Volumes\r\n> BOOT\r\n");
        Print(u"Press a key\r\n");
        EFI_EVENT Key = In()->WaitForKey;
        UINTN Index = 0;
        for (unsigned I = 0; I <= testbed::EventTable::kDeadlockLimit; ++I) BS()->WaitForEvent(1, &Key, &Index);
      },
      "waits in a row that could never end; stopping the program\n"
      "testbed: the console's transcript, everything written to it:\n"
      "Volumes\n> BOOT\nPress a key\n\n"
      "testbed: the console's screen as it stands \\(80x25\\):\n"
      "Volumes\n> BOOT\nPress a key\n");
}

// The same for a front end that polls ReadKeyStroke instead of waiting.
TEST_F(ConsoleTest, PollingForKeysThatNeverComeStopsTheProgramAfterPrintingTheConsole) {
  ExpectViolations();
  EXPECT_DEATH(
      {
        Print(u"Choose a file");
        EFI_INPUT_KEY Key{};
        for (;;) In()->ReadKeyStroke(In(), &Key);
      },
      "polls for keys that will never come; stopping the program\n"
      "testbed: the console's transcript, everything written to it:\nChoose a file\n");
}

TEST_F(ConsoleTest, WaitForKeyBelongsToTheFirmware) {
  ExpectViolations();
  EXPECT_EQ(BS()->CloseEvent(In()->WaitForKey), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Seen.size(), 1u);
  Screen().QueueText(u"k");
  UINTN Index = 0;
  EFI_EVENT Key = In()->WaitForKey;
  EXPECT_EQ(BS()->WaitForEvent(1, &Key, &Index), EFI_SUCCESS);
}

// A key scripted to come after some time, against a timeout timer: the
// one due first ends the wait, in every run.
struct RaceCase {
  const char *Name;
  uint64_t KeyAfter, TimeoutAfter;
  UINTN FirstIndex;  // 0: the key, 1: the timeout
};
void PrintTo(const RaceCase &Case, std::ostream *Out) { *Out << Case.Name; }

class KeyTimeoutTest : public ConsoleTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(KeyTimeoutTest, WhicheverIsDueFirstEndsTheWait) {
  const RaceCase &Case = GetParam();
  Screen().QueueKey(EFI_INPUT_KEY{SCAN_NULL, u'k'}, Case.KeyAfter);
  EFI_EVENT Timeout = nullptr;
  ASSERT_EQ(BS()->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Timeout), EFI_SUCCESS);
  ASSERT_EQ(BS()->SetTimer(Timeout, TimerRelative, Case.TimeoutAfter), EFI_SUCCESS);
  EFI_EVENT Set[] = {In()->WaitForKey, Timeout};
  UINTN Index = 99;
  ASSERT_EQ(BS()->WaitForEvent(2, Set, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, Case.FirstIndex);
  EFI_INPUT_KEY Key{};
  EXPECT_EQ(In()->ReadKeyStroke(In(), &Key), Case.FirstIndex == 0 ? EFI_SUCCESS : EFI_NOT_READY);
  // The other one follows on the next wait.
  ASSERT_EQ(BS()->WaitForEvent(Case.FirstIndex == 0 ? 1 : 2, Case.FirstIndex == 0 ? &Set[1] : Set, &Index), EFI_SUCCESS);
  if (Case.FirstIndex == 1) EXPECT_EQ(Index, 0u);
  EXPECT_EQ(BS()->CloseEvent(Timeout), EFI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Console, KeyTimeoutTest,
                         ::testing::Values(RaceCase{"KeyBeforeTimeout", 10000000, 30000000, 0},
                                           RaceCase{"TimeoutBeforeKey", 20000000, 10000000, 1},
                                           RaceCase{"KeyAlreadyThere", 0, 10000000, 0}),
                         [](const ::testing::TestParamInfo<RaceCase> &Info) { return std::string(Info.param.Name); });

}  // namespace
