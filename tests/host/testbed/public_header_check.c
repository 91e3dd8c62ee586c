/* Compiles the public header as C11, as a front end written in C would,
 * and pins the offsets that C consumers read. */
#include "platform/uefi_base.h"
#include "include/file_browse.h"

_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, Options) == 0x20, "Options");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, FileSuffixFilter) == 0xE4, "FileSuffixFilter");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, DirectoryNameFilter) == 0x2A4, "DirectoryNameFilter");
_Static_assert(sizeof(BROWSE_ENTRY) == 96, "BROWSE_ENTRY");
_Static_assert(offsetof(BROWSE_ENTRY, Context) == 24, "Context");
_Static_assert(offsetof(BROWSE_FILE_CONTEXT, IsDirectory) == 65, "IsDirectory");

static const EFI_GUID Guid = FILE_BROWSE_PROTOCOL_GUID;

UINTN PublicHeaderWalk(FILE_BROWSE_PROTOCOL *Browse) {
  BROWSE_ENTRY *List = NULL;
  UINTN Count = 0;
  UINTN Seen = 0;
  (void)Guid;
  if (Browse->GetVolumeList(Browse, &List, &Count) != 0 || List == NULL) return 0;
  BROWSE_LIST_LINK *Link = &List->Link;
  do {
    BROWSE_ENTRY *Entry = BROWSE_ENTRY_FROM_LINK(Link);
    if (Entry->Signature == BROWSE_ENTRY_SIGNATURE && Entry->Context.DeviceKind != DEVICE_KIND_NONE) ++Seen;
    Link = Link->Forward;
  } while (Link != &List->Link);
  Browse->FreeEntryList(Browse, &List);
  return Seen;
}
