// Information records of an open file (EFI_FILE_PROTOCOL.GetInfo), grown
// to whatever size the file system asks for.
#pragma once

#include "../platform/protocols/file.h"
#include "query_buffer.h"

// The file's Record (EFI_FILE_INFO, EFI_FILE_SYSTEM_VOLUME_LABEL, ...) in a
// new zero-filled pool buffer, asked first with FirstSize bytes and again
// as RetryWithLargerBuffer allows. The caller owns the record and releases it
// with FreePool. NULL when the query fails, its answer cannot be had within
// RetryBufferLimit bytes, or the pool runs out.
template <typename Record>
Record *GetFileInfo(EFI_FILE_PROTOCOL *File, UINTN FirstSize) {
  VOID *Buffer = nullptr;
  UINTN Size = FirstSize;
  UINTN Held = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  while (RetryWithLargerBuffer(&Status, &Buffer, Size, &Held)) {
    Status = File->GetInfo(File, ProtocolGuid<Record>(), &Size, Buffer);
  }
  return static_cast<Record *>(Buffer);
}
