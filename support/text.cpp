#include "text.h"

#include "pool.h"

UINTN TextLength(const CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) ++Length;
  return Length;
}

UINTN TextLengthWithin(const CHAR16 *Text, UINTN Limit) {
  UINTN Length = 0;
  while (Length < Limit && Text[Length] != 0) ++Length;
  return Length;
}

bool SameText(const CHAR16 *A, const CHAR16 *B) {
  if (A == nullptr || B == nullptr) return A == B;
  UINTN I = 0;
  while (A[I] != 0 && A[I] == B[I]) ++I;
  return A[I] == B[I];
}

CHAR16 *TextDuplicate(const CHAR16 *Text) {
  UINTN Bytes = (TextLength(Text) + 1) * sizeof(CHAR16);
  auto *Copy = static_cast<CHAR16 *>(PoolAllocateZeroed(Bytes));
  if (Copy == nullptr) return nullptr;
  CopyBytes(Copy, Text, Bytes);
  return Copy;
}

CHAR16 *TextCopyPadded(CHAR16 *Destination, const CHAR16 *Source, UINTN Count) {
  UINTN Written = 0;
  while (Written < Count && Source[Written] != 0) {
    Destination[Written] = Source[Written];
    ++Written;
  }
  ZeroBytes(Destination + Written, (Count - Written) * sizeof(CHAR16));
  return Destination;
}

CHAR16 *TextAppend(CHAR16 *Destination, const CHAR16 *Source) {
  CHAR16 *To = Destination + TextLength(Destination);
  while (*Source != 0) *To++ = *Source++;
  *To = 0;
  return Destination;
}
