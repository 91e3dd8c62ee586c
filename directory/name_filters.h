// The two name filters of a directory listing. Both compare in place,
// allocate nothing, and fold only the letters a to z: firmware file systems
// fold case differently, so anything wider would disagree with some of them.
//
// The filter texts are the fields of the option area themselves. A consumer
// may write those fields directly, without SetBrowseOptions, and leave a
// text without its zero unit: the filters never read past the field, and a
// text that fills the whole field is taken as the field's units.
#pragma once

#include "../driver/instance.h"

inline constexpr UINTN FileSuffixFilterUnits = sizeof(FILE_BROWSE_PROTOCOL::FileSuffixFilter) / sizeof(CHAR16);
inline constexpr UINTN DirectoryNameFilterUnits = sizeof(FILE_BROWSE_PROTOCOL::DirectoryNameFilter) / sizeof(CHAR16);
static_assert(FileSuffixFilterUnits == 16 && DirectoryNameFilterUnits == 96);

// TRUE when a file of this name passes the suffix filter: the name is
// strictly longer than Suffix and ends in it. An empty Suffix passes every
// non-empty name. Lengths are in units, terminators not counted.
bool FileNamePassesSuffix(const CHAR16 *Name, UINTN NameUnits, const CHAR16 (&Suffix)[FileSuffixFilterUnits]);

// TRUE when a directory of this name is hidden by the directory-name filter:
// the whole name equals Excluded. An empty Excluded hides only a directory
// with an empty name.
bool DirectoryNameIsExcluded(const CHAR16 *Name, UINTN NameUnits, const CHAR16 (&Excluded)[DirectoryNameFilterUnits]);
