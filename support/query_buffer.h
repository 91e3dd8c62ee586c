// The loop of allocating, asking, growing and asking again for a query that
// fills a caller's buffer and answers EFI_BUFFER_TOO_SMALL with the size it
// needs (file_info.h drives it for EFI_FILE_PROTOCOL.GetInfo).
#pragma once

#include "../platform/uefi_base.h"

// The largest buffer RetryWithLargerBuffer hands to a query. The records it
// fetches are an EFI_FILE_INFO (at most 592 bytes for a 255-unit FAT name)
// and a volume label (a few dozen units); the largest record the driver
// takes anywhere is one directory Read of 32,856 bytes. About twice that is
// far above any real answer, and a query that keeps asking for a little
// more is given no buffer above 64 KiB.
inline constexpr UINTN RetryBufferLimit = 64 * 1024;

// One step of the loop:
//
//   VOID *Buffer = nullptr; UINTN Size = 280, Held = 0; EFI_STATUS Status;
//   while (RetryWithLargerBuffer(&Status, &Buffer, Size, &Held))
//     Status = Query(&Size, Buffer);
//
// TRUE asks for another query into a fresh zero-filled buffer of Size bytes
// (the first call always allocates, whatever Status held). FALSE ends the
// loop: on success the buffer holds the answer (the caller owns it); on
// failure it is released and NULL, and Status is the query's error,
// EFI_OUT_OF_RESOURCES when the pool ran out, or EFI_BUFFER_TOO_SMALL for a
// query that asked again for no more than the buffer it was given or for
// more than RetryBufferLimit bytes. EFI_BUFFER_TOO_SMALL rather than
// EFI_OUT_OF_RESOURCES: the pool did not run out, and no caller may take a
// hostile record for an exhausted machine and give up a whole list over it.
// *HeldSize tracks the size of the buffer currently held; start it at 0.
BOOLEAN RetryWithLargerBuffer(EFI_STATUS *Status, VOID **Buffer, UINTN BufferSize, UINTN *HeldSize);
