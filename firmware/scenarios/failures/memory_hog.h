// Every byte of boot-services memory the firmware will hand out, taken and
// given back: pages in runs halving down to one page, then pool of every
// size halving down to 8 bytes, each size taken until the firmware refuses
// it. The pieces are chained through their own first bytes, so taking and
// giving back need no memory of their own. Nothing may be logged while the
// memory is taken: the console may need pool.
#pragma once

#include "platform/uefi.h"

class MemoryHog {
 public:
  constexpr MemoryHog() = default;
  MemoryHog(const MemoryHog &) = delete;
  MemoryHog &operator=(const MemoryHog &) = delete;
  ~MemoryHog() { GiveBack(); }

  void TakeAll();
  void GiveBack();
  // Pages and bytes of pool held now.
  UINTN Pages() const { return Pages_; }
  UINTN PoolBytes() const { return PoolBytes_; }

 private:
  struct PAGE_RUN {
    PAGE_RUN *Next;
    UINTN Pages;
  };
  struct POOL_PIECE {
    POOL_PIECE *Next;
  };
  PAGE_RUN *Runs_ = nullptr;
  POOL_PIECE *Pieces_ = nullptr;
  UINTN Pages_ = 0;
  UINTN PoolBytes_ = 0;
};
