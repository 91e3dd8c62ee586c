// The suffix filter and the directory-name filter, and their letter folding.
#include "common/option_cases.h"
#include "directory/name_filters.h"
#include "gtest/gtest.h"

namespace {

using cases::FilterCase;

std::string Label(const ::testing::TestParamInfo<FilterCase> &Info) { return Info.param.Label; }

class SuffixFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SuffixFilterTest, ListsOnlyNamesThatEndInTheSuffix) {
  const FilterCase &Case = GetParam();
  EXPECT_EQ(FileNamePassesSuffix(Case.Name.c_str(), Case.Name.size(), Case.Filter.c_str()), Case.Matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuffixFilterTest, ::testing::ValuesIn(cases::kSuffixCases), Label);

class DirectoryNameFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DirectoryNameFilterTest, HidesOnlyTheWholeName) {
  const FilterCase &Case = GetParam();
  EXPECT_EQ(DirectoryNameIsExcluded(Case.Name.c_str(), Case.Name.size(), Case.Filter.c_str()), Case.Matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryNameFilterTest, ::testing::ValuesIn(cases::kDirectoryNameCases), Label);

}  // namespace
