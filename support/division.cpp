// 64-bit division on the 32-bit machines, which have no instruction for it:
// clang turns UINT64 / and % into calls to the helpers the Windows targets
// name, and a freestanding image must bring them. The driver needs none
// (its image does not link this file, so a division added there fails to
// link); the front ends and the test applications print 64-bit numbers.
// On the 64-bit machines this file is empty.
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

UINT64 Magnitude(INT64 Value) { return Value < 0 ? UINT64{0} - static_cast<UINT64>(Value) : static_cast<UINT64>(Value); }

// C's rules: the quotient rounds toward zero, the remainder takes the
// dividend's sign.
QUOTIENT_AND_REMAINDER DivideSigned(INT64 Dividend, INT64 Divisor) {
  QUOTIENT_AND_REMAINDER Result = DivideUnsigned(Magnitude(Dividend), Magnitude(Divisor));
  if ((Dividend < 0) != (Divisor < 0)) Result.Quotient = UINT64{0} - Result.Quotient;
  if (Dividend < 0) Result.Remainder = UINT64{0} - Result.Remainder;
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
__attribute__((stdcall)) INT64 SignedDivide(INT64 Dividend, INT64 Divisor) __asm__("__alldiv");
__attribute__((stdcall)) INT64 SignedRemainder(INT64 Dividend, INT64 Divisor) __asm__("__allrem");

__attribute__((stdcall)) UINT64 UnsignedDivide(UINT64 Dividend, UINT64 Divisor) { return DivideUnsigned(Dividend, Divisor).Quotient; }
__attribute__((stdcall)) UINT64 UnsignedRemainder(UINT64 Dividend, UINT64 Divisor) { return DivideUnsigned(Dividend, Divisor).Remainder; }
__attribute__((stdcall)) INT64 SignedDivide(INT64 Dividend, INT64 Divisor) {
  return static_cast<INT64>(DivideSigned(Dividend, Divisor).Quotient);
}
__attribute__((stdcall)) INT64 SignedRemainder(INT64 Dividend, INT64 Divisor) {
  return static_cast<INT64>(DivideSigned(Dividend, Divisor).Remainder);
}
}  // extern "C"
#endif
