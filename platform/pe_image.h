// The PE/COFF headers a UEFI image starts with (UEFI specification 2.1.1,
// and Microsoft's PE/COFF specification it refers to), as byte offsets:
// the headers sit at any offset a file gives, so they have no C records.
//
//   offset 0            the MS-DOS stub: "MZ", and at 0x3C the file offset
//                       of the PE signature (e_lfanew, UINT32)
//   at e_lfanew         "PE\0\0"
//   then                the COFF file header, 20 bytes
//   then                the optional header, SizeOfOptionalHeader bytes
#pragma once

#include "uefi_base.h"

inline constexpr UINT16 PE_DOS_SIGNATURE = 0x5A4D;  // "MZ"
inline constexpr UINTN PE_DOS_NEW_HEADER_OFFSET = 0x3C;
inline constexpr UINTN PE_DOS_HEADER_SIZE = 0x40;
inline constexpr UINT32 PE_SIGNATURE = 0x00004550;  // "PE\0\0"
inline constexpr UINTN PE_SIGNATURE_SIZE = 4;

// The COFF file header, after the signature.
inline constexpr UINTN COFF_MACHINE_OFFSET = 0;
inline constexpr UINTN COFF_SIZE_OF_OPTIONAL_HEADER_OFFSET = 16;
inline constexpr UINTN COFF_FILE_HEADER_SIZE = 20;

// The optional header, after the COFF file header. Subsystem sits at the
// same offset in both forms: PE32's BaseOfData takes the four bytes by
// which PE32+'s ImageBase is longer.
inline constexpr UINTN PE_OPTIONAL_MAGIC_OFFSET = 0;
inline constexpr UINTN PE_OPTIONAL_SUBSYSTEM_OFFSET = 68;
inline constexpr UINT16 PE_OPTIONAL_MAGIC_PE32 = 0x10B;
inline constexpr UINT16 PE_OPTIONAL_MAGIC_PE32_PLUS = 0x20B;

// COFF machine types of the processors UEFI names.
inline constexpr UINT16 IMAGE_FILE_MACHINE_I386 = 0x014C;
inline constexpr UINT16 IMAGE_FILE_MACHINE_ARMTHUMB_MIXED = 0x01C2;
inline constexpr UINT16 IMAGE_FILE_MACHINE_ARMNT = 0x01C4;
inline constexpr UINT16 IMAGE_FILE_MACHINE_RISCV64 = 0x5064;
inline constexpr UINT16 IMAGE_FILE_MACHINE_AMD64 = 0x8664;
inline constexpr UINT16 IMAGE_FILE_MACHINE_ARM64 = 0xAA64;

// The subsystems of UEFI images.
inline constexpr UINT16 EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION = 10;
inline constexpr UINT16 EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11;
inline constexpr UINT16 EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER = 12;
