// Wall time from the firmware's Stall, which counts it on the same timer
// the counter reads (timestamp_counter.cpp) at the rate the board declares.
#include "arch.h"
#include "firmware.h"

void WaitWallTime(UINTN Microseconds) { gBootServices->Stall(Microseconds); }
