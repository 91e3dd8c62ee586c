// Terminal sequences put back together from the keys the firmware's
// terminal driver hands on: ESC as the Esc key, then the characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_keys.h"

namespace {

struct Key {
  UINT16 Scan;
  CHAR16 Char;
  bool operator==(const Key &Other) const { return Scan == Other.Scan && Char == Other.Char; }
};
void PrintTo(const Key &K, std::ostream *Out) { *Out << "{scan " << K.Scan << ", char " << static_cast<int>(K.Char) << "}"; }

// What the terminal driver hands on for Bytes: ESC as SCAN_ESC, the rest
// as characters.
std::vector<EFI_INPUT_KEY> AsDriverKeys(const std::u16string &Bytes) {
  std::vector<EFI_INPUT_KEY> Keys;
  for (char16_t Unit : Bytes) Keys.push_back(Unit == 0x1B ? EFI_INPUT_KEY{SCAN_ESC, 0} : EFI_INPUT_KEY{SCAN_NULL, Unit});
  return Keys;
}

// Feeds the keys, then lets time run out, and collects what came out.
std::vector<Key> Decode(const std::vector<EFI_INPUT_KEY> &Keys, bool Expire = true) {
  TerminalKeys Reader;
  std::vector<Key> Out;
  EFI_INPUT_KEY Taken{};
  for (const EFI_INPUT_KEY &Each : Keys) {
    Reader.Feed(Each);
    while (Reader.Take(&Taken)) Out.push_back({Taken.ScanCode, Taken.UnicodeChar});
  }
  if (Expire) Reader.Expire();
  while (Reader.Take(&Taken)) Out.push_back({Taken.ScanCode, Taken.UnicodeChar});
  EXPECT_FALSE(Reader.Waiting());
  return Out;
}

constexpr Key Scan(UINT16 Code) { return Key{Code, 0}; }
constexpr Key Char(CHAR16 Unit) { return Key{SCAN_NULL, Unit}; }

struct SequenceCase {
  const char *Terminal;  // where the form comes from
  std::u16string Bytes;
  std::vector<Key> Keys;
};

TEST(TerminalKeys, KnownSequencesBecomeTheirKeys) {
  const Key F1 = Scan(SCAN_F1);
  const SequenceCase Cases[] = {
      {"VT100 arrows", u"\x1b[A\x1b[B\x1b[C\x1b[D", {Scan(SCAN_UP), Scan(SCAN_DOWN), Scan(SCAN_RIGHT), Scan(SCAN_LEFT)}},
      {"application cursor keys", u"\x1bOA\x1bOB\x1bOC\x1bOD", {Scan(SCAN_UP), Scan(SCAN_DOWN), Scan(SCAN_RIGHT), Scan(SCAN_LEFT)}},
      {"xterm Home End", u"\x1b[H\x1b[F\x1bOH\x1bOF", {Scan(SCAN_HOME), Scan(SCAN_END), Scan(SCAN_HOME), Scan(SCAN_END)}},
      {"VT220 editing keys (tmux, screen, Linux)",
       u"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
       {Scan(SCAN_HOME), Scan(SCAN_INSERT), Scan(SCAN_DELETE), Scan(SCAN_END), Scan(SCAN_PAGE_UP), Scan(SCAN_PAGE_DOWN)}},
      {"rxvt Home End", u"\x1b[7~\x1b[8~", {Scan(SCAN_HOME), Scan(SCAN_END)}},
      {"VT100 PF1-PF4, xterm F1-F4", u"\x1bOP\x1bOQ\x1bOR\x1bOS", {F1, Scan(SCAN_F1 + 1), Scan(SCAN_F1 + 2), Scan(SCAN_F1 + 3)}},
      {"VT220 F1-F5", u"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {F1, Scan(SCAN_F1 + 1), Scan(SCAN_F1 + 2), Scan(SCAN_F1 + 3), Scan(SCAN_F1 + 4)}},
      {"VT220 F6-F12", u"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {Scan(SCAN_F1 + 5), Scan(SCAN_F1 + 6), Scan(SCAN_F1 + 7), Scan(SCAN_F1 + 8), Scan(SCAN_F10), Scan(SCAN_F11), Scan(SCAN_F12)}},
      {"Linux console F1-F5", u"\x1b[[A\x1b[[B\x1b[[E", {F1, Scan(SCAN_F1 + 1), Scan(SCAN_F1 + 4)}},
      {"xterm modifiers dropped", u"\x1b[1;5A\x1b[1;2H\x1b[5;3~\x1b[1;2P\x1b[1;5S",
       {Scan(SCAN_UP), Scan(SCAN_HOME), Scan(SCAN_PAGE_UP), F1, Scan(SCAN_F1 + 3)}},
      {"PC-ANSI editing keys", u"\x1b[@\x1b[L\x1b[X\x1b[I\x1b[G\x1b[H\x1b[F",
       {Scan(SCAN_INSERT), Scan(SCAN_INSERT), Scan(SCAN_DELETE), Scan(SCAN_PAGE_UP), Scan(SCAN_PAGE_DOWN), Scan(SCAN_HOME),
        Scan(SCAN_END)}},
      {"PC-ANSI F1-F10", u"\x1b[M\x1b[P\x1b[Q\x1b[V", {F1, Scan(SCAN_F1 + 3), Scan(SCAN_F1 + 4), Scan(SCAN_F10)}},
      {"mintty application escape key", u"\x1bO[", {Scan(SCAN_ESC)}},
      {"characters between sequences stand", u"a\x1b[6~b", {Char(u'a'), Scan(SCAN_PAGE_DOWN), Char(u'b')}},
  };
  for (const SequenceCase &Case : Cases) {
    EXPECT_EQ(Decode(AsDriverKeys(Case.Bytes)), Case.Keys) << Case.Terminal;
  }
}

TEST(TerminalKeys, ASizeReportIsASizeAndNoKey) {
  struct Case {
    std::u16string Bytes;
    bool Reported;
    UINTN Columns, Rows;
    std::vector<Key> Keys;
  } Cases[] = {
      {u"\x1b[8;24;80t", true, 80, 24, {}},
      {u"a\x1b[8;40;120tb", true, 120, 40, {Char(u'a'), Char(u'b')}},
      {u"\x1b[8;24;80t\x1b[8;60;200t", true, 200, 60, {}},  // the last one stands
      {u"\x1b[8;0;80t", false, 0, 0, {}},
      {u"\x1b[8;24t", false, 0, 0, {}},
      {u"\x1b[9;24;80t", false, 0, 0, {}},
      {u"\x1b[?8;24;80t", false, 0, 0, {}},
  };
  for (const Case &C : Cases) {
    TerminalKeys Reader;
    std::vector<Key> Out;
    EFI_INPUT_KEY Taken{};
    for (const EFI_INPUT_KEY &Each : AsDriverKeys(C.Bytes)) {
      Reader.Feed(Each);
      while (Reader.Take(&Taken)) Out.push_back({Taken.ScanCode, Taken.UnicodeChar});
    }
    UINTN Columns = 0, Rows = 0;
    EXPECT_EQ(Reader.TakeSize(&Columns, &Rows), C.Reported) << C.Columns;
    EXPECT_EQ(Columns, C.Columns);
    EXPECT_EQ(Rows, C.Rows);
    EXPECT_EQ(Out, C.Keys);
    // Taken once.
    EXPECT_FALSE(Reader.TakeSize(&Columns, &Rows));
  }
}

TEST(TerminalKeys, UnknownSequencesAreDroppedWholeNeverTakenAsEsc) {
  const SequenceCase Cases[] = {
      {"xterm back-tab", u"\x1b[Z", {}},
      {"a number no key has", u"\x1b[16~\x1b[99~\x1b[~", {}},
      {"private marker", u"\x1b[?25h\x1b[>0c", {}},
      {"intermediate", u"\x1b[1 q", {}},
      {"a window report", u"\x1b[8;30;100t", {}},
      {"too many parameters", u"\x1b[1;2;3;4;5A", {}},
      {"application keypad", u"\x1bOp\x1bOM", {}},
      {"Linux console beyond F5", u"\x1b[[F", {}},
      {"a long run of digits", u"\x1b[" + std::u16string(200, u'9') + u"~", {}},
      {"a PC-ANSI letter with parameters", u"\x1b[2G\x1b[1;2X", {}},
      {"each of several, and a key after them stands", u"\x1b[Z\x1b[16~q", {Char(u'q')}},
  };
  for (const SequenceCase &Case : Cases) {
    EXPECT_EQ(Decode(AsDriverKeys(Case.Bytes)), Case.Keys) << Case.Terminal;
  }
}

TEST(TerminalKeys, ALoneEscIsTheEscKeyOnceNothingFollowsInTime) {
  TerminalKeys Reader;
  Reader.Feed(EFI_INPUT_KEY{SCAN_ESC, 0});
  EFI_INPUT_KEY Taken{};
  EXPECT_TRUE(Reader.Waiting());
  EXPECT_FALSE(Reader.Take(&Taken));
  Reader.Expire();
  ASSERT_TRUE(Reader.Take(&Taken));
  EXPECT_EQ(Taken.ScanCode, SCAN_ESC);
  EXPECT_FALSE(Reader.Waiting());
  // The escape character itself, from a driver that hands it on as one.
  EXPECT_EQ(Decode({EFI_INPUT_KEY{SCAN_NULL, CHAR_ESCAPE}}), std::vector<Key>{Scan(SCAN_ESC)});
}

TEST(TerminalKeys, EscThenAKeyThatBeginsNoSequenceIsEscAndThatKey) {
  struct Case {
    const char *Name;
    std::vector<EFI_INPUT_KEY> Keys;
    std::vector<Key> Out;
  } Cases[] = {
      {"a letter", AsDriverKeys(u"\x1bq"), {Scan(SCAN_ESC), Char(u'q')}},
      {"Enter", AsDriverKeys(u"\x1b\r"), {Scan(SCAN_ESC), Char(u'\r')}},
      {"a decoded key", {{SCAN_ESC, 0}, {SCAN_DOWN, 0}}, {Scan(SCAN_ESC), Scan(SCAN_DOWN)}},
      {"Esc twice", AsDriverKeys(u"\x1b\x1b"), {Scan(SCAN_ESC), Scan(SCAN_ESC)}},
      {"Esc, then a sequence", AsDriverKeys(u"\x1b\x1b[6~"), {Scan(SCAN_ESC), Scan(SCAN_PAGE_DOWN)}},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Decode(C.Keys), C.Out) << C.Name;
  }
}

TEST(TerminalKeys, ASequenceCutShortIsDroppedAndWhatInterruptsItStands) {
  struct Case {
    const char *Name;
    std::vector<EFI_INPUT_KEY> Keys;
    std::vector<Key> Out;
  } Cases[] = {
      {"time runs out after CSI 6", AsDriverKeys(u"\x1b[6"), {}},
      {"time runs out after ESC O", AsDriverKeys(u"\x1bO"), {}},
      {"time runs out after CSI [", AsDriverKeys(u"\x1b[["), {}},
      {"a decoded key", {{SCAN_ESC, 0}, {SCAN_NULL, u'['}, {SCAN_UP, 0}}, {Scan(SCAN_UP)}},
      {"Enter", AsDriverKeys(u"\x1b[5\r"), {Char(u'\r')}},
      {"a new Esc", AsDriverKeys(u"\x1b[5\x1b[6~"), {Scan(SCAN_PAGE_DOWN)}},
      {"a decoded key after ESC O", {{SCAN_ESC, 0}, {SCAN_NULL, u'O'}, {SCAN_HOME, 0}}, {Scan(SCAN_HOME)}},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Decode(C.Keys), C.Out) << C.Name;
  }
}

TEST(TerminalKeys, KeysTheDriverDecodedPassUnchanged) {
  std::vector<EFI_INPUT_KEY> Keys = {{SCAN_PAGE_DOWN, 0}, {SCAN_F1 + 4, 0}, {SCAN_NULL, u'x'}, {SCAN_DELETE, 0}};
  EXPECT_EQ(Decode(Keys), (std::vector<Key>{Scan(SCAN_PAGE_DOWN), Scan(SCAN_F1 + 4), Char(u'x'), Scan(SCAN_DELETE)}));
}

}  // namespace
