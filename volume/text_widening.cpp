// Eight-bit device texts as UCS-2.
#include "../driver/support.h"
#include "storage_describers.h"

namespace {

// Bytes before the first zero byte, looking at no more than MaxBytes.
UINTN BoundedLength(const UINT8 *Text, UINTN MaxBytes) {
  UINTN Length = 0;
  while (Length < MaxBytes && Text[Length] != 0) ++Length;
  return Length;
}

}  // namespace

void WidenInto(CHAR16 *Destination, const UINT8 *Text, UINTN MaxUnits) {
  UINTN Length = BoundedLength(Text, MaxUnits);
  // Sign extension, not zero extension: platforms that store these names
  // widen them the same way, so 0xE9 becomes 0xFFE9 everywhere.
  for (UINTN Index = 0; Index < Length; ++Index) Destination[Index] = static_cast<CHAR16>(static_cast<INT16>(static_cast<INT8>(Text[Index])));
  Destination[Length] = 0;
}

CHAR16 *WidenText(const UINT8 *Text, UINTN MaxBytes) {
  UINTN Length = BoundedLength(Text, MaxBytes);
  auto *Wide = static_cast<CHAR16 *>(PoolAllocateZeroed((Length + 1) * sizeof(CHAR16)));
  if (Wide == nullptr) return nullptr;
  WidenInto(Wide, Text, Length);
  return Wide;
}
