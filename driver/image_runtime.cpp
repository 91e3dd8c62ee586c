// The few C runtime routines that clang emits calls to on its own, even in a
// freestanding build: block copies and fills of records (struct assignment,
// zero-initialised locals). Only the firmware image links this file; the
// host build takes them from the C library.
//
// The image is compiled -ffreestanding, which stops clang from recognising
// the byte loops below (and those inside CopyBytes/ZeroBytes) as memset or
// memcpy and turning them back into calls to themselves.
#include <stddef.h>

#include "support.h"

extern "C" {

void *memcpy(void *Destination, const void *Source, size_t Count) { return CopyBytes(Destination, Source, Count); }

// CopyBytes already copies overlapping ranges correctly in both directions.
void *memmove(void *Destination, const void *Source, size_t Count) { return CopyBytes(Destination, Source, Count); }

void *memset(void *Buffer, int Value, size_t Count) {
  if (Value == 0) return ZeroBytes(Buffer, Count);
  auto *To = static_cast<UINT8 *>(Buffer);
  const auto Byte = static_cast<UINT8>(Value);
  for (size_t I = 0; I < Count; ++I) To[I] = Byte;
  return Buffer;
}

}  // extern "C"
