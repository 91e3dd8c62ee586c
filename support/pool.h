// Boot-services pool: every buffer is EfiBootServicesData, and whoever
// receives one owns it and releases it with FreePool (or a PoolPointer).
#pragma once

#include "boot_services.h"
#include "memory.h"

// A new buffer of Size bytes with undefined contents, or NULL when the
// firmware refuses. A Size of 0 goes to the firmware unchanged. Inline:
// GetDirectoryList allocates several buffers for every entry it lists.
inline VOID *PoolAllocate(UINTN Size) {
  VOID *Buffer = nullptr;
  if (EFI_ERROR(gBootServices->AllocatePool(EfiBootServicesData, Size, &Buffer))) return nullptr;
  return Buffer;
}

// As PoolAllocate, with the Size bytes zero.
VOID *PoolAllocateZeroed(UINTN Size);

// A new buffer holding the first Size bytes of Source, which must have
// them and is not tested for NULL; NULL when the firmware refuses.
VOID *PoolAllocateCopy(UINTN Size, const VOID *Source);

// For a pointer that may be NULL: FreePool is never called with NULL.
inline void FreePoolIfSet(VOID *Buffer) {
  if (Buffer != nullptr) gBootServices->FreePool(Buffer);
}
