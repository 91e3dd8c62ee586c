// The one fault schedule behind services, file members and conversions:
// which call of a run fails, with which status, and what Nth-call faults
// and uncounted kinds do to each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testbed/fault_schedule.h"

namespace {

enum class Kind { A, B, Quiet, Count };
using Schedule = testbed::FaultSchedule<Kind>;

// Runs Calls (one letter per call: 'a', 'b', 'q') and spells the outcome:
// '.' for a normal call, 'X' for one failed with EFI_DEVICE_ERROR, '?' for
// any other status.
std::string Outcomes(Schedule &Faults, const std::string &Calls) {
  std::string Outcome;
  for (char C : Calls) {
    Kind Which = C == 'a' ? Kind::A : C == 'b' ? Kind::B : Kind::Quiet;
    auto Status = Faults.Enter(Which);
    Outcome += !Status ? '.' : *Status == EFI_DEVICE_ERROR ? 'X' : '?';
  }
  return Outcome;
}

struct KindCase {
  const char *What;
  unsigned Skip, Times;
  const char *Calls;
  const char *Outcome;
};

TEST(FaultScheduleTest, SkipsThenFailsTimesCallsOfOneKind) {
  const KindCase Cases[] = {
      {"the next call", 0, 1, "aaa", "X.."},
      {"after two", 2, 1, "aaaa", "..X."},
      {"two in a row", 1, 2, "aaaa", ".XX."},
      {"every call from then on", 1, 0, "aaaaa", ".XXXX"},
      {"other kinds pass and do not use up the skip", 1, 1, "babab", "...X."},
  };
  for (const KindCase &Case : Cases) {
    Schedule Faults;
    Faults.Fail(Kind::A, EFI_DEVICE_ERROR, Case.Skip, Case.Times);
    EXPECT_EQ(Outcomes(Faults, Case.Calls), Case.Outcome) << Case.What;
  }
}

TEST(FaultScheduleTest, NthCallCountsEveryKindButTheUncounted) {
  Schedule Faults;
  Faults.Uncounted(Kind::Quiet);
  Faults.FailNth(3, EFI_DEVICE_ERROR);
  // Counted calls: a (1), b (2), a (3) fails; the quiet ones pass between.
  EXPECT_EQ(Outcomes(Faults, "aqqbqab"), ".....X.");
  EXPECT_EQ(Faults.TotalCalls(), 4u);
  EXPECT_EQ(Faults.Calls(Kind::Quiet), 3u);
  EXPECT_EQ(Faults.Calls(Kind::A), 2u);
  // Once is all.
  EXPECT_EQ(Outcomes(Faults, "ababab"), "......");
}

TEST(FaultScheduleTest, UncountedKindsStillTakeTheirOwnFaults) {
  Schedule Faults;
  Faults.Uncounted(Kind::Quiet);
  Faults.Fail(Kind::Quiet, EFI_NO_MEDIA, 1, 1);
  EXPECT_EQ(Outcomes(Faults, "qqq"), ".?.");
}

TEST(FaultScheduleTest, AnNthFaultComesFirstAndLeavesTheKindsSkipAlone) {
  Schedule Faults;
  Faults.Fail(Kind::A, EFI_NO_MEDIA, 1, 1);
  Faults.FailNth(1, EFI_DEVICE_ERROR);
  // The first call is the Nth (X); the kind's skip is still whole, so the
  // second passes and the third takes the kind's fault.
  EXPECT_EQ(Outcomes(Faults, "aaaa"), "X.?.");
}

TEST(FaultScheduleTest, ClearDisarmsAndResetCallsZeroesTheCounts) {
  Schedule Faults;
  Faults.Fail(Kind::A, EFI_DEVICE_ERROR, 0, 0);
  Faults.FailNth(2, EFI_DEVICE_ERROR);
  Faults.Note(Kind::B);
  Faults.Clear();
  EXPECT_EQ(Outcomes(Faults, "abab"), "....");
  EXPECT_EQ(Faults.Calls(Kind::B), 3u) << "Note counts without faulting";
  Faults.ResetCalls();
  EXPECT_EQ(Faults.Calls(Kind::A), 0u);
  EXPECT_EQ(Faults.TotalCalls(), 0u);
}

}  // namespace
