// Copying, zeroing and filling bytes, for every image and for the runtime
// routines the compiler calls (runtime.cpp). Eight bytes a step, then what
// remains one byte at a time.
#pragma once

#include "../platform/uefi_base.h"

// Copies ByteCount bytes; correct for overlapping ranges in both
// directions. When Source lies below an overlapping Destination the copy
// runs from the last byte down, one byte at a time; otherwise it runs
// upward. ByteCount 0 copies nothing. Returns Destination.
VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN ByteCount);

// Writes Count bytes of Value (the routine behind memset). Returns Buffer.
VOID *SetMemory(VOID *Buffer, UINTN Count, UINT8 Value);

// Writes ByteCount zero bytes. Returns Buffer.
inline VOID *ZeroBytes(VOID *Buffer, UINTN ByteCount) { return SetMemory(Buffer, ByteCount, 0); }

// CopyBytes and ZeroBytes for the few dozen bytes that GetDirectoryList
// moves once per listed entry, where a call into another file and its
// return cost about as much as the bytes themselves. The loops stay plain:
// the unrolled and vectorised forms the compiler would make of them (with
// their run-time checks, and the vector registers a callee must save) cost
// more than the bytes they move. Eight-byte words, then one step each of
// four, two and one bytes.

// The two ranges must not overlap.
inline void CopyBytesInline(VOID *Destination, const VOID *Source, UINTN ByteCount) {
  auto *To = static_cast<UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
#pragma clang loop vectorize(disable) unroll(disable)
  for (UINTN I = 0; I < ByteCount / 8; ++I) {
    UINT64 Word;
    __builtin_memcpy(&Word, From, 8);
    __builtin_memcpy(To, &Word, 8);
    From += 8;
    To += 8;
  }
  if ((ByteCount & 4) != 0) {
    UINT32 Half;
    __builtin_memcpy(&Half, From, 4);
    __builtin_memcpy(To, &Half, 4);
    From += 4;
    To += 4;
  }
  if ((ByteCount & 2) != 0) {
    UINT16 Quarter;
    __builtin_memcpy(&Quarter, From, 2);
    __builtin_memcpy(To, &Quarter, 2);
    From += 2;
    To += 2;
  }
  if ((ByteCount & 1) != 0) *To = *From;
}

inline void ZeroBytesInline(VOID *Buffer, UINTN ByteCount) {
  auto *To = static_cast<UINT8 *>(Buffer);
  const UINT64 Zero = 0;
#pragma clang loop vectorize(disable) unroll(disable)
  for (UINTN I = 0; I < ByteCount / 8; ++I) {
    __builtin_memcpy(To, &Zero, 8);
    To += 8;
  }
  if ((ByteCount & 4) != 0) {
    const UINT32 Half = 0;
    __builtin_memcpy(To, &Half, 4);
    To += 4;
  }
  if ((ByteCount & 2) != 0) {
    const UINT16 Quarter = 0;
    __builtin_memcpy(To, &Quarter, 2);
    To += 2;
  }
  if ((ByteCount & 1) != 0) *To = 0;
}
