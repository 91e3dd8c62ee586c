// The figures the bench lines carry: fastest and median of the rounds,
// ratios in thousandths, and their "1.234" form in a BENCH line.
#pragma once

#include "log.h"

inline void KeepFastest(UINT64 *Best, UINT64 Ticks) {
  if (*Best == 0 || Ticks < *Best) *Best = Ticks;
}

inline UINT64 Thousandths(UINT64 Part, UINT64 Whole) { return Whole == 0 ? 0 : Part * 1000 / Whole; }

// Sorts Values in place.
inline UINT64 Median(UINT64 *Values, UINTN Count) {
  for (UINTN I = 1; I < Count; ++I) {
    for (UINTN J = I; J > 0 && Values[J - 1] > Values[J]; --J) {
      UINT64 Swap = Values[J];
      Values[J] = Values[J - 1];
      Values[J - 1] = Swap;
    }
  }
  return Count == 0 ? 0 : Values[Count / 2];
}

// " Key=1.234" for a value in thousandths.
inline void LogThousandths(const char *Key, UINT64 Value) {
  Log(" ", Key, "=", Dec{Value / 1000}, ".", Dec{Value / 100 % 10}, Dec{Value / 10 % 10}, Dec{Value % 10});
}
