#include "timestamp.h"

UINT64 ReadTimestampCounter() {
  UINT32 Low, High;
  // The generic timer's virtual count, CNTVCT (coprocessor 15, opcode 1,
  // c14), which UEFI keeps running; isb keeps the reading from being taken
  // ahead of earlier instructions.
  __asm__ __volatile__("isb\n\tmrrc p15, 1, %0, %1, c14" : "=r"(Low), "=r"(High) : : "memory");
  return (static_cast<UINT64>(High) << 32) | Low;
}
