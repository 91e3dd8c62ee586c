// A pool buffer for a Block I/O transfer. ReadBlocks refuses, with
// EFI_INVALID_PARAMETER and without going near the device, a buffer that
// is not on the media's IoAlign boundary (0 and 1 mean any address, other
// values are powers of two), and pool memory is only 8-byte aligned.
#pragma once

#include "owners.h"

// Owns a zero-filled pool buffer and hands out the Size bytes of it that
// start on an IoAlign boundary. The pool is asked for IoAlign bytes more
// than Size (one more when IoAlign is 0 or 1), so a transfer of 0 bytes
// also gets a buffer that is not NULL: U-Boot's pool answers a request of
// 0 bytes with success and NULL.
class IoBuffer {
 public:
  IoBuffer(UINTN Size, UINT32 IoAlign);
  IoBuffer(const IoBuffer &) = delete;
  IoBuffer &operator=(const IoBuffer &) = delete;

  // The aligned buffer; NULL when the pool cannot give one, or when
  // IoAlign is no power of two, which no buffer can be known to meet.
  VOID *Get() const { return Aligned_; }

 private:
  PoolPointer<UINT8> Pool_;
  VOID *Aligned_ = nullptr;
};
