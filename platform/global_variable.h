// The firmware's own variables under EFI_GLOBAL_VARIABLE (UEFI
// specification 3.3): the driver load options Driver#### and their order
// DriverOrder, which the boot manager loads before it boots anything, and
// the Secure Boot state.
#pragma once

#include "uefi_base.h"

inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

// EFI_LOAD_OPTION (3.1.3), the value of a Driver#### or Boot#### variable.
// Byte-packed, with fields of variable length, so it has no C record:
//   offset 0  UINT32 Attributes
//   offset 4  UINT16 FilePathListLength: the bytes of FilePathList
//   offset 6  CHAR16 Description[], zero-terminated
//   then      FilePathList: device paths of FilePathListLength bytes, the
//             first one the image's, each ending in an end node
//   then      UINT8 OptionalData[]: the rest of the variable, handed to the
//             image as its load options
inline constexpr UINTN LOAD_OPTION_ATTRIBUTES_OFFSET = 0;
inline constexpr UINTN LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET = 4;
inline constexpr UINTN LOAD_OPTION_DESCRIPTION_OFFSET = 6;

inline constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
inline constexpr UINT32 LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
inline constexpr UINT32 LOAD_OPTION_HIDDEN = 0x00000008;

// A load option's variable name: the prefix and four upper-case hexadecimal
// digits, Driver0000 to DriverFFFF.
inline constexpr UINTN LOAD_OPTION_NUMBER_DIGITS = 4;

// SecureBoot: one byte, 1 while the firmware enforces signatures on the
// images it loads. SetupMode: 1 while no platform key is enrolled.
inline constexpr UINT8 SECURE_BOOT_MODE_ENABLE = 1;

// The Secure Boot key databases (UEFI specification, "Secure Boot and
// Driver Signing"): PK, the platform key, and KEK, the keys that may change
// the signature databases, under EFI_GLOBAL_VARIABLE; db, the signatures of
// the images the firmware may start, under its own vendor GUID. Each holds
// a list of EFI_SIGNATURE_LIST records.
inline constexpr EFI_GUID EFI_IMAGE_SECURITY_DATABASE_GUID = {0xD719B2CB, 0x3D3A, 0x4596, {0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F}};
