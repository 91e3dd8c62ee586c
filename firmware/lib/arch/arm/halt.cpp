#include "arch.h"

void HaltForever() {
  for (;;) __asm__ __volatile__("cpsid if\n\twfi");
}
