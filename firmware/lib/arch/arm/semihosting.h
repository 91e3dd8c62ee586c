// Arm semihosting on 32-bit ARM in Thumb state: the operation number in r0,
// its parameter in r1, then SVC #0xAB, which QEMU (-semihosting-config
// enable=on) handles; a machine without a debugger takes it as a
// supervisor call. The runner routes the console operations to the run's
// debug.log.
#pragma once

#include "platform/uefi_base.h"

// SYS_WRITE0: writes a zero-terminated text to the debug console.
constexpr UINT32 SemihostingWriteText = 0x04;

inline UINT32 SemihostingCall(UINT32 Operation, const void *Parameter) {
  register UINT32 R0 __asm__("r0") = Operation;
  register const void *R1 __asm__("r1") = Parameter;
  // "memory": the host reads the parameter's memory.
  __asm__ __volatile__("svc #0xab" : "+r"(R0) : "r"(R1) : "memory");
  return R0;
}
