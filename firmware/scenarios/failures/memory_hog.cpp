#include "memory_hog.h"

#include "firmware.h"

namespace {

// 256 MiB of pages and 1 MiB of pool: the sizes halve from here.
constexpr UINTN LargestRun = UINTN{1} << 16;
constexpr UINTN LargestPiece = UINTN{1} << 20;

}  // namespace

void MemoryHog::TakeAll() {
  for (UINTN Pages = LargestRun; Pages != 0; Pages /= 2) {
    for (;;) {
      EFI_PHYSICAL_ADDRESS Address = 0;
      if (EFI_ERROR(gBootServices->AllocatePages(AllocateAnyPages, EfiBootServicesData, Pages, &Address))) break;
      auto *Run = reinterpret_cast<PAGE_RUN *>(static_cast<UINTN>(Address));
      Run->Next = Runs_;
      Run->Pages = Pages;
      Runs_ = Run;
      Pages_ += Pages;
    }
  }
  for (UINTN Size = LargestPiece; Size >= sizeof(POOL_PIECE); Size /= 2) {
    for (;;) {
      VOID *Buffer = nullptr;
      if (EFI_ERROR(gBootServices->AllocatePool(EfiBootServicesData, Size, &Buffer)) || Buffer == nullptr) break;
      auto *Piece = static_cast<POOL_PIECE *>(Buffer);
      Piece->Next = Pieces_;
      Pieces_ = Piece;
      PoolBytes_ += Size;
    }
  }
}

void MemoryHog::GiveBack() {
  while (Pieces_ != nullptr) {
    POOL_PIECE *Next = Pieces_->Next;
    gBootServices->FreePool(Pieces_);
    Pieces_ = Next;
  }
  while (Runs_ != nullptr) {
    PAGE_RUN *Next = Runs_->Next;
    gBootServices->FreePages(reinterpret_cast<UINTN>(Runs_), Runs_->Pages);
    Runs_ = Next;
  }
  Pages_ = 0;
  PoolBytes_ = 0;
}
