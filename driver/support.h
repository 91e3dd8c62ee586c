// Memory, pool and text routines that every part of the driver rests on,
// the grow-and-retry loop for variable-size firmware records, and small
// owners that release pool buffers when they go out of scope.
#pragma once

#include "instance.h"

// Copies ByteCount bytes; correct for overlapping ranges in both directions.
// Returns Destination.
VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN ByteCount);

// Writes ByteCount zero bytes. Returns Buffer.
VOID *ZeroBytes(VOID *Buffer, UINTN ByteCount);

// Pool of type EfiBootServicesData. NULL when the firmware refuses. The
// caller owns the buffer and releases it with FreePool.
VOID *PoolAllocate(UINTN Size);
VOID *PoolAllocateZeroed(UINTN Size);
// A new buffer holding the first Size bytes of Source (which must have them).
VOID *PoolAllocateCopy(UINTN Size, const VOID *Source);

// A pool copy of Text with its terminator, or NULL. Text must not be NULL.
CHAR16 *TextDuplicate(const CHAR16 *Text);

// Units of Text before its zero unit.
UINTN TextLength(const CHAR16 *Text);

// Units of Text before its zero unit, reading no more than Limit units: a
// text that fills a fixed field without a terminator counts as Limit units.
UINTN TextLengthWithin(const CHAR16 *Text, UINTN Limit);

// Writes exactly Count units: Source up to its terminator or Count units,
// then zero units. A Source of Count units or more leaves no terminator.
CHAR16 *TextCopyPadded(CHAR16 *Destination, const CHAR16 *Source, UINTN Count);

// Appends Source behind Destination's text; the caller guarantees the room.
CHAR16 *TextAppend(CHAR16 *Destination, const CHAR16 *Source);

// The largest buffer RetryWithLargerBuffer hands to a query. The records
// it fetches are an EFI_FILE_INFO (at most 592 bytes for a 255-unit FAT
// name) and a volume label (a few dozen units); the largest record the
// driver takes anywhere is one directory Read of 32,856 bytes. About twice
// that is far above any real answer, and a query that keeps asking for a
// little more is given no buffer above 64 KiB.
inline constexpr UINTN RetryBufferLimit = 64 * 1024;

// Drives a query that answers EFI_BUFFER_TOO_SMALL with the size it needs:
//
//   VOID *Buffer = nullptr; UINTN Size = 280, Held = 0; EFI_STATUS Status;
//   while (RetryWithLargerBuffer(&Status, &Buffer, Size, &Held))
//     Status = Query(&Size, Buffer);
//
// TRUE asks for another query into a fresh zero-filled buffer of Size bytes.
// FALSE ends the loop: on success the buffer holds the answer (the caller
// owns it); on failure it is released and NULL, and Status is the query's
// error, EFI_OUT_OF_RESOURCES when the pool ran out, or EFI_BUFFER_TOO_SMALL
// for a query that asked again for no more than the buffer it was given or
// for more than RetryBufferLimit bytes. EFI_BUFFER_TOO_SMALL rather than
// EFI_OUT_OF_RESOURCES: the pool did not run out, and no caller may take a
// hostile record for an exhausted machine and give up a whole list over it.
// *HeldSize tracks the size of the buffer currently held; start it at 0.
BOOLEAN RetryWithLargerBuffer(EFI_STATUS *Status, VOID **Buffer, UINTN BufferSize, UINTN *HeldSize);

// Firmware that answers success with a NULL interface has handed out
// nothing: the three lookups below report that as EFI_NOT_FOUND, so a
// caller tests one status and never reads through NULL.
inline EFI_STATUS AbsentWhenNull(EFI_STATUS Status, const VOID *Interface) {
  return !EFI_ERROR(Status) && Interface == nullptr ? EFI_NOT_FOUND : Status;
}

// The handle's Protocol interface through HandleProtocol.
template <typename Protocol>
EFI_STATUS GetHandleProtocol(EFI_HANDLE Handle, Protocol **Interface) {
  EFI_STATUS Status = gBootServices->HandleProtocol(Handle, ProtocolGuid<Protocol>(), reinterpret_cast<VOID **>(Interface));
  return AbsentWhenNull(Status, *Interface);
}

// The handle's Protocol interface through OpenProtocol with GET_PROTOCOL and
// no agent: nothing to close afterwards.
template <typename Protocol>
EFI_STATUS GetProtocolInterface(EFI_HANDLE Handle, Protocol **Interface) {
  EFI_STATUS Status = gBootServices->OpenProtocol(Handle, ProtocolGuid<Protocol>(), reinterpret_cast<VOID **>(Interface), nullptr,
                                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  return AbsentWhenNull(Status, *Interface);
}

// The first Protocol interface in the system through LocateProtocol.
template <typename Protocol>
EFI_STATUS LocateFirstProtocol(Protocol **Interface) {
  EFI_STATUS Status = gBootServices->LocateProtocol(ProtocolGuid<Protocol>(), nullptr, reinterpret_cast<VOID **>(Interface));
  return AbsentWhenNull(Status, *Interface);
}

// Owns one pool buffer and releases it with FreePool when it goes out of
// scope, so every early return is leak-free.
template <typename T>
class PoolPointer {
 public:
  PoolPointer() = default;
  explicit PoolPointer(T *Pointer) : Pointer_(Pointer) {}
  PoolPointer(const PoolPointer &) = delete;
  PoolPointer &operator=(const PoolPointer &) = delete;
  ~PoolPointer() { Reset(); }

  T *Get() const { return Pointer_; }
  T *operator->() const { return Pointer_; }
  explicit operator bool() const { return Pointer_ != nullptr; }

  // Gives up ownership without releasing.
  T *Release() {
    T *Pointer = Pointer_;
    Pointer_ = nullptr;
    return Pointer;
  }

  void Reset(T *Pointer = nullptr) {
    if (Pointer_ != nullptr) gBootServices->FreePool(Pointer_);
    Pointer_ = Pointer;
  }

  // For out-parameters of services that allocate for their caller.
  T **Receive() {
    Reset();
    return &Pointer_;
  }

 private:
  T *Pointer_ = nullptr;
};

// Releases Buffer when it is not NULL.
inline void FreePoolIfSet(VOID *Buffer) {
  if (Buffer != nullptr) gBootServices->FreePool(Buffer);
}
