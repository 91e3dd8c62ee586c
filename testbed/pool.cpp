#include "pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "code_address.h"
#include "freed_memory.h"

namespace testbed {

namespace {
constexpr uintptr_t kPoolAlignment = 8;
}  // namespace

Pool::~Pool() {
  for (auto &[Address, Block] : Live_) HostFree(Address);
}

// The host's allocator gives 16-byte alignment or more; a buffer that has
// it is moved 8 bytes on.
void *Pool::HostAllocate(UINTN Size) {
  if (!EightOnly_) return std::malloc(Size);
  auto *Host = static_cast<uint8_t *>(std::malloc(Size + kPoolAlignment));
  if (Host == nullptr) return nullptr;
  if (reinterpret_cast<uintptr_t>(Host) % (2 * kPoolAlignment) != 0) return Host;
  MarkFreed(Host, kPoolAlignment);
  Moved_[Host + kPoolAlignment] = Host;
  return Host + kPoolAlignment;
}

void Pool::HostFree(void *Buffer) {
  auto It = Moved_.find(Buffer);
  if (It == Moved_.end()) {
    std::free(Buffer);
    return;
  }
  UnmarkFreed(It->second, kPoolAlignment);
  std::free(It->second);
  Moved_.erase(It);
}

std::string PoolBlockText(const PoolBlock &Block) {
  std::ostringstream Text;
  Text << "allocation #" << Block.Serial << ", " << Block.Size << " bytes, by " << Block.Call;
  const std::string From = CodeAddressText(Block.Caller);
  if (!From.empty()) Text << " from " << From;
  return Text.str();
}

EFI_STATUS Pool::Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer, const char *Call, const void *Caller) {
  ++Attempts_;
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (Allowed_.count(Type) == 0) {
    std::ostringstream Text;
    Text << "AllocatePool with memory type " << Type << " (" << Size << " bytes)";
    Sink_(Text.str());
  }
  if (FailAt_ != 0 && Attempts_ >= FailAt_) {
    bool Fail = FailSticky_ || Attempts_ == FailAt_;
    if (!FailSticky_ && Attempts_ == FailAt_) FailAt_ = 0;
    if (Fail) return EFI_OUT_OF_RESOURCES;
  }
  if (Size > kLargestBuffer) return EFI_OUT_OF_RESOURCES;
  if (Size == 0 && ZeroBytesNull_) {
    *Buffer = nullptr;
    return EFI_SUCCESS;
  }
  // EDK2's pool hands out distinct pointers for zero bytes too.
  void *Address = HostAllocate(Size == 0 ? 1 : Size);
  if (Address == nullptr) return EFI_OUT_OF_RESOURCES;
  std::memset(Address, kFillByte, Size);
  Freed_.erase(Address);
  Live_[Address] = PoolBlock{Address, Size, Type, Attempts_, false, Call, Caller};
  *Buffer = Address;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::Free(VOID *Buffer) {
  auto It = Live_.find(Buffer);
  if (It == Live_.end()) {
    std::ostringstream Text;
    Text << (Freed_.count(Buffer) ? "FreePool of a buffer already freed: " : "FreePool of a pointer the pool never handed out: ")
         << Buffer;
    Sink_(Text.str());
    return EFI_INVALID_PARAMETER;
  }
  Live_.erase(It);
  Freed_.insert(Buffer);
  FreeLog_.push_back(Buffer);
  HostFree(Buffer);
  return EFI_SUCCESS;
}

void Pool::FailAllocation(uint64_t N, bool Sticky) {
  FailAt_ = N == 0 ? 0 : Attempts_ + N;
  FailSticky_ = Sticky;
}

void Pool::Adopt(const void *Buffer) {
  auto It = Live_.find(const_cast<void *>(Buffer));
  if (It == Live_.end()) {
    std::ostringstream Text;
    Text << "Adopt of a pointer that is not a live pool buffer: " << Buffer;
    Sink_(Text.str());
    return;
  }
  It->second.OwnedByTest = true;
}

UINTN Pool::SizeOf(const void *Buffer) const {
  auto It = Live_.find(const_cast<void *>(Buffer));
  return It == Live_.end() ? 0 : It->second.Size;
}

std::vector<PoolBlock> Pool::Leaks() const {
  std::vector<PoolBlock> Result;
  for (const auto &[Address, Block] : Live_) {
    if (!Block.OwnedByTest) Result.push_back(Block);
  }
  std::sort(Result.begin(), Result.end(), [](const PoolBlock &A, const PoolBlock &B) { return A.Serial < B.Serial; });
  return Result;
}

}  // namespace testbed
