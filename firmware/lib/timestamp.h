// The CPU's timestamp counter, for benchmarks inside the firmware. Under
// software emulation it may count at a rate unrelated to wall time, so
// compare readings taken in the same run only.
#pragma once

#include "platform/uefi_base.h"

// The processor's free-running counter (arch/<arch>/timestamp_counter.cpp):
// the time stamp counter on x86-64, the virtual counter on AArch64.
UINT64 ReadTimestampCounter();

// Counter ticks per second, measured over Milliseconds of wall time
// (WaitWallTime, arch.h: not the firmware's Stall on x86, which U-Boot
// counts at a rate of its own guessing). Approximate, and up to 3 % high
// when the host is busy; for turning tick counts into readable numbers.
UINT64 MeasureTimestampFrequency(UINTN Milliseconds);
