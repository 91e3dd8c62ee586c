// The demo walks a consumer's way through FILE_BROWSE_PROTOCOL, one section
// per step, each printing what it sees to the log and the console.
#pragma once

#include "scenario.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"

// The interface and the handle that carries it, or NULL.
FILE_BROWSE_PROTOCOL *ShowProtocol();

// Options with its bits by name, and the six text fields at their offsets.
void ShowOptionArea(const FILE_BROWSE_PROTOCOL *Browse);

// A front end's first call: a file filter, then the area it leaves.
void ShowSetOptions(FILE_BROWSE_PROTOCOL *Browse);
