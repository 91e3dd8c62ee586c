#include "timestamp.h"

UINT64 ReadTimestampCounter() {
  UINT64 Count;
  // The time CSR, which the SBI firmware lets supervisor mode read; 10 MHz
  // on QEMU's virt board (MeasureTimestampFrequency measures it anyway).
  __asm__ __volatile__("rdtime %0" : "=r"(Count) : : "memory");
  return Count;
}
