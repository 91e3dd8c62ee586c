// The CPU's timestamp counter, for benchmarks inside the firmware. Under
// software emulation it counts at a rate unrelated to wall time, so compare
// readings taken in the same run only.
#pragma once

#include "platform/uefi_base.h"

inline UINT64 ReadTimestampCounter() {
  UINT32 Low, High;
  // lfence keeps earlier instructions from drifting past the reading.
  __asm__ __volatile__("lfence\n\trdtsc" : "=a"(Low), "=d"(High) : : "memory");
  return (static_cast<UINT64>(High) << 32) | Low;
}

// Counter ticks per second, measured against the firmware's Stall over
// Milliseconds. Approximate; for turning tick counts into readable numbers.
UINT64 MeasureTimestampFrequency(UINTN Milliseconds);
