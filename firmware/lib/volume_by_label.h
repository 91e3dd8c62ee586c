// Finding the volume a scenario's disks script made, by its label.
#pragma once

#include "platform/protocols/file.h"

// Connects every controller, then opens the root of the first volume (in
// the order of the file-system handle buffer) whose label is Label. NULL
// when none has it. The caller owns the root and closes it.
//
// The label is the one the file system reports; where it reports none or
// fails (U-Boot's FAT driver gives every volume an empty label), the one the
// volume's FAT boot sector carries (BootSectorLabel).
EFI_FILE_PROTOCOL *OpenVolumeLabelled(const CHAR16 *Label);

// The volume label in the FAT boot sector on the Block I/O of Handle, its
// trailing spaces cut, into Text (at least 12 units). FALSE when the
// handle has no Block I/O, the read fails or the sector is no FAT one.
bool BootSectorLabel(EFI_HANDLE Handle, CHAR16 *Text, UINTN Units);
