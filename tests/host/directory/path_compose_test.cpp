// ComposeChildPath: the join and the single-pass folding of "." and "..".
#include <string>

#include "common/driver_test.h"
#include "directory/path_compose.h"

namespace {

struct ComposeCase {
  std::u16string Directory;
  std::u16string Name;
  std::u16string Expected;
};

std::string Printable(const std::u16string &Text) {
  std::string Out;
  for (char16_t Unit : Text) Out += Unit == u'\\' ? '/' : static_cast<char>(Unit);
  return Out.empty() ? "(empty)" : Out;
}

void PrintTo(const ComposeCase &Case, std::ostream *Out) {
  *Out << Printable(Case.Directory) << " + " << Printable(Case.Name) << " -> " << Printable(Case.Expected);
}

class ComposeChildPathTest : public DriverTest, public ::testing::WithParamInterface<ComposeCase> {
 protected:
  void SetUp() override { StartDriver(); }
};

TEST_P(ComposeChildPathTest, JoinsAndFolds) {
  const ComposeCase &Case = GetParam();
  std::u16string Directory = Case.Directory;
  std::u16string Name = Case.Name;
  CHAR16 *Result = ComposeChildPath(Directory.c_str(), Name.c_str());
  ASSERT_NE(Result, nullptr);
  EXPECT_EQ(Printable(Result), Printable(Case.Expected));
  // Always room for d + m + 3 units, whatever the folding removed, and
  // everything behind the result's terminator still zero.
  UINTN Block = 2 * Directory.size() + 2 * Name.size() + 6;
  EXPECT_EQ(Firmware.Pool().SizeOf(Result), Block);
  for (UINTN I = std::char_traits<char16_t>::length(Result); I < Block / 2; ++I) EXPECT_EQ(Result[I], 0) << "unit " << I;
  // Inputs untouched.
  EXPECT_EQ(Directory, Case.Directory);
  EXPECT_EQ(Name, Case.Name);
  gBootServices->FreePool(Result);
}

INSTANTIATE_TEST_SUITE_P(EveryWorkedExample, ComposeChildPathTest,
                         ::testing::Values(ComposeCase{u"\\", u"a", u"\\a"}, ComposeCase{u"", u"a", u"\\a"},
                                           ComposeCase{u"\\a", u"b", u"\\a\\b"}, ComposeCase{u"\\a\\", u"b", u"\\a\\\\b"},
                                           ComposeCase{u"\\", u"", u"\\"}, ComposeCase{u"\\a", u"", u"\\a\\"},
                                           ComposeCase{u"\\", u".", u"\\."}, ComposeCase{u"\\", u"..", u"\\.."},
                                           ComposeCase{u"\\a", u".", u"\\a\\."}, ComposeCase{u"\\a", u"..", u"\\a\\.."},
                                           ComposeCase{u"\\.", u"x", u"\\x"}, ComposeCase{u"\\..", u"x", u"\\x"},
                                           ComposeCase{u"\\a\\.", u"x", u"\\a\\x"}, ComposeCase{u"\\a\\..", u"x", u"\\x"},
                                           ComposeCase{u"\\a\\b\\..", u"x", u"\\a\\x"}, ComposeCase{u"\\a\\b\\..", u".", u"\\a\\."},
                                           ComposeCase{u"\\a\\b\\..", u"..", u"\\a\\.."}, ComposeCase{u"\\a\\..", u".", u"\\."},
                                           ComposeCase{u"\\a\\..", u"..", u"\\.."}, ComposeCase{u"\\a\\.\\.", u"b", u"\\a\\b"},
                                           ComposeCase{u"\\a\\.\\..", u"b", u"\\b"}, ComposeCase{u"\\.\\.", u"a", u"\\.\\a"},
                                           ComposeCase{u"\\a\\b\\..\\..", u"d", u"\\a\\..\\d"}, ComposeCase{u"\\a", u".x", u"\\a\\.x"},
                                           ComposeCase{u"\\a", u"..x", u"\\a\\..x"}, ComposeCase{u"\\a", u"...", u"\\a\\..."},
                                           // Beyond the worked examples: an empty directory path with an
                                           // empty name, and names with dots inside.
                                           ComposeCase{u"", u"", u"\\"}, ComposeCase{u"\\a.b", u"c..", u"\\a.b\\c.."}));

TEST_F(DriverTest, ComposeChildPathReturnsNullWhenThePoolRunsOut) {
  StartDriver();
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(ComposeChildPath(u"\\a", u"b"), nullptr);
}

}  // namespace
