// The option bits of SetBrowseOptions as the interface documents them: which
// text argument each bit reads, where its field lies in the protocol record,
// how many units it writes and the longest text it takes. One table for the
// option tests, the option model and the directory filter tests.
#pragma once

#include <cstddef>

#include "driver/instance.h"

namespace cases {

// The six text arguments of SetBrowseOptions, in argument order (the order
// of the fields in the record).
enum TextArgument : unsigned { LongText1Arg, FileSuffixArg, LongText2Arg, ShortText2Arg, LongText3Arg, DirectoryNameArg, TextArgumentCount };

struct OptionBit {
  UINT32 Bit;
  TextArgument Argument;
  size_t FieldOffset;  // from the start of FILE_BROWSE_PROTOCOL
  size_t FieldUnits;   // units the bit writes
  size_t Longest;      // longest text taken, in units, terminator not counted
};

// In the order SetBrowseOptions handles them.
inline constexpr OptionBit kOptionBits[] = {
    {BROWSE_OPTION_LONG_TEXT_3, LongText3Arg, 0x1E4, 96, 47},     {BROWSE_OPTION_LONG_TEXT_1, LongText1Arg, 0x024, 96, 47},
    {BROWSE_OPTION_SHORT_TEXT_3, LongText3Arg, 0x1E4, 16, 7},     {BROWSE_OPTION_FILE_SUFFIX, FileSuffixArg, 0x0E4, 16, 7},
    {BROWSE_OPTION_LONG_TEXT_2, LongText2Arg, 0x104, 96, 47},     {BROWSE_OPTION_DIRECTORY_NAME, DirectoryNameArg, 0x2A4, 96, 47},
    {BROWSE_OPTION_SHORT_TEXT_2, ShortText2Arg, 0x1C4, 16, 7},
};

// The option area: Options, then the six text fields up to the end of
// DirectoryNameFilter.
inline constexpr size_t kOptionAreaOffset = 0x020;
inline constexpr size_t kOptionAreaEnd = 0x364;

static_assert(offsetof(FILE_BROWSE_PROTOCOL, Options) == kOptionAreaOffset);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, LongText1) == 0x024);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, FileSuffixFilter) == 0x0E4);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, LongText2) == 0x104);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, ShortText2) == 0x1C4);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, LongText3) == 0x1E4);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, DirectoryNameFilter) == 0x2A4);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, DirectoryNameFilter) + 96 * sizeof(CHAR16) == kOptionAreaEnd);

}  // namespace cases
