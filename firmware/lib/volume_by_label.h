// Finding the volume a scenario's disks script made, by its label.
#pragma once

#include "platform/protocols/file.h"

// Connects every controller, then opens the root of the first volume (in
// the order of the file-system handle buffer) whose label is Label. NULL
// when none has it. The caller owns the root and closes it.
EFI_FILE_PROTOCOL *OpenVolumeLabelled(const CHAR16 *Label);
