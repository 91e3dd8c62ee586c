// Division on the 32-bit machines, which have no instruction for it: clang
// turns a UINT64 division or remainder into a call to the helpers the
// Windows target names (IA32: __aulldiv, __aullrem; ARM: __rt_udiv64, which
// gives both), and a freestanding image must bring them. On ARM even a
// 32-bit division is a call (__rt_udiv): ARMv7-A leaves the divide
// instructions optional, and the target does not assume them. The driver needs
// none (its image does not link this file, so a division added there fails
// to link); the front ends and the test applications print 64-bit numbers.
// Only the helpers some image calls are here: a signed division would fail
// to link, and gets its helper then. On the
// 64-bit machines this file is empty.
#include "platform/uefi_base.h"

#if defined(__i386__) || defined(__arm__)
namespace {

struct QUOTIENT_AND_REMAINDER {
  UINT64 Quotient;
  UINT64 Remainder;
};

// Shift and subtract, one bit a step: nothing here may divide, or the
// helper would call itself. A zero divisor gives an all-ones quotient (the
// hardware would fault; no caller divides by zero).
QUOTIENT_AND_REMAINDER DivideUnsigned(UINT64 Dividend, UINT64 Divisor) {
  QUOTIENT_AND_REMAINDER Result = {0, 0};
  for (int Bit = 63; Bit >= 0; --Bit) {
    Result.Remainder = (Result.Remainder << 1) | ((Dividend >> Bit) & 1);
    Result.Quotient <<= 1;
    if (Result.Remainder >= Divisor) {
      Result.Remainder -= Divisor;
      Result.Quotient |= 1;
    }
  }
  return Result;
}

}  // namespace
#endif

#if defined(__i386__)
// IA32: the dividend and the divisor on the stack, the result in EDX:EAX,
// the callee pops its 16 bytes of arguments (stdcall), under the names
// given without stdcall's decoration.
extern "C" {
__attribute__((stdcall)) UINT64 UnsignedDivide(UINT64 Dividend, UINT64 Divisor) __asm__("__aulldiv");
__attribute__((stdcall)) UINT64 UnsignedRemainder(UINT64 Dividend, UINT64 Divisor) __asm__("__aullrem");

__attribute__((stdcall)) UINT64 UnsignedDivide(UINT64 Dividend, UINT64 Divisor) { return DivideUnsigned(Dividend, Divisor).Quotient; }
__attribute__((stdcall)) UINT64 UnsignedRemainder(UINT64 Dividend, UINT64 Divisor) { return DivideUnsigned(Dividend, Divisor).Remainder; }
}  // extern "C"
#endif

#if defined(__arm__)
// 32-bit ARM: the divisor in r0:r1 and the dividend in r2:r3 (the reverse
// of C's order), the quotient back in r0:r1 and the remainder in r2:r3,
// which no C return type gives. The helper leaves C through a record on
// the stack: the worker fills it (its fifth argument, on the stack, is the
// record's address) and the helper loads it into r0 to r3. The stack stays
// 8-byte aligned across the call.
extern "C" {
void FillUnsignedDivision(UINT64 Divisor, UINT64 Dividend, QUOTIENT_AND_REMAINDER *Result) {
  *Result = DivideUnsigned(Dividend, Divisor);
}

// The 32-bit helper: the divisor in r0 and the dividend in r1, the quotient
// back in r0 and the remainder in r1, which is a UINT64 result with the
// remainder in its upper half.
UINT64 UnsignedDivision32(UINT32 Divisor, UINT32 Dividend) __asm__("__rt_udiv");
UINT64 UnsignedDivision32(UINT32 Divisor, UINT32 Dividend) {
  const QUOTIENT_AND_REMAINDER Result = DivideUnsigned(Dividend, Divisor);
  return (Result.Remainder << 32) | Result.Quotient;
}

__attribute__((naked)) void UnsignedDivision() __asm__("__rt_udiv64");
__attribute__((naked)) void UnsignedDivision() {
  __asm__(
      "push {r4, lr}\n\t"
      "sub sp, sp, #24\n\t"
      "add r4, sp, #8\n\t"
      "str r4, [sp]\n\t"
      "bl FillUnsignedDivision\n\t"
      "ldm r4, {r0, r1, r2, r3}\n\t"
      "add sp, sp, #24\n\t"
      "pop {r4, pc}");
}
}  // extern "C"
#endif
