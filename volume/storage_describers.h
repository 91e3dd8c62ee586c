// The three ways of describing a storage device (through USB, through the
// SD host protocol, through the controller's drivers), chosen by the class
// code of the PCI controller in front of it. Internal to the volume
// subsystem.
#pragma once

#include "../driver/instance.h"
#include "../platform/protocols/device_path.h"

class RelationTable;  // naming/relation_table.h

// The class code of the PCI controller: three bytes of its configuration
// header, at offsets 9 (programming interface), 10 (sub-class) and 11
// (base class). The description reads the header's first sixteen 32-bit
// values to get them (storage_description.cpp).
struct PciClassCode {
  UINT8 ProgrammingInterface;
  UINT8 SubClass;
  UINT8 BaseClass;
};

EFI_STATUS DescribeUsbDevice(BROWSE_FILE_CONTEXT *Context, const EFI_DEVICE_PATH_PROTOCOL *Path);
EFI_STATUS DescribeSdDevice(BROWSE_FILE_CONTEXT *Context);
// Relations: the relation table of the call, not NULL.
EFI_STATUS DescribeControllerDevice(RelationTable *Relations, BROWSE_FILE_CONTEXT *Context, EFI_HANDLE FileSystemHandle,
                                    const EFI_DEVICE_PATH_PROTOCOL *Path, const PciClassCode &Class);

// A new pool text of the first units of an 8-bit text, each byte widened as
// a signed 8-bit value (0x80..0xFF become 0xFF80..0xFFFF), ending at the
// first zero byte or after MaxBytes bytes, whichever comes first, with a
// zero unit behind. Nothing past MaxBytes is read. NULL when the pool runs
// out; the caller owns the text.
CHAR16 *WidenText(const UINT8 *Text, UINTN MaxBytes);

// Writes the widened units of Text (at most MaxUnits, stopping at its first
// zero byte) and a zero unit into Destination, which holds MaxUnits + 1.
void WidenInto(CHAR16 *Destination, const UINT8 *Text, UINTN MaxUnits);
