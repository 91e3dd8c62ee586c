// The two name filters of a directory listing. Both compare in place,
// allocate nothing, and fold only the letters a to z: firmware file systems
// fold case differently, so anything wider would disagree with some of them.
#pragma once

#include "../driver/instance.h"

// TRUE when a file of this name passes the suffix filter: the name is
// strictly longer than Suffix and ends in it. An empty Suffix passes every
// non-empty name. Lengths are in units, terminators not counted.
bool FileNamePassesSuffix(const CHAR16 *Name, UINTN NameUnits, const CHAR16 *Suffix);

// TRUE when a directory of this name is hidden by the directory-name filter:
// the whole name equals Excluded. An empty Excluded hides only a directory
// with an empty name.
bool DirectoryNameIsExcluded(const CHAR16 *Name, UINTN NameUnits, const CHAR16 *Excluded);
