// A growing buffer of bytes in pool, for the packages the setup front end
// builds. A failed allocation is kept: every later append does nothing and
// Failed() stays TRUE, so a builder checks once at the end instead of after
// every record. Portable.
#pragma once

#include "platform/uefi.h"
#include "support/owners.h"

class ByteBuffer {
 public:
  constexpr ByteBuffer() = default;
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;

  void Append(const VOID *Bytes, UINTN Count);
  void AppendByte(UINT8 Byte) { Append(&Byte, 1); }
  void AppendUint16(UINT16 Value);
  void AppendUint32(UINT32 Value);
  // Room for Count bytes at the end, zeroed; NULL once the buffer failed.
  // The pointer holds until the next append.
  UINT8 *Extend(UINTN Count);
  // Writes over bytes already appended (a length filled in afterwards).
  void PatchUint32(UINTN Offset, UINT32 Value);

  const UINT8 *Bytes() const { return Data_.Get(); }
  UINTN Size() const { return Size_; }
  bool Failed() const { return Failed_; }
  void Clear();

  // Gives up the bytes; the caller releases them with FreePool.
  UINT8 *Release();

 private:
  PoolPointer<UINT8> Data_;
  UINTN Size_ = 0;
  UINTN Capacity_ = 0;
  bool Failed_ = false;
};
