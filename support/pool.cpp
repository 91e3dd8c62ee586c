#include "pool.h"

VOID *PoolAllocateZeroed(UINTN Size) {
  VOID *Buffer = PoolAllocate(Size);
  if (Buffer != nullptr && Size != 0) ZeroBytes(Buffer, Size);
  return Buffer;
}

VOID *PoolAllocateCopy(UINTN Size, const VOID *Source) {
  VOID *Buffer = PoolAllocate(Size);
  if (Buffer != nullptr && Size != 0 && Buffer != Source) CopyBytes(Buffer, Source, Size);
  return Buffer;
}
