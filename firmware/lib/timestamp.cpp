#include "timestamp.h"

#include "firmware.h"

UINT64 MeasureTimestampFrequency(UINTN Milliseconds) {
  if (Milliseconds == 0) Milliseconds = 1;
  UINT64 Start = ReadTimestampCounter();
  gBootServices->Stall(Milliseconds * 1000);
  UINT64 Ticks = ReadTimestampCounter() - Start;
  return Ticks * 1000 / Milliseconds;
}
