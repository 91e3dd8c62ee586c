#include "timestamp.h"

#include "arch.h"

UINT64 MeasureTimestampFrequency(UINTN Milliseconds) {
  if (Milliseconds == 0) Milliseconds = 1;
  UINT64 Start = ReadTimestampCounter();
  WaitWallTime(Milliseconds * 1000);
  UINT64 Ticks = ReadTimestampCounter() - Start;
  return Ticks * 1000 / Milliseconds;
}
