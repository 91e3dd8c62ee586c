/*
 * A front end's own UEFI environment, as a consumer of FILE_BROWSE_PROTOCOL
 * would have it: plain C declarations written from the UEFI specification,
 * independent of platform/ (never included here), for 64-bit and 32-bit
 * machines. include/file_browse.h is
 * compiled on top of this header to show that it takes every base type
 * from the includer's environment and brings none of its own.
 *
 * Deliberate differences from platform/uefi_base.h, so that a header that
 * pulled in a second set of declarations would not compile: UINTN is
 * unsigned long long on a 64-bit machine (platform/ has uintptr_t, unsigned
 * long on the host), unsigned int on a 32-bit one,
 * CHAR16 is unsigned short, EFI_GUID's members have other names, and the
 * records are tagged with leading underscores.
 *
 * Only what the example front end calls is declared by name; the other
 * members of the service tables are kept as unnamed slots so that every
 * named member sits at its place.
 */
#ifndef CONSUMER_UEFI_H
#define CONSUMER_UEFI_H

/* As common UEFI header sets have it: EFIAPI is the target's own calling
 * convention, right for a UEFI target, unless the build asks for the
 * Microsoft x64 one, as a build for the host testbed must
 * (-DCONSUMER_UEFI_MS_ABI here; your headers name their own define). */
#ifdef CONSUMER_UEFI_MS_ABI
#define EFIAPI __attribute__((ms_abi))
#else
#define EFIAPI
#endif

typedef unsigned char BOOLEAN;
typedef unsigned char UINT8;
typedef unsigned short UINT16;
typedef unsigned int UINT32;
typedef unsigned long long UINT64;
#if __SIZEOF_POINTER__ == 8
typedef long long INTN;
typedef unsigned long long UINTN;
#else
typedef int INTN;
typedef unsigned int UINTN;
#endif
typedef char CHAR8;
typedef unsigned short CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;

#ifndef NULL
#define NULL ((VOID *)0)
#endif

#define EFI_ERROR(Status) ((INTN)(Status) < 0)
#define EFI_SUCCESS ((EFI_STATUS)0)
/* Errors have the top bit of the UINTN set. */
#define EFI_ERROR_BIT ((EFI_STATUS)1 << (sizeof(EFI_STATUS) * 8 - 1))
#define EFI_INVALID_PARAMETER ((EFI_STATUS)(EFI_ERROR_BIT | 2))
#define EFI_NOT_FOUND ((EFI_STATUS)(EFI_ERROR_BIT | 14))

typedef struct {
  UINT32 TimeLow;
  UINT16 TimeMid;
  UINT16 TimeHighAndVersion;
  UINT8 ClockSequenceAndNode[8];
} EFI_GUID;

typedef struct _EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
} EFI_DEVICE_PATH_PROTOCOL;

typedef struct _EFI_FILE_PROTOCOL EFI_FILE_PROTOCOL;
struct _EFI_FILE_PROTOCOL {
  UINT64 Revision;
  EFI_STATUS(EFIAPI *Open)(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes);
  EFI_STATUS(EFIAPI *Close)(EFI_FILE_PROTOCOL *This);
  VOID *OtherMembers[8]; /* Delete to Flush */
};

typedef struct _EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
struct _EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_STATUS(EFIAPI *Reset)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
  EFI_STATUS(EFIAPI *OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  VOID *OtherMembers[7]; /* TestString to EnableCursor */
  VOID *Mode;
};

typedef struct {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
} EFI_TABLE_HEADER;

typedef struct {
  EFI_TABLE_HEADER Hdr;
  VOID *TaskPriorityAndMemory[5];                          /* RaiseTPL to GetMemoryMap */
  EFI_STATUS(EFIAPI *AllocatePool)(UINT32 PoolType, UINTN Size, VOID **Buffer);
  EFI_STATUS(EFIAPI *FreePool)(VOID *Buffer);
  VOID *EventsToOpenProtocolInformation[29];                /* CreateEvent to ProtocolsPerHandle */
  VOID *LocateHandleBuffer;
  EFI_STATUS(EFIAPI *LocateProtocol)(EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  VOID *Rest[6];                                            /* InstallMultipleProtocolInterfaces to CreateEventEx */
} EFI_BOOT_SERVICES;

typedef struct {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *FirmwareVendor;
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  VOID *ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  VOID *RuntimeServices;
  EFI_BOOT_SERVICES *BootServices;
  UINTN NumberOfTableEntries;
  VOID *ConfigurationTable;
} EFI_SYSTEM_TABLE;

/* The places the UEFI specification gives these members, on a 64-bit
 * machine and on a 32-bit one. */
#define CONSUMER_PLACE(On64Bit, On32Bit) (sizeof(VOID *) == 8 ? (On64Bit) : (On32Bit))
_Static_assert(__builtin_offsetof(EFI_FILE_PROTOCOL, Close) == CONSUMER_PLACE(0x10, 0x0C), "EFI_FILE_PROTOCOL.Close");
_Static_assert(sizeof(EFI_FILE_PROTOCOL) == CONSUMER_PLACE(0x58, 0x30), "EFI_FILE_PROTOCOL, revision 1");
_Static_assert(__builtin_offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, Mode) == CONSUMER_PLACE(0x48, 0x24), "EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL.Mode");
_Static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == CONSUMER_PLACE(0x40, 0x2C), "AllocatePool");
_Static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, FreePool) == CONSUMER_PLACE(0x48, 0x30), "FreePool");
_Static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == CONSUMER_PLACE(0x140, 0xAC), "LocateProtocol");
_Static_assert(sizeof(EFI_BOOT_SERVICES) == CONSUMER_PLACE(0x178, 0xC8), "EFI_BOOT_SERVICES");
_Static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, ConOut) == CONSUMER_PLACE(0x40, 0x2C), "ConOut");
_Static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == CONSUMER_PLACE(0x60, 0x3C), "BootServices");
#undef CONSUMER_PLACE

#endif /* CONSUMER_UEFI_H */
