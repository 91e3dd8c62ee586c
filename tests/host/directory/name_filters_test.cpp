// The suffix filter and the directory-name filter, and their letter folding.
#include <string>

#include "directory/name_filters.h"
#include "gtest/gtest.h"

namespace {

struct FilterCase {
  const char *Label;
  std::u16string Name;
  std::u16string Filter;
  bool Expected;
};

std::string Label(const ::testing::TestParamInfo<FilterCase> &Info) { return Info.param.Label; }

class SuffixFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SuffixFilterTest, ListsOnlyNamesThatEndInTheSuffix) {
  const FilterCase &Case = GetParam();
  EXPECT_EQ(FileNamePassesSuffix(Case.Name.c_str(), Case.Name.size(), Case.Filter.c_str()), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuffixFilterTest,
    ::testing::Values(FilterCase{"UpperName", u"BOOT.EFI", u".efi", true}, FilterCase{"LowerName", u"boot.efi", u".efi", true},
                      FilterCase{"NameEqualsSuffix", u".efi", u".efi", false}, FilterCase{"OtherSuffix", u"boot.efj", u".efi", false},
                      FilterCase{"NoDotNeeded", u"xefi", u"EFI", true}, FilterCase{"NameShorterThanSuffix", u"fi", u".efi", false},
                      FilterCase{"EmptySuffixPassesAny", u"a", u"", true}, FilterCase{"EmptyNameNeverPasses", u"", u"", false},
                      FilterCase{"MixedCase", u"x.EfI", u".eFi", true},
                      // Only a-z fold: 0x40 and 0x60, 0x5B and 0x7B differ by 0x20 as well.
                      FilterCase{"AtSignIsNotGrave", u"x\u0060", u"\u0040", false},
                      FilterCase{"BracketIsNotBrace", u"x\u007B", u"\u005B", false},
                      FilterCase{"NonAsciiDoesNotFold", u"x\u00E9", u"\u00C9", false},
                      FilterCase{"NonAsciiExact", u"caf\u00E9", u"\u00E9", true}),
    Label);

class DirectoryNameFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DirectoryNameFilterTest, HidesOnlyTheWholeName) {
  const FilterCase &Case = GetParam();
  EXPECT_EQ(DirectoryNameIsExcluded(Case.Name.c_str(), Case.Name.size(), Case.Filter.c_str()), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryNameFilterTest,
                         ::testing::Values(FilterCase{"Lower", u"efi", u"EFI", true}, FilterCase{"Upper", u"EFI", u"EFI", true},
                                           FilterCase{"Longer", u"EFIx", u"EFI", false}, FilterCase{"Other", u"boot", u"EFI", false},
                                           FilterCase{"Shorter", u"EF", u"EFI", false}, FilterCase{"BothEmpty", u"", u"", true},
                                           FilterCase{"EmptyFilter", u"a", u"", false},
                                           FilterCase{"AtSignIsNotGrave", u"\u0060", u"\u0040", false},
                                           FilterCase{"TildeIsNotCaret", u"\u007E", u"\u005E", false}),
                         Label);

}  // namespace
