// Option and filter cases, one table each for every test that needs them:
// the option bits of SetBrowseOptions (which text argument each bit reads,
// where its field lies in the protocol record, how many units it writes and
// the longest text it takes), and the names that the suffix and
// directory-name filters keep or leave out, for the filter routines and for
// GetDirectoryList alike.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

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

inline void PrintTo(const OptionBit &Bit, std::ostream *Out) { *Out << "bit 0x" << std::hex << Bit.Bit << std::dec; }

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

// A name, a filter text, and whether the filter matches: for the suffix
// filter a match lists the file, for the directory-name filter it hides the
// directory.
struct FilterCase {
  const char *Label;
  std::u16string Name;
  std::u16string Filter;
  bool Matches;
};

inline const FilterCase kSuffixCases[] = {
    {"UpperName", u"BOOT.EFI", u".efi", true},
    {"LowerName", u"boot.efi", u".efi", true},
    {"NameEqualsSuffix", u".efi", u".efi", false},
    {"OtherSuffix", u"boot.efj", u".efi", false},
    {"NoDotNeeded", u"xefi", u"EFI", true},
    {"NameShorterThanSuffix", u"fi", u".efi", false},
    {"EmptySuffixPassesAny", u"a", u"", true},
    {"EmptyNameNeverPasses", u"", u"", false},
    {"MixedCase", u"x.EfI", u".eFi", true},
    {"LongestSuffix", u"n.abcdefg", u"ABCDEFG", true},
    // Only a-z fold: 0x40 and 0x60, 0x5B and 0x7B differ by 0x20 as well.
    {"AtSignIsNotGrave", u"x\u0060", u"\u0040", false},
    {"BracketIsNotBrace", u"x\u007B", u"\u005B", false},
    {"NonAsciiDoesNotFold", u"x\u00E9", u"\u00C9", false},
    {"NonAsciiExact", u"caf\u00E9", u"\u00E9", true},
};

inline const FilterCase kDirectoryNameCases[] = {
    {"Lower", u"efi", u"EFI", true},
    {"Upper", u"EFI", u"EFI", true},
    {"Longer", u"EFIx", u"EFI", false},
    {"Other", u"boot", u"EFI", false},
    {"Shorter", u"EF", u"EFI", false},
    {"BothEmpty", u"", u"", true},
    {"EmptyFilter", u"a", u"", false},
    {"DotDot", u"..", u"..", true},
    {"NonAsciiFirstLetter", u"\u00E9fi", u"EFI", false},
    {"AtSignIsNotGrave", u"\u0060", u"\u0040", false},
    {"TildeIsNotCaret", u"\u007E", u"\u005E", false},
};

inline void PrintTo(const FilterCase &Case, std::ostream *Out) { *Out << Case.Label; }

}  // namespace cases
