#include "arch.h"

void HaltForever() {
  // Supervisor interrupts off (sstatus.SIE), then wait.
  for (;;) __asm__ __volatile__("csrci sstatus, 2\n\twfi");
}
