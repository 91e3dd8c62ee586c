// The text mode the browser takes for the terminal's size, on consoles
// with the firmware's modes and with others.
#include <string>
#include <vector>

#include "testbed/gtest/testbed_test.h"
#include "text_mode.h"

namespace {

using testbed::ConsoleMode;

class TextModeTest : public testbed::TestbedTest {
 protected:
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out() { return Firmware.SystemTable()->ConOut; }
};

TEST_F(TextModeTest, TheModeShowingTheMostRowsThenColumnsOfTheTerminal) {
  const std::vector<ConsoleMode> Serial = {{80, 25}, {80, 50}, {100, 31}};
  struct Case {
    const char *Name;
    std::vector<ConsoleMode> Modes;
    UINTN Columns, Rows;  // the terminal; 0: not known
    UINTN Mode;           // chosen
    UINTN DrawColumns, DrawRows;
  } Cases[] = {
      {"unknown terminal: the tallest mode", Serial, 0, 0, 1, 80, 50},
      {"100x30: the wide mode, one row short", Serial, 100, 30, 2, 100, 30},
      {"200x60: the most rows before columns", Serial, 200, 60, 1, 80, 50},
      {"80x24: no mode fits, the smallest drawn in 24 rows", Serial, 80, 24, 0, 80, 24},
      {"80x60: the tall mode", Serial, 80, 60, 1, 80, 50},
      {"80x40: the tall mode cut to 40 rows", Serial, 80, 40, 1, 80, 40},
      {"80x25: mode 0 exactly", Serial, 80, 25, 0, 80, 25},
      {"narrower than every mode", Serial, 60, 20, 0, 60, 20},
      {"a mode the console refuses is passed over", {{80, 25}, {0, 0}, {132, 43}}, 200, 60, 2, 132, 43},
      {"a graphics console's many modes", {{80, 25}, {80, 50}, {100, 31}, {128, 40}, {240, 56}}, 0, 0, 4, 240, 56},
      {"a mode too narrow for the screens, however tall, only without another", {{80, 25}, {30, 60}}, 0, 0, 0, 80, 25},
      {"a terminal too narrow for any: the most rows still", {{80, 25}, {80, 50}}, 30, 60, 1, 30, 50},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Firmware.Console().SetModes(C.Modes);
    TextMode Chosen;
    ASSERT_TRUE(ChooseTextMode(Out(), C.Columns, C.Rows, &Chosen));
    EXPECT_EQ(Chosen.Number, C.Mode);
    EXPECT_EQ(DrawnExtent(Chosen.Columns, C.Columns), C.DrawColumns);
    EXPECT_EQ(DrawnExtent(Chosen.Rows, C.Rows), C.DrawRows);
  }
}

TEST_F(TextModeTest, AConsoleThatAnswersForNoModeHasNoChoice) {
  Firmware.Console().Faults().Fail(testbed::ConsoleCall::QueryMode, EFI_DEVICE_ERROR, 0, 0);
  TextMode Chosen;
  EXPECT_FALSE(ChooseTextMode(Out(), 0, 0, &Chosen));
  EXPECT_FALSE(CurrentTextMode(Out(), &Chosen));
}

TEST_F(TextModeTest, TheCurrentModeIsTheOneTheConsoleIsIn) {
  ASSERT_EQ(Out()->SetMode(Out(), 1), EFI_SUCCESS);
  TextMode Current;
  ASSERT_TRUE(CurrentTextMode(Out(), &Current));
  EXPECT_EQ(Current.Number, 1u);
  EXPECT_EQ(Current.Columns, 80u);
  EXPECT_EQ(Current.Rows, 50u);
}

}  // namespace
