#include "memory.h"

// Images are compiled -ffreestanding, which stops clang from recognising
// these loops as memcpy or memset and turning them back into calls to the
// runtime routines that are built on them.

VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN Count) {
  auto *To = static_cast<UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
  if (Count == 0) return Destination;

  // A source below an overlapping destination must be copied from the top,
  // or the first bytes would overwrite what is still to be read.
  if (From < To && To <= From + Count - 1) {
    for (UINTN I = Count; I > 0; --I) To[I - 1] = From[I - 1];
    return Destination;
  }

  UINTN Words = Count / 8;
  for (UINTN I = 0; I < Words; ++I) {
    UINT64 Word;
    __builtin_memcpy(&Word, From, 8);
    __builtin_memcpy(To, &Word, 8);
    From += 8;
    To += 8;
  }
  for (UINTN I = 0; I < Count % 8; ++I) To[I] = From[I];
  return Destination;
}

VOID *SetMemory(VOID *Buffer, UINTN Count, UINT8 Value) {
  auto *To = static_cast<UINT8 *>(Buffer);
  const UINT64 Word = 0x0101010101010101ULL * Value;
  for (UINTN I = 0; I < Count / 8; ++I) {
    __builtin_memcpy(To, &Word, 8);
    To += 8;
  }
  for (UINTN I = 0; I < Count % 8; ++I) To[I] = Value;
  return Buffer;
}
