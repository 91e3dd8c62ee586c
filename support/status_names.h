// The status codes' names, as the UEFI specification gives them, and what
// each means in words a person at the machine reads.
#pragma once

#include "../platform/uefi_base.h"

// "EFI_NOT_FOUND" for EFI_NOT_FOUND; NULL for a code without a name.
const char *StatusName(EFI_STATUS Status);

// What Status means, in a few lower-case words ("the device contains no
// medium" for EFI_NO_MEDIA); NULL for a code without a name.
const char *StatusWords(EFI_STATUS Status);
