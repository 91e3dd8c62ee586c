// What storage device lies behind a volume: the texts and the kind a front
// end shows beside the volume's label.
#pragma once

#include "../driver/instance.h"

class RelationTable;  // naming/relation_table.h

// Fills DeviceName, ProductName and DeviceKind of a volume entry's context
// from the PCI controller on FileSystemHandle's device path: USB host
// controllers from the device-name variable or the device's string
// descriptors, SD host controllers from the platform's SD host list, every
// other controller from its first parent's name and its class code (and,
// for IDE and SATA, the disk's inquiry data). Nothing else of the context is
// read or written, and a field no rule writes keeps what it held.
//
// Texts stored are pool buffers that belong to the entry from then on.
//
// EFI_SUCCESS when a description ran to its end; otherwise the status of the
// firmware call that stopped it (no device path, no PCI controller on the
// path, its PCI I/O or configuration read failing, no USB device on a USB
// controller's path, no parent for the controller description). Whatever was
// written before a failure stays.
EFI_STATUS DescribeStorageDevice(BROWSE_FILE_CONTEXT *Context, EFI_HANDLE FileSystemHandle);

// The same description for one volume of a call that owns a relation
// table (not NULL): the controller description's relation questions are
// answered from Relations. The call above answers each by a fresh walk.
EFI_STATUS DescribeStorageDevice(RelationTable *Relations, BROWSE_FILE_CONTEXT *Context, EFI_HANDLE FileSystemHandle);

// The data of the device-name variable for DeviceTag in a new 32-byte
// zero-filled pool buffer that the caller releases with FreePool; NULL when
// the buffer cannot be had or the variable cannot be read (missing, longer
// than 32 bytes, any other error).
UINT8 *ReadDeviceNameVariable(UINT64 DeviceTag);
