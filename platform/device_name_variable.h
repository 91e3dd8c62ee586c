// Firmware variables of these platforms that name USB storage devices.
// They are the platform's own, published by no specification: one variable
// per device under this vendor GUID, named by the 16 upper-case hexadecimal
// digits of the device's 64-bit tag (the value its USB Block I/O producer
// keeps at USB_BLOCK_IO_DEVICE_TAG_OFFSET), holding an 8-bit text of at
// most 32 bytes.
#pragma once

#include "protocols/block_io.h"
#include "uefi_base.h"

inline constexpr EFI_GUID DEVICE_NAME_VARIABLE_GUID = {0x27C9629D, 0xA322, 0x4C88, {0xB1, 0x6E, 0xB6, 0xE9, 0xAA, 0xC4, 0xAA, 0x95}};
inline constexpr UINTN DEVICE_NAME_VARIABLE_DATA_SIZE = 32;
// Digits of the name, without its zero unit.
inline constexpr UINTN DEVICE_NAME_VARIABLE_NAME_LENGTH = 16;
inline constexpr UINTN DEVICE_NAME_VARIABLE_NAME_UNITS = DEVICE_NAME_VARIABLE_NAME_LENGTH + 1;

// The USB mass-storage producer on these platforms embeds its Block I/O
// interface in a larger record and keeps the device's 64-bit tag 8 bytes
// past the interface's end: 56 bytes from its start on a 64-bit machine.
// On a 32-bit one the record keeps its natural layout: the interface takes
// 32 bytes (28 of members, padded to the 8-byte alignment of its UINT64
// Revision), and the tag lies 40 bytes from its start.
inline constexpr UINTN USB_BLOCK_IO_DEVICE_TAG_OFFSET = LAYOUT_64_32(56, 40);
static_assert(USB_BLOCK_IO_DEVICE_TAG_OFFSET == sizeof(EFI_BLOCK_IO_PROTOCOL) + 8);
