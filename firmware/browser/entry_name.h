// An entry's own name, as both the screen and the tree dump show it.
#pragma once

#include "platform/uefi.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"

// FileName, or the last segment of Path when the driver could not copy the
// name; NULL when the entry has neither. Points into the entry.
const CHAR16 *EntryOwnName(const BROWSE_FILE_CONTEXT &Entry);

// "." or "..": the directory itself and its parent, which a file system
// reports in every subdirectory. Neither is shown or walked.
bool IsDotEntry(const BROWSE_FILE_CONTEXT &Entry);
