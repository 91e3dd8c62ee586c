/*
 * Base types of the UEFI specification (chapter 2.3.1, "Data Types"), as the
 * calling conventions of the machines we build for lay them out: x86-64,
 * AArch64 and RISC-V 64, where pointers and UINTN take 8 bytes, and IA32 and
 * 32-bit ARM, where they take 4. Every record is naturally aligned on all of them (a
 * UINT64 at a multiple of 8 on the 32-bit machines too), so a record's
 * layout differs between the two pointer sizes and nowhere else:
 * LAYOUT_64_32 states both beside each declaration.
 *
 * This header compiles as C11 and as C++ so that the public header in
 * include/ can be checked from C against it. Everything C++-only lives in
 * platform/uefi.h.
 */
#ifndef PLATFORM_UEFI_BASE_H
#define PLATFORM_UEFI_BASE_H

#include <stddef.h>
#include <stdint.h>

/* Every firmware service and protocol member uses the Microsoft x64 calling
 * convention on x86-64. The host build marks it explicitly so that host
 * tests make the very calls real firmware makes; on the x86_64-windows
 * target it is the default and the attribute changes nothing. Elsewhere
 * UEFI calls use the machine's C convention, which is the Windows target's
 * default: cdecl on IA32, AAPCS on 32-bit ARM, AAPCS64 on AArch64 (the one
 * place aarch64-windows departs from AAPCS64, floating-point arguments of
 * variadic functions, no firmware service has); on RISC-V 64, compiled for
 * riscv64-unknown-elf, the standard LP64 convention. */
#if defined(__x86_64__)
#define EFIAPI __attribute__((ms_abi))
#else
#define EFIAPI
#endif

typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef intptr_t INTN;
typedef uintptr_t UINTN;
typedef char CHAR8;
#ifdef __cplusplus
typedef char16_t CHAR16;
#else
typedef uint16_t CHAR16;
#endif
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINT64 EFI_LBA;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

#ifndef TRUE
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

/* A record's offset or size on the 64-bit machines (x86-64, AArch64) and
 * on the 32-bit ones (IA32, ARM), for the layout checks beside each
 * declaration: static_assert(offsetof(T, Field) == LAYOUT_64_32(16, 8)). */
#define LAYOUT_64_32(On64Bit, On32Bit) (sizeof(VOID *) == 8 ? (On64Bit) : (On32Bit))

typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
} EFI_GUID;

/* Status codes (Appendix D). Errors have the top bit of the UINTN set (bit
 * 63, or bit 31 on a 32-bit machine); warnings do not. */
#define EFI_ERROR_BIT ((EFI_STATUS)1 << (sizeof(EFI_STATUS) * 8 - 1))
#define EFI_ENCODE_ERROR(code) ((EFI_STATUS)(EFI_ERROR_BIT | (code)))
#define EFI_ERROR(status) (((INTN)(EFI_STATUS)(status)) < 0)

#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_LOAD_ERROR EFI_ENCODE_ERROR(1)
#define EFI_INVALID_PARAMETER EFI_ENCODE_ERROR(2)
#define EFI_UNSUPPORTED EFI_ENCODE_ERROR(3)
#define EFI_BAD_BUFFER_SIZE EFI_ENCODE_ERROR(4)
#define EFI_BUFFER_TOO_SMALL EFI_ENCODE_ERROR(5)
#define EFI_NOT_READY EFI_ENCODE_ERROR(6)
#define EFI_DEVICE_ERROR EFI_ENCODE_ERROR(7)
#define EFI_WRITE_PROTECTED EFI_ENCODE_ERROR(8)
#define EFI_OUT_OF_RESOURCES EFI_ENCODE_ERROR(9)
#define EFI_VOLUME_CORRUPTED EFI_ENCODE_ERROR(10)
#define EFI_VOLUME_FULL EFI_ENCODE_ERROR(11)
#define EFI_NO_MEDIA EFI_ENCODE_ERROR(12)
#define EFI_MEDIA_CHANGED EFI_ENCODE_ERROR(13)
#define EFI_NOT_FOUND EFI_ENCODE_ERROR(14)
#define EFI_ACCESS_DENIED EFI_ENCODE_ERROR(15)
#define EFI_NO_RESPONSE EFI_ENCODE_ERROR(16)
#define EFI_NO_MAPPING EFI_ENCODE_ERROR(17)
#define EFI_TIMEOUT EFI_ENCODE_ERROR(18)
#define EFI_NOT_STARTED EFI_ENCODE_ERROR(19)
#define EFI_ALREADY_STARTED EFI_ENCODE_ERROR(20)
#define EFI_ABORTED EFI_ENCODE_ERROR(21)
#define EFI_ICMP_ERROR EFI_ENCODE_ERROR(22)
#define EFI_TFTP_ERROR EFI_ENCODE_ERROR(23)
#define EFI_PROTOCOL_ERROR EFI_ENCODE_ERROR(24)
#define EFI_INCOMPATIBLE_VERSION EFI_ENCODE_ERROR(25)
#define EFI_SECURITY_VIOLATION EFI_ENCODE_ERROR(26)
#define EFI_CRC_ERROR EFI_ENCODE_ERROR(27)
#define EFI_END_OF_MEDIA EFI_ENCODE_ERROR(28)
#define EFI_END_OF_FILE EFI_ENCODE_ERROR(31)
#define EFI_INVALID_LANGUAGE EFI_ENCODE_ERROR(32)
#define EFI_COMPROMISED_DATA EFI_ENCODE_ERROR(33)

#define EFI_WARN_UNKNOWN_GLYPH ((EFI_STATUS)1)
#define EFI_WARN_DELETE_FAILURE ((EFI_STATUS)2)
#define EFI_WARN_WRITE_FAILURE ((EFI_STATUS)3)
#define EFI_WARN_BUFFER_TOO_SMALL ((EFI_STATUS)4)

/* Device path node header (chapter 10.2). Nodes are byte-packed: Length is two
 * bytes at offsets 2 and 3 and may sit at any address, so it is kept as bytes. */
typedef struct {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
} EFI_DEVICE_PATH_PROTOCOL;

/* The file protocol is declared in platform/protocols/file.h; the public
 * header only needs its name. */
typedef struct EFI_FILE_PROTOCOL EFI_FILE_PROTOCOL;

#endif /* PLATFORM_UEFI_BASE_H */
