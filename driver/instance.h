// The driver's one instance record, the firmware tables it keeps, and the
// four operations of FILE_BROWSE_PROTOCOL.
#pragma once

#include "../platform/uefi.h"
#include "../support/boot_services.h"
// After the UEFI environment, whose base types the public header takes.
#include "../include/file_browse.h"

template <>
inline constexpr EFI_GUID ProtocolGuidValue<FILE_BROWSE_PROTOCOL> = FILE_BROWSE_PROTOCOL_GUID;

// The record's and the entries' offsets on both pointer sizes are checked
// in the public header.

struct BROWSE_INSTANCE {
  EFI_HANDLE Handle;
  FILE_BROWSE_PROTOCOL Protocol;
};
static_assert(offsetof(BROWSE_INSTANCE, Protocol) == LAYOUT_64_32(8, 4));
static_assert(sizeof(BROWSE_INSTANCE) >= LAYOUT_64_32(876, 856));

// Written once by the entry point, read by everything else; so is the
// support layer's gBootServices.
extern EFI_SYSTEM_TABLE *gSystemTable;
extern EFI_RUNTIME_SERVICES *gRuntimeServices;
extern BROWSE_INSTANCE *DriverInstance;

extern "C" EFI_STATUS EFIAPI FileBrowseEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The four operations. None of them looks at This.
EFI_STATUS EFIAPI GetVolumeList(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List, UINTN *Count);
EFI_STATUS EFIAPI GetDirectoryList(FILE_BROWSE_PROTOCOL *This, BROWSE_FILE_CONTEXT *Context, BROWSE_ENTRY **List, UINTN *Count);
EFI_STATUS EFIAPI SetBrowseOptions(FILE_BROWSE_PROTOCOL *This, UINT32 OptionBits, CHAR16 *LongText1, CHAR16 *FileSuffixFilter,
                                   CHAR16 *LongText2, CHAR16 *ShortText2, CHAR16 *LongText3, CHAR16 *DirectoryNameFilter);
EFI_STATUS EFIAPI FreeEntryList(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List);
