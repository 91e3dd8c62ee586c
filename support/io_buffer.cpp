#include "io_buffer.h"

IoBuffer::IoBuffer(UINTN Size, UINT32 IoAlign) {
  const UINTN Align = IoAlign > 1 ? IoAlign : 1;
  if ((Align & (Align - 1)) != 0) return;
  // On the 32-bit machines a block size near 4 GiB and the alignment can
  // add up past UINTN.
  if (Size > ~static_cast<UINTN>(0) - Align) return;
  Pool_.Reset(static_cast<UINT8 *>(PoolAllocateZeroed(Size + Align)));
  if (!Pool_) return;
  // The bytes from the pool's address up to the next multiple of Align.
  const UINTN Address = reinterpret_cast<UINTN>(Pool_.Get());
  const UINTN Skip = (Align - (Address & (Align - 1))) & (Align - 1);
  Aligned_ = Pool_.Get() + Skip;
}
