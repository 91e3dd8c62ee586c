// Full paths of directory entries.
#pragma once

#include "../driver/instance.h"

// DirectoryPath joined with Name by one "\" (none after the root "\"), with
// "." and ".." segments folded in one left-to-right pass. A "." or ".."
// segment at the very end stays, and so does one that directly follows a
// folded "..": the file system resolves what is left. Returns a new pool
// text the caller owns, or NULL when the pool runs out. Neither input may be
// NULL; neither is changed.
CHAR16 *ComposeChildPath(const CHAR16 *DirectoryPath, const CHAR16 *Name);
