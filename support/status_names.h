// The status codes' names, as the UEFI specification gives them, and what
// each means in words a person at the machine reads.
#pragma once

#include "../platform/uefi_base.h"

// "EFI_NOT_FOUND" for EFI_NOT_FOUND; NULL for a code without a name.
const char *StatusName(EFI_STATUS Status);

// What Status means, in a few lower-case words ("no medium" for
// EFI_NO_MEDIA, "the file system is damaged" for EFI_VOLUME_CORRUPTED);
// NULL for a code without a name. Short, since every image that shows
// statuses carries them: the setup front end has a size budget.
const char *StatusWords(EFI_STATUS Status);
