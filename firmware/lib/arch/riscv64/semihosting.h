// RISC-V semihosting: the operation number in a0, its parameter in a1, and
// EBREAK between two no-op shifts, the sequence QEMU
// (-semihosting-config enable=on) takes as a semihosting call rather than
// a breakpoint. The three instructions must be uncompressed and on one
// page, hence the alignment. The runner routes the console operations to
// the run's debug.log.
#pragma once

#include "platform/uefi_base.h"

// SYS_WRITE0: writes a zero-terminated text to the debug console.
constexpr UINT64 SemihostingWriteText = 0x04;

inline UINT64 SemihostingCall(UINT64 Operation, const void *Parameter) {
  register UINT64 A0 __asm__("a0") = Operation;
  register const void *A1 __asm__("a1") = Parameter;
  // "memory": the host reads the parameter's memory.
  __asm__ __volatile__(
      ".option push\n\t"
      ".option norvc\n\t"
      ".balign 16\n\t"
      "slli zero, zero, 0x1f\n\t"
      "ebreak\n\t"
      "srai zero, zero, 7\n\t"
      ".option pop"
      : "+r"(A0)
      : "r"(A1)
      : "memory");
  return A0;
}
