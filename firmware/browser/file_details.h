// What the file screen tells of a file besides where it is: its size, its
// times and its attributes, from the file's own EFI_FILE_INFO, and whether
// it is a UEFI image for this machine, from its own PE/COFF headers. The
// driver's entries carry none of it, so the file is opened through its
// volume's root once, asked and closed again. Portable.
#pragma once

#include "platform/uefi.h"
#include "platform/protocols/file.h"
#include "support/pe_image.h"

struct FileDetails {
  EFI_STATUS Status = EFI_NOT_READY;  // of the reading; the rest holds only on success
  UINT64 Size = 0;
  UINT64 Attribute = 0;
  EFI_TIME Created{};
  EFI_TIME Modified{};
  EFI_TIME Accessed{};
  // What the headers say; ReadFailed with the status of Open when the file
  // did not open.
  PeImageCheck Image;
};

// Whether ReadFileDetails reads the file's headers too: a directory's rows
// need only the information, and reading every shown file's first bytes
// would cost a read each.
enum class ImageHeaders { Check, Skip };

// Opens Path (from the volume's root) read-only through Root, reads its
// information and, with ImageHeaders::Check, its headers (CheckPeImage;
// else Image stays as FileDetails makes it) and closes it; Root stays
// open. Errors: the status of Open or
// GetInfo, EFI_BUFFER_TOO_SMALL for a record longer than any name a FAT
// volume holds needs (the record is read into a buffer of the caller's
// stack, so nothing is allocated), EFI_INVALID_PARAMETER for a NULL Root
// or Path.
FileDetails ReadFileDetails(EFI_FILE_PROTOCOL *Root, const CHAR16 *Path, ImageHeaders Headers = ImageHeaders::Check);
