// The suffix filter and the directory-name filter, and their letter folding.
#include <cstddef>
#include <new>
#include <string>

#include "common/option_cases.h"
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

using cases::FilterCase;

std::string Label(const ::testing::TestParamInfo<FilterCase> &Info) { return Info.param.Label; }

class SuffixFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SuffixFilterTest, ListsOnlyNamesThatEndInTheSuffix) {
  const FilterCase &Case = GetParam();
  OptionArea Options;
  EXPECT_EQ(FileNamePassesSuffix(Case.Name.c_str(), Case.Name.size(), Options.Suffix(Case.Filter)), Case.Matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuffixFilterTest, ::testing::ValuesIn(cases::kSuffixCases), Label);

class DirectoryNameFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DirectoryNameFilterTest, HidesOnlyTheWholeName) {
  const FilterCase &Case = GetParam();
  OptionArea Options;
  EXPECT_EQ(DirectoryNameIsExcluded(Case.Name.c_str(), Case.Name.size(), Options.Directory(Case.Filter)), Case.Matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryNameFilterTest, ::testing::ValuesIn(cases::kDirectoryNameCases), Label);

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
