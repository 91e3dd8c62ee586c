// The suffix filter and the directory-name filter, and their letter folding.
#include <cstddef>
#include <new>
#include <string>

#include "directory/name_filters.h"
#include "gtest/gtest.h"

namespace {

// The filters read the option area's fields themselves. The record is
// followed by units that a read past its last field would take for more
// text, so such a read changes the filter's answer.
struct OptionArea {
  static constexpr size_t TrailingUnits = 16;
  static constexpr size_t RecordEnd = offsetof(FILE_BROWSE_PROTOCOL, DirectoryNameFilter) + sizeof(FILE_BROWSE_PROTOCOL::DirectoryNameFilter);
  alignas(FILE_BROWSE_PROTOCOL) unsigned char Storage[RecordEnd + TrailingUnits * sizeof(CHAR16)];
  FILE_BROWSE_PROTOCOL *Record;

  OptionArea() : Record(new (Storage) FILE_BROWSE_PROTOCOL{}) {
    for (size_t I = RecordEnd; I + 1 < sizeof(Storage); I += 2) {
      Storage[I] = 'd';
      Storage[I + 1] = 0;
    }
  }

  // Text, then zero units to the end of the field; a text as long as the
  // field leaves no terminator.
  template <size_t Units>
  static void Write(CHAR16 (&Field)[Units], const std::u16string &Text) {
    for (size_t I = 0; I < Units; ++I) Field[I] = I < Text.size() ? Text[I] : 0;
  }
  const CHAR16 (&Suffix(const std::u16string &Text))[FileSuffixFilterUnits] {
    Write(Record->FileSuffixFilter, Text);
    return Record->FileSuffixFilter;
  }
  const CHAR16 (&Directory(const std::u16string &Text))[DirectoryNameFilterUnits] {
    Write(Record->DirectoryNameFilter, Text);
    return Record->DirectoryNameFilter;
  }
};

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
  OptionArea Options;
  EXPECT_EQ(FileNamePassesSuffix(Case.Name.c_str(), Case.Name.size(), Options.Suffix(Case.Filter)), Case.Expected);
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
  OptionArea Options;
  EXPECT_EQ(DirectoryNameIsExcluded(Case.Name.c_str(), Case.Name.size(), Options.Directory(Case.Filter)), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryNameFilterTest,
                         ::testing::Values(FilterCase{"Lower", u"efi", u"EFI", true}, FilterCase{"Upper", u"EFI", u"EFI", true},
                                           FilterCase{"Longer", u"EFIx", u"EFI", false}, FilterCase{"Other", u"boot", u"EFI", false},
                                           FilterCase{"Shorter", u"EF", u"EFI", false}, FilterCase{"BothEmpty", u"", u"", true},
                                           FilterCase{"EmptyFilter", u"a", u"", false},
                                           FilterCase{"AtSignIsNotGrave", u"\u0060", u"\u0040", false},
                                           FilterCase{"TildeIsNotCaret", u"\u007E", u"\u005E", false}),
                         Label);

// A consumer that wrote a field directly and filled it to the end: the text
// is the field's units, and the filters read nothing behind the field (the
// suffix field is followed by LongText2, the directory field ends the
// record).
TEST(UnterminatedFilterText, SuffixFillingItsFieldIsSixteenUnits) {
  OptionArea Options;
  const std::u16string Field(FileSuffixFilterUnits, u'S');
  Options.Write(Options.Record->LongText2, u"TAIL");
  const auto &Suffix = Options.Suffix(Field);
  const std::u16string Passing = u"x" + Field, Short = Field, Other = u"x" + Field.substr(1) + u"T";
  EXPECT_TRUE(FileNamePassesSuffix(Passing.c_str(), Passing.size(), Suffix));
  EXPECT_FALSE(FileNamePassesSuffix(Short.c_str(), Short.size(), Suffix)) << "a name as long as the suffix never passes";
  EXPECT_FALSE(FileNamePassesSuffix(Other.c_str(), Other.size(), Suffix));
}

TEST(UnterminatedFilterText, DirectoryNameFillingItsFieldIsNinetySixUnits) {
  OptionArea Options;
  const std::u16string Field(DirectoryNameFilterUnits, u'd');
  const auto &Excluded = Options.Directory(Field);
  const std::u16string Upper(DirectoryNameFilterUnits, u'D'), Longer = Field + u"d";
  EXPECT_TRUE(DirectoryNameIsExcluded(Upper.c_str(), Upper.size(), Excluded));
  EXPECT_FALSE(DirectoryNameIsExcluded(Longer.c_str(), Longer.size(), Excluded));
  EXPECT_FALSE(DirectoryNameIsExcluded(Field.c_str(), Field.size() - 1, Excluded));
}

}  // namespace
