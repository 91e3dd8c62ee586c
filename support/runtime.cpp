// The C runtime routines that clang emits calls to on its own, even in a
// freestanding build: block copies and fills of records (struct assignment,
// zero-initialised locals). Every firmware image links this file, on both
// architectures; the host build takes them from the C library.
#include <stddef.h>

#include "memory.h"

extern "C" {

void *memcpy(void *Destination, const void *Source, size_t Count) { return CopyBytes(Destination, Source, Count); }

// CopyBytes already copies overlapping ranges correctly in both directions.
void *memmove(void *Destination, const void *Source, size_t Count) { return CopyBytes(Destination, Source, Count); }

void *memset(void *Buffer, int Value, size_t Count) { return SetMemory(Buffer, Count, static_cast<UINT8>(Value)); }

}  // extern "C"
