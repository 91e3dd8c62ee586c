#include "byte_buffer.h"

#include "support/memory.h"

UINT8 *ByteBuffer::Extend(UINTN Count) {
  if (Failed_) return nullptr;
  if (Count > Capacity_ - Size_) {
    UINTN Wanted = Capacity_ < 256 ? 256 : Capacity_;
    while (Wanted - Size_ < Count) {
      if (Wanted > (UINTN{1} << 30)) {
        Failed_ = true;
        return nullptr;
      }
      Wanted *= 2;
    }
    UINT8 *Grown = static_cast<UINT8 *>(PoolAllocate(Wanted));
    if (Grown == nullptr) {
      Failed_ = true;
      return nullptr;
    }
    if (Size_ > 0) CopyBytes(Grown, Data_.Get(), Size_);
    Data_.Reset(Grown);
    Capacity_ = Wanted;
  }
  UINT8 *Room = Data_.Get() + Size_;
  SetMemory(Room, Count, 0);
  Size_ += Count;
  return Room;
}

void ByteBuffer::Append(const VOID *Bytes, UINTN Count) {
  UINT8 *Room = Extend(Count);
  if (Room != nullptr && Count > 0) CopyBytes(Room, Bytes, Count);
}

void ByteBuffer::AppendUint16(UINT16 Value) {
  UINT8 Bytes[2] = {static_cast<UINT8>(Value), static_cast<UINT8>(Value >> 8)};
  Append(Bytes, 2);
}

void ByteBuffer::AppendUint32(UINT32 Value) {
  UINT8 Bytes[4] = {static_cast<UINT8>(Value), static_cast<UINT8>(Value >> 8), static_cast<UINT8>(Value >> 16),
                    static_cast<UINT8>(Value >> 24)};
  Append(Bytes, 4);
}

void ByteBuffer::PatchUint32(UINTN Offset, UINT32 Value) {
  if (Failed_ || Offset > Size_ || Size_ - Offset < 4) return;
  UINT8 *At = Data_.Get() + Offset;
  for (UINTN I = 0; I < 4; ++I) At[I] = static_cast<UINT8>(Value >> (8 * I));
}

void ByteBuffer::Clear() {
  Data_.Reset();
  Size_ = 0;
  Capacity_ = 0;
  Failed_ = false;
}

UINT8 *ByteBuffer::Release() {
  UINT8 *Bytes = Data_.Release();
  Size_ = 0;
  Capacity_ = 0;
  return Bytes;
}
