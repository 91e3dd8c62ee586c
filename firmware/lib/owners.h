// Owners of what a test application borrows from the firmware: a pool
// buffer, a handle buffer, and (open_file.h) an open file. Each releases
// what it holds when it goes out of scope, so a check that gives up early
// leaks nothing. These two reach the pool through gBootServices.
//
// None of them may be a global: nothing runs static constructors or
// destructors in these images. They live on the stack, or inside a struct
// that does.
#pragma once

#include "firmware.h"
#include "open_file.h"

// Owns one boot-services pool buffer and releases it with FreePool when it
// goes out of scope or when Reset gives it another.
template <typename T>
class PoolBuffer {
 public:
  PoolBuffer() = default;
  explicit PoolBuffer(T *Pointer) : Pointer_(Pointer) {}
  PoolBuffer(const PoolBuffer &) = delete;
  PoolBuffer &operator=(const PoolBuffer &) = delete;
  ~PoolBuffer() { Reset(); }

  T *Get() const { return Pointer_; }
  T *operator->() const { return Pointer_; }

  // Gives up ownership without releasing; the caller owns the buffer.
  T *Release() {
    T *Pointer = Pointer_;
    Pointer_ = nullptr;
    return Pointer;
  }

  void Reset(T *Pointer = nullptr) {
    FreePoolIfSet(Pointer_);
    Pointer_ = Pointer;
  }

  // For out-parameters of services that allocate for their caller: releases
  // what is held, and the service's answer is owned from then on.
  T **Receive() {
    Reset();
    return &Pointer_;
  }

 private:
  T *Pointer_ = nullptr;
};

// The handles LocateHandleBuffer answers, released with FreePool when the
// owner goes out of scope. Empty (Count 0) until a Locate succeeds, and
// after a failed one.
class HandleBuffer {
 public:
  HandleBuffer() = default;
  HandleBuffer(const HandleBuffer &) = delete;
  HandleBuffer &operator=(const HandleBuffer &) = delete;

  // Every handle with Protocol installed; with Protocol NULL, every handle.
  // Returns LocateHandleBuffer's status (EFI_NOT_FOUND when there is none).
  EFI_STATUS Locate(EFI_GUID *Protocol) {
    Count_ = 0;
    EFI_STATUS Status =
        gBootServices->LocateHandleBuffer(Protocol != nullptr ? ByProtocol : AllHandles, Protocol, nullptr, &Count_, Handles_.Receive());
    if (EFI_ERROR(Status)) {
      Handles_.Reset();
      Count_ = 0;
    }
    return Status;
  }

  UINTN Count() const { return Count_; }
  EFI_HANDLE operator[](UINTN Index) const { return Handles_.Get()[Index]; }
  EFI_HANDLE *Get() const { return Handles_.Get(); }

 private:
  PoolBuffer<EFI_HANDLE> Handles_;
  UINTN Count_ = 0;
};
