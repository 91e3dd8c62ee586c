// The USB stick named by a device-name variable that this application
// plants and deletes again.
#pragma once

#include "firmware_view.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"

// A name variable for the USB stick, named after the tag beside its Block
// I/O interface: both texts become the variable's, widened; deleted, the
// string descriptors are back.
void CheckPlantedDeviceName(FILE_BROWSE_PROTOCOL *Browse, const VOLUME_VIEWS &Views);
