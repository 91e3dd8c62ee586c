// The platform's device-name variables: a friendly name for a USB storage
// device, kept under this vendor GUID and named by the 16 upper-case
// hexadecimal digits of the device tag that the USB mass-storage producer
// keeps beside its Block I/O interface. The data is an 8-bit text of at most
// 32 bytes.
#pragma once

#include "uefi_base.h"

inline constexpr EFI_GUID DEVICE_NAME_VARIABLE_GUID = {0x27C9629D, 0xA322, 0x4C88, {0xB1, 0x6E, 0xB6, 0xE9, 0xAA, 0xC4, 0xAA, 0x95}};
inline constexpr UINTN DEVICE_NAME_VARIABLE_DATA_SIZE = 32;
// 16 digits and a zero unit.
inline constexpr UINTN DEVICE_NAME_VARIABLE_NAME_UNITS = 17;
