/*
 * FILE_BROWSE_PROTOCOL: the back end of a file-browsing front end.
 *
 * A front end finds the protocol with LocateProtocol(FILE_BROWSE_PROTOCOL_GUID),
 * lists the volumes with GetVolumeList, walks their directories with
 * GetDirectoryList and hands every list back with FreeEntryList.
 *
 * This header compiles as C11 and as C++. It takes the base UEFI types from
 * whatever UEFI environment the includer uses, so include that environment
 * first. It needs: EFIAPI, EFI_STATUS, EFI_HANDLE, EFI_GUID, BOOLEAN, UINT16,
 * UINT32, UINTN, CHAR16, VOID, EFI_DEVICE_PATH_PROTOCOL and EFI_FILE_PROTOCOL.
 *
 * Every record here is read by consumers at fixed offsets; the offsets are
 * part of the interface and are listed beside each field: first on the
 * 64-bit machines (x86-64, AArch64), then in brackets on the 32-bit ones
 * (IA32, 32-bit ARM). The 32-bit layout is the natural UEFI one: pointers
 * and UINTN take 4 bytes, fixed-width fields keep their width, and every
 * field is naturally aligned. The checks at the end state both.
 */
#ifndef FILE_BROWSE_H
#define FILE_BROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* 088C3203-070F-4ED1-8CCB-1F53962083DB */
#define FILE_BROWSE_PROTOCOL_GUID \
  { 0x088C3203, 0x070F, 0x4ED1, { 0x8C, 0xCB, 0x1F, 0x53, 0x96, 0x20, 0x83, 0xDB } }

/* Option bits of SetBrowseOptions and of the Options field. */
#define BROWSE_OPTION_LONG_TEXT_3 0x01u    /* LongText3, at most 47 units */
#define BROWSE_OPTION_LONG_TEXT_1 0x02u    /* LongText1, at most 47 units */
#define BROWSE_OPTION_SHORT_TEXT_3 0x04u   /* first 16 units of LongText3, at most 7 units */
#define BROWSE_OPTION_FILE_SUFFIX 0x08u    /* FileSuffixFilter, at most 7 units */
#define BROWSE_OPTION_LONG_TEXT_2 0x10u    /* LongText2, at most 47 units */
#define BROWSE_OPTION_DIRECTORY_NAME 0x20u /* DirectoryNameFilter, at most 47 units */
#define BROWSE_OPTION_SHORT_TEXT_2 0x40u   /* ShortText2, at most 7 units */
#define BROWSE_OPTION_DEFAULT 0x80u        /* always set; passed alone, it resets the bits */

/* Storage device kinds of a volume entry's DeviceKind. */
#define DEVICE_KIND_NONE 0
#define DEVICE_KIND_MASS_STORAGE 2
#define DEVICE_KIND_OPTICAL 3
#define DEVICE_KIND_USB 5
#define DEVICE_KIND_SD 8

/* "SEF_" in the low four bytes of Signature, in memory order. */
#define BROWSE_ENTRY_SIGNATURE 0x5F464553u

typedef struct _FILE_BROWSE_PROTOCOL FILE_BROWSE_PROTOCOL;

/* A list is a ring: Forward and Back point at the Link of the next and the
 * previous entry, which lies one UINTN (8 bytes [4]) into that entry. The
 * first entry's Link is the head; walk Forward until you are back at it. */
typedef struct _BROWSE_LIST_LINK {
  struct _BROWSE_LIST_LINK *Forward; /* offset 0 [0] */
  struct _BROWSE_LIST_LINK *Back;    /* offset 8 [4] */
} BROWSE_LIST_LINK;

/* What GetDirectoryList is given: the part of a BROWSE_ENTRY from DevicePath on. */
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL *DevicePath; /* 0 [0]: volume's, or the entry's file path */
  EFI_FILE_PROTOCOL *FileHandle;        /* 8 [4]: open directory on the volume; not owned by the entry */
  CHAR16 *Path;                         /* 16 [8]: full path from the volume root; "\" for a volume */
  CHAR16 *FileName;                     /* 24 [12]: own name of a file or directory */
  CHAR16 *DeviceName;                   /* 32 [16]: first description text of a volume's device */
  CHAR16 *ProductName;                  /* 40 [20]: second description text of a volume's device */
  UINT16 DeviceKind;                    /* 48 [24]: DEVICE_KIND_* of a volume */
  VOID *VolumeLabel;                    /* 56 [28]: EFI_FILE_SYSTEM_VOLUME_LABEL record of a volume */
  BOOLEAN IsRoot;                       /* 64 [32]: 1 for a volume entry */
  BOOLEAN IsDirectory;                  /* 65 [33]: 1 for a volume or a directory */
} BROWSE_FILE_CONTEXT;                  /* 72 [36] bytes */

typedef struct {
  UINTN Signature;             /* 0 [0]: BROWSE_ENTRY_SIGNATURE */
  BROWSE_LIST_LINK Link;       /* 8 [4] */
  BROWSE_FILE_CONTEXT Context; /* 24 [12]: pass &Entry->Context to GetDirectoryList */
} BROWSE_ENTRY;                /* 96 [48] bytes */

/* The entry that holds a Link. */
#define BROWSE_ENTRY_FROM_LINK(LinkPointer) ((BROWSE_ENTRY *)((char *)(LinkPointer) - sizeof(UINTN)))

/*
 * GetVolumeList and GetDirectoryList run at TPL_CALLBACK: each raises the TPL
 * to TPL_CALLBACK and gives the caller its TPL back on every way out, so a
 * device that leaves meanwhile (its bus driver removes it from a TPL_CALLBACK
 * timer) goes only after the call has returned. Call them at TPL_APPLICATION
 * or TPL_CALLBACK. Above TPL_CALLBACK, where Block I/O and file systems may
 * not be used, both still turn NULL arguments away with
 * EFI_INVALID_PARAMETER first; otherwise they answer EFI_UNSUPPORTED, having
 * called nothing but the RaiseTPL/RestoreTPL pair that finds the caller's
 * level, and changed nothing.
 * SetBrowseOptions and FreeEntryList may be called up to TPL_NOTIFY.
 */

/*
 * Lists every volume with a simple file system. On success *List is the
 * first entry (NULL when there is none) and *Count the number of entries.
 * Errors: EFI_INVALID_PARAMETER (List or Count NULL), EFI_UNSUPPORTED (called
 * above TPL_CALLBACK), EFI_OUT_OF_RESOURCES, or the firmware's status when its
 * search for file systems fails other than with EFI_NOT_FOUND (which is no
 * volume at all: EFI_SUCCESS, NULL, 0).
 * The caller owns the list until it passes it to FreeEntryList.
 */
typedef EFI_STATUS(EFIAPI *FILE_BROWSE_GET_VOLUME_LIST)(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List, UINTN *Count);

/*
 * Lists one directory: directories first, then files, hidden and system
 * entries left out, with the filters of the option area applied. Listing an
 * entry of a directory list closes the directory handle that its list shared,
 * whatever the result, and sets FileHandle to NULL in every entry of that
 * list: listing another of them (or the same one again) then answers
 * EFI_INVALID_PARAMETER. A volume entry (IsRoot 1) keeps its handle. A
 * context with IsRoot 0 must lie inside a BROWSE_ENTRY: an entry of a list
 * this protocol handed out, or a copy of one. A copy lists like the entry and
 * clears the handle from the same list while that list still holds its
 * handle; once another entry of the list (or the entry itself) has been
 * listed, the copy is refused with EFI_INVALID_PARAMETER, and once the list
 * is freed the copy must not be used at all. The driver reads the 24 bytes
 * before such a context (12 on a 32-bit machine), Signature and Link: when Signature is
 * BROWSE_ENTRY_SIGNATURE it reads the ring's own record at the context's
 * place (Link.Forward->Back), and refuses the context if that record carries
 * the signature and holds another handle; then it follows Link.Forward round
 * the ring, clearing the closed handle, until it is back at that first link,
 * meets a NULL link or a record without the signature, or has walked 2^24
 * entries.
 * Errors: EFI_INVALID_PARAMETER (a NULL argument, a context without a
 * directory handle, a copy of an entry whose list has given up its handle, or
 * a context that is not a directory), EFI_UNSUPPORTED (called above
 * TPL_CALLBACK: nothing is closed), EFI_NOT_FOUND, EFI_OUT_OF_RESOURCES, or
 * the file system's status for a failed Open, or for a directory that could
 * not be read at all (the first Read of a pass failed). A Read that fails
 * after its pass has read a record only ends that pass.
 */
typedef EFI_STATUS(EFIAPI *FILE_BROWSE_GET_DIRECTORY_LIST)(FILE_BROWSE_PROTOCOL *This, BROWSE_FILE_CONTEXT *Context,
                                                          BROWSE_ENTRY **List, UINTN *Count);

/*
 * Adds option bits with their texts, or with OptionBits exactly
 * BROWSE_OPTION_DEFAULT resets the bits to that value. A text over its limit,
 * or a NULL text, is turned away: its bit is not added and its field keeps
 * what it held. Always EFI_SUCCESS; read Options back to see what was taken.
 */
typedef EFI_STATUS(EFIAPI *FILE_BROWSE_SET_OPTIONS)(FILE_BROWSE_PROTOCOL *This, UINT32 OptionBits, CHAR16 *LongText1,
                                                   CHAR16 *FileSuffixFilter, CHAR16 *LongText2, CHAR16 *ShortText2,
                                                   CHAR16 *LongText3, CHAR16 *DirectoryNameFilter);

/* Releases a list and every buffer its entries own (not FileHandle), and sets
 * *List to NULL. Always EFI_SUCCESS; NULL List or *List does nothing. Each
 * record loses its Signature as it is released, and the release stops at a
 * record without it, so a damaged ring (a tail linked to itself) never has a
 * record released twice. */
typedef EFI_STATUS(EFIAPI *FILE_BROWSE_FREE_ENTRY_LIST)(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List);

struct _FILE_BROWSE_PROTOCOL {
  FILE_BROWSE_GET_VOLUME_LIST GetVolumeList;       /* 0x000 [0x000] */
  FILE_BROWSE_GET_DIRECTORY_LIST GetDirectoryList; /* 0x008 [0x004] */
  FILE_BROWSE_SET_OPTIONS SetBrowseOptions;        /* 0x010 [0x008] */
  FILE_BROWSE_FREE_ENTRY_LIST FreeEntryList;       /* 0x018 [0x00C] */
  UINT32 Options;                                  /* 0x020 [0x010] */
  CHAR16 LongText1[96];                            /* 0x024 [0x014] */
  CHAR16 FileSuffixFilter[16];                     /* 0x0E4 [0x0D4] */
  CHAR16 LongText2[96];                            /* 0x104 [0x0F4] */
  CHAR16 ShortText2[16];                           /* 0x1C4 [0x1B4] */
  CHAR16 LongText3[96];                            /* 0x1E4 [0x1D4] */
  CHAR16 DirectoryNameFilter[96];                  /* 0x2A4 [0x294], ends at 0x364 [0x354] */
};

/* Both layouts, checked by compilers that can (C11 or C++11, with GCC's or
 * clang's offsetof builtin): a pointer size of 8 bytes gives the first
 * value, one of 4 the second. */
#if defined(__GNUC__) || defined(__clang__)
#if defined(__cplusplus) && __cplusplus >= 201103L
#define FILE_BROWSE_LAYOUT_CHECK(Condition) static_assert(Condition, #Condition)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define FILE_BROWSE_LAYOUT_CHECK(Condition) _Static_assert(Condition, #Condition)
#endif
#endif
#ifdef FILE_BROWSE_LAYOUT_CHECK
#define FILE_BROWSE_OFFSET(Type, Field, On64Bit, On32Bit) \
  FILE_BROWSE_LAYOUT_CHECK(__builtin_offsetof(Type, Field) == (sizeof(VOID *) == 8 ? (On64Bit) : (On32Bit)))
#define FILE_BROWSE_SIZE(Type, On64Bit, On32Bit) \
  FILE_BROWSE_LAYOUT_CHECK(sizeof(Type) == (sizeof(VOID *) == 8 ? (On64Bit) : (On32Bit)))
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, GetVolumeList, 0x000, 0x000);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, GetDirectoryList, 0x008, 0x004);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, SetBrowseOptions, 0x010, 0x008);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, FreeEntryList, 0x018, 0x00C);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, Options, 0x020, 0x010);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, LongText1, 0x024, 0x014);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, FileSuffixFilter, 0x0E4, 0x0D4);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, LongText2, 0x104, 0x0F4);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, ShortText2, 0x1C4, 0x1B4);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, LongText3, 0x1E4, 0x1D4);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, DirectoryNameFilter, 0x2A4, 0x294);
FILE_BROWSE_OFFSET(FILE_BROWSE_PROTOCOL, DirectoryNameFilter[96], 0x364, 0x354);

FILE_BROWSE_SIZE(BROWSE_LIST_LINK, 16, 8);
FILE_BROWSE_OFFSET(BROWSE_ENTRY, Signature, 0, 0);
FILE_BROWSE_OFFSET(BROWSE_ENTRY, Link.Forward, 8, 4);
FILE_BROWSE_OFFSET(BROWSE_ENTRY, Link.Back, 16, 8);
FILE_BROWSE_OFFSET(BROWSE_ENTRY, Context, 24, 12);
FILE_BROWSE_SIZE(BROWSE_ENTRY, 96, 48);

FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, DevicePath, 0, 0);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, FileHandle, 8, 4);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, Path, 16, 8);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, FileName, 24, 12);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, DeviceName, 32, 16);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, ProductName, 40, 20);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, DeviceKind, 48, 24);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, VolumeLabel, 56, 28);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, IsRoot, 64, 32);
FILE_BROWSE_OFFSET(BROWSE_FILE_CONTEXT, IsDirectory, 65, 33);
FILE_BROWSE_SIZE(BROWSE_FILE_CONTEXT, 72, 36);
#undef FILE_BROWSE_OFFSET
#undef FILE_BROWSE_SIZE
#undef FILE_BROWSE_LAYOUT_CHECK
#endif

#ifdef __cplusplus
}
#endif

#endif /* FILE_BROWSE_H */
