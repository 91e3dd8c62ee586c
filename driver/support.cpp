#include "support.h"

VOID *CopyBytes(VOID *Destination, const VOID *Source, UINTN ByteCount) {
  auto *To = static_cast<UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
  if (ByteCount == 0) return Destination;

  // A source below an overlapping destination must be copied from the top,
  // or the first bytes would overwrite what is still to be read.
  if (From < To && To <= From + ByteCount - 1) {
    for (UINTN I = ByteCount; I > 0; --I) To[I - 1] = From[I - 1];
    return Destination;
  }

  UINTN Words = ByteCount / 8;
  for (UINTN I = 0; I < Words; ++I) {
    UINT64 Word;
    __builtin_memcpy(&Word, From, 8);
    __builtin_memcpy(To, &Word, 8);
    From += 8;
    To += 8;
  }
  for (UINTN I = 0; I < ByteCount % 8; ++I) To[I] = From[I];
  return Destination;
}

VOID *ZeroBytes(VOID *Buffer, UINTN ByteCount) {
  auto *To = static_cast<UINT8 *>(Buffer);
  const UINT64 Zero = 0;
  for (UINTN I = 0; I < ByteCount / 8; ++I) {
    __builtin_memcpy(To, &Zero, 8);
    To += 8;
  }
  for (UINTN I = 0; I < ByteCount % 8; ++I) To[I] = 0;
  return Buffer;
}

VOID *PoolAllocate(UINTN Size) {
  VOID *Buffer = nullptr;
  EFI_STATUS Status = gBootServices->AllocatePool(EfiBootServicesData, Size, &Buffer);
  if (EFI_ERROR(Status)) return nullptr;
  return Buffer;
}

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

UINTN TextLength(const CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) ++Length;
  return Length;
}

UINTN TextLengthWithin(const CHAR16 *Text, UINTN Limit) {
  UINTN Length = 0;
  while (Length < Limit && Text[Length] != 0) ++Length;
  return Length;
}

CHAR16 *TextDuplicate(const CHAR16 *Text) {
  UINTN Bytes = (TextLength(Text) + 1) * sizeof(CHAR16);
  auto *Copy = static_cast<CHAR16 *>(PoolAllocateZeroed(Bytes));
  if (Copy == nullptr) return nullptr;
  CopyBytes(Copy, Text, Bytes);
  return Copy;
}

CHAR16 *TextCopyPadded(CHAR16 *Destination, const CHAR16 *Source, UINTN Count) {
  UINTN Written = 0;
  while (Written < Count && Source[Written] != 0) {
    Destination[Written] = Source[Written];
    ++Written;
  }
  ZeroBytes(Destination + Written, (Count - Written) * sizeof(CHAR16));
  return Destination;
}

CHAR16 *TextAppend(CHAR16 *Destination, const CHAR16 *Source) {
  CHAR16 *To = Destination + TextLength(Destination);
  while (*Source != 0) *To++ = *Source++;
  *To = 0;
  return Destination;
}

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
