// The testbed's pool: AllocatePool and FreePool with accounting.
//
// Every live buffer is recorded with its size, memory type, the number of
// the allocation that made it, and the service call that asked for it. The pool reports (as violations of the
// Testbed that owns it) a memory type other than the one allowed, a free of
// a pointer it never handed out, and a second free of the same buffer. A
// test can make the Nth allocation from now fail, to walk exhaustion through
// every allocation of an operation in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/uefi.h"

namespace testbed {

struct PoolBlock {
  void *Address;
  UINTN Size;
  EFI_MEMORY_TYPE Type;
  uint64_t Serial;     // 1 for the first allocation of the pool's life
  bool OwnedByTest;    // adopted: not a leak at the end of a test
  const char *Call;    // the service that allocated it for its caller: "AllocatePool", "LocateHandleBuffer", ...
  const void *Caller;  // the return address of that service call; NULL when not known
};

// What a leak report says of a buffer: "allocation #3, 40 bytes, by
// LocateHandleBuffer from ListVolumes+0x5c in harness".
std::string PoolBlockText(const PoolBlock &Block);

class Pool {
 public:
  using ViolationSink = std::function<void(const std::string &)>;
  explicit Pool(ViolationSink Sink) : Sink_(std::move(Sink)) {}
  ~Pool();
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  // The service bodies. Call names the service that allocates for its
  // caller, Caller that call's return address (NULL when not known); both
  // only go into the buffer's record, for the leak reports.
  EFI_STATUS Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer, const char *Call, const void *Caller);
  EFI_STATUS Free(VOID *Buffer);

  // Allocation number N (1 = the next one) from now fails with
  // EFI_OUT_OF_RESOURCES; 0 disarms. With Sticky, every allocation from that
  // one on fails.
  void FailAllocation(uint64_t N, bool Sticky = false);
  // Allocations attempted since the pool was made (failed ones included).
  uint64_t AllocationCount() const { return Attempts_; }

  // Marks a live buffer as belonging to the test, so that it is not reported
  // as a leak. Buffers that code under test hands out for good (a driver's
  // instance record) are adopted this way.
  void Adopt(const void *Buffer);

  bool IsLive(const void *Buffer) const { return Live_.count(const_cast<void *>(Buffer)) != 0; }
  // Size of a live buffer; 0 for anything else.
  UINTN SizeOf(const void *Buffer) const;
  // Live buffers that the test does not own, oldest first.
  std::vector<PoolBlock> Leaks() const;
  size_t LiveCount() const { return Live_.size(); }
  // Every buffer released so far, in the order of release.
  const std::vector<void *> &FreeLog() const { return FreeLog_; }

  // A request of 0 bytes answered EFI_SUCCESS with a NULL buffer, as
  // U-Boot's pool answers it (EDK2's gives a pointer of its own, as this
  // pool does by default).
  void AnswerZeroBytesWithNull(bool On) { ZeroBytesNull_ = On; }

  // From now on every buffer starts 8 bytes past a multiple of 16: the
  // 8-byte alignment that AllocatePool promises and no more, where the
  // host's allocator would often give more. Code that needs a larger
  // alignment (a Block I/O buffer for a device's IoAlign) then misses it
  // every time, not only when an address happens to be wrong. Under
  // AddressSanitizer the 8 bytes in front of such a buffer are unreadable.
  void AlignToEightOnly(bool On) { EightOnly_ = On; }

  // Memory types that Allocate accepts without a violation.
  void AllowType(EFI_MEMORY_TYPE Type) { Allowed_.insert(Type); }

  // Fill pattern for new buffers: pool contents are undefined on real
  // firmware, so code that relies on zeroes shows up.
  static constexpr uint8_t kFillByte = 0xAF;
  // The largest buffer the pool hands out; a larger request answers
  // EFI_OUT_OF_RESOURCES, as firmware's pool does when no free range of
  // memory is that large (a machine of 512 MiB, say). It also keeps the
  // host's memory from code that asks for gigabytes.
  static constexpr UINTN kLargestBuffer = 256u << 20;

 private:
  void *HostAllocate(UINTN Size);
  void HostFree(void *Buffer);

  ViolationSink Sink_;
  bool ZeroBytesNull_ = false;
  bool EightOnly_ = false;
  // Hashed: a listing of thousands of entries makes as many buffers, and
  // every allocation and release looks its pointer up here.
  std::unordered_map<void *, PoolBlock> Live_;
  std::unordered_set<void *> Freed_;
  std::vector<void *> FreeLog_;
  // The host allocation behind each buffer that AlignToEightOnly moved.
  std::unordered_map<void *, void *> Moved_;
  std::set<EFI_MEMORY_TYPE> Allowed_ = {EfiBootServicesData};
  uint64_t Attempts_ = 0;
  uint64_t FailAt_ = 0;
  bool FailSticky_ = false;
};

}  // namespace testbed
