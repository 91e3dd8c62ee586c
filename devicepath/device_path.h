// Checking, measuring, copying and joining device paths, and building the
// device path of a file on a device: the one device-path library of every
// image (the driver, the front ends, the test applications, the hostile
// driver). It rests on the support layer alone.
//
// A path runs from its first byte to the first End Entire node (7F FF); an
// End This Instance node (7F 01) is an ordinary node here, so a path of
// several instances is one sequence. Every path returned is a new pool
// buffer (EfiBootServicesData) that the caller owns and releases with
// FreePool; paths passed in are only read. Failure is a NULL result.
#pragma once

#include "../platform/protocols/device_path.h"
#include "../platform/uefi.h"

// TRUE when every node before the End Entire node is at least 4 bytes long,
// the running size cannot overflow 64 bits, every File Path node ends in a
// zero unit and the end node is exactly 4 bytes. FALSE for NULL. Reads up to
// and including the end node and nothing beyond it.
BOOLEAN CheckDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// Bytes from the start through the end node; 0 for NULL or a path that
// CheckDevicePath rejects.
UINTN MeasureDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// A new copy of the whole path, end node included. NULL for NULL, an invalid
// path or an exhausted pool. The caller owns the copy.
EFI_DEVICE_PATH_PROTOCOL *CopyDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// A new path: First without its end node, then all of Second. With one side
// NULL, a copy of the other; with both NULL, a new 4-byte end node alone.
// NULL when either given path is invalid or the pool runs out. The caller
// owns the result.
EFI_DEVICE_PATH_PROTOCOL *JoinDevicePaths(const EFI_DEVICE_PATH_PROTOCOL *First, const EFI_DEVICE_PATH_PROTOCOL *Second);

// A new path: Device's own device path (when Device is not NULL and carries
// one) followed by a File Path node holding FileName and an end node. NULL
// when FileName has 32,765 units or more (the node's 16-bit length cannot
// hold it) or the pool runs out. FileName must not be NULL. The device's path
// stays the firmware's; the caller owns the result.
EFI_DEVICE_PATH_PROTOCOL *BuildFileDevicePath(EFI_HANDLE Device, const CHAR16 *FileName);

// BuildFileDevicePath for a FileName whose length the caller already has:
// Units units before its terminator.
EFI_DEVICE_PATH_PROTOCOL *BuildFileDevicePathOfLength(EFI_HANDLE Device, const CHAR16 *FileName, UINTN Units);

// A new path: the nodes of Base before its end node (none when Base is
// NULL), then NodeBytes bytes of Nodes (whole nodes, no end node), then an
// End Entire node. NULL when Base is given and CheckDevicePath rejects it,
// or the pool runs out. The caller owns the result.
EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathNodes(const EFI_DEVICE_PATH_PROTOCOL *Base, const VOID *Nodes, UINTN NodeBytes);
