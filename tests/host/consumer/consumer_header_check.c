/* The public header compiled as C11 on a consumer's own UEFI declarations
 * (consumer_uefi.h, independent of platform/), with every offset a front
 * end reads pinned, and the field types checked to be the consumer's own. */
#include <stddef.h>

#include "consumer_uefi.h"
#include "include/file_browse.h"

_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, GetVolumeList) == 0x000, "GetVolumeList");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, GetDirectoryList) == 0x008, "GetDirectoryList");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, SetBrowseOptions) == 0x010, "SetBrowseOptions");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, FreeEntryList) == 0x018, "FreeEntryList");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, Options) == 0x020, "Options");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, LongText1) == 0x024, "LongText1");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, FileSuffixFilter) == 0x0E4, "FileSuffixFilter");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, LongText2) == 0x104, "LongText2");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, ShortText2) == 0x1C4, "ShortText2");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, LongText3) == 0x1E4, "LongText3");
_Static_assert(offsetof(FILE_BROWSE_PROTOCOL, DirectoryNameFilter) == 0x2A4, "DirectoryNameFilter");
_Static_assert(sizeof(FILE_BROWSE_PROTOCOL) == 0x368, "the record ends at 0x364, padded to 8");

_Static_assert(offsetof(BROWSE_ENTRY, Signature) == 0, "Signature");
_Static_assert(offsetof(BROWSE_ENTRY, Link.Forward) == 8, "Link.Forward");
_Static_assert(offsetof(BROWSE_ENTRY, Link.Back) == 16, "Link.Back");
_Static_assert(offsetof(BROWSE_ENTRY, Context.DevicePath) == 24, "DevicePath");
_Static_assert(offsetof(BROWSE_ENTRY, Context.FileHandle) == 32, "FileHandle");
_Static_assert(offsetof(BROWSE_ENTRY, Context.Path) == 40, "Path");
_Static_assert(offsetof(BROWSE_ENTRY, Context.FileName) == 48, "FileName");
_Static_assert(offsetof(BROWSE_ENTRY, Context.DeviceName) == 56, "DeviceName");
_Static_assert(offsetof(BROWSE_ENTRY, Context.ProductName) == 64, "ProductName");
_Static_assert(offsetof(BROWSE_ENTRY, Context.DeviceKind) == 72, "DeviceKind");
_Static_assert(offsetof(BROWSE_ENTRY, Context.VolumeLabel) == 80, "VolumeLabel");
_Static_assert(offsetof(BROWSE_ENTRY, Context.IsRoot) == 88, "IsRoot");
_Static_assert(offsetof(BROWSE_ENTRY, Context.IsDirectory) == 89, "IsDirectory");
_Static_assert(sizeof(BROWSE_ENTRY) == 96, "BROWSE_ENTRY");
_Static_assert(sizeof(BROWSE_FILE_CONTEXT) == 72, "BROWSE_FILE_CONTEXT");

/* The header's fields are of the consumer's types: its UINTN is unsigned
 * long long here, where platform/ would have given unsigned long. */
#define IS_TYPE(Expression, Type) _Generic((Expression), Type: 1, default: 0)
extern BROWSE_ENTRY Probe;
extern FILE_BROWSE_PROTOCOL ProtocolProbe;
_Static_assert(IS_TYPE(Probe.Signature, unsigned long long), "Signature is the consumer's UINTN");
_Static_assert(IS_TYPE(Probe.Context.Path, unsigned short *), "Path is the consumer's CHAR16");
_Static_assert(IS_TYPE(Probe.Context.DevicePath, struct _EFI_DEVICE_PATH_PROTOCOL *), "the consumer's device path");
_Static_assert(IS_TYPE(Probe.Context.FileHandle, struct _EFI_FILE_PROTOCOL *), "the consumer's file protocol");
_Static_assert(IS_TYPE(ProtocolProbe.Options, unsigned int), "Options is the consumer's UINT32");

/* The GUID initialiser fills the consumer's own EFI_GUID. */
static const EFI_GUID FileBrowseGuid = FILE_BROWSE_PROTOCOL_GUID;
_Static_assert(sizeof(FileBrowseGuid) == 16, "EFI_GUID");

/* The operations take the consumer's types: assigning a function written
 * with them is no conversion. */
static EFI_STATUS EFIAPI ConsumerGetVolumeList(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List, UINTN *Count) {
  (void)This;
  *List = NULL;
  *Count = 0;
  return EFI_SUCCESS;
}
FILE_BROWSE_GET_VOLUME_LIST ConsumerOperation = ConsumerGetVolumeList;

const EFI_GUID *ConsumerGuid(void) { return &FileBrowseGuid; }
