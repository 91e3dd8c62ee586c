#include "query_buffer.h"

#include "pool.h"

BOOLEAN RetryWithLargerBuffer(EFI_STATUS *Status, VOID **Buffer, UINTN BufferSize, UINTN *HeldSize) {
  // The first pass allocates whatever the status variable held.
  if (*Buffer == nullptr && BufferSize != 0) *Status = EFI_BUFFER_TOO_SMALL;

  if (*Status == EFI_BUFFER_TOO_SMALL) {
    // A query that asks again for no more than it was just given would keep
    // the boot in this loop for ever; one that asks for a little more every
    // time would keep it there nearly as long, and take the pool with it.
    // Both end as a query that could not be answered: the status stays
    // EFI_BUFFER_TOO_SMALL.
    const bool NoProgress = *Buffer != nullptr && BufferSize <= *HeldSize;
    FreePoolIfSet(*Buffer);
    *Buffer = nullptr;
    *HeldSize = 0;
    if (NoProgress || BufferSize > RetryBufferLimit) return FALSE;

    *Buffer = PoolAllocateZeroed(BufferSize);
    if (*Buffer != nullptr) {
      *HeldSize = BufferSize;
      return TRUE;
    }
    *Status = EFI_OUT_OF_RESOURCES;
  }

  if (EFI_ERROR(*Status) && *Buffer != nullptr) {
    gBootServices->FreePool(*Buffer);
    *Buffer = nullptr;
    *HeldSize = 0;
  }
  return FALSE;
}
