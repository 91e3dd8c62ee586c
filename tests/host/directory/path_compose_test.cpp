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

// The composer folds the directory's part once for a whole listing; every
// block it hands out must be the one ComposeChildPath makes, byte for byte.
void ExpectComposerMatches(testbed::Testbed &Firmware, const std::u16string &Directory, const std::u16string &Name) {
  SCOPED_TRACE(Printable(Directory) + " + " + Printable(Name));
  CHAR16 *Plain = ComposeChildPath(Directory.c_str(), Name.c_str());
  ASSERT_NE(Plain, nullptr);
  const UINTN Block = 2 * Directory.size() + 2 * Name.size() + 6;
  const std::u16string Expected(Plain, Block / 2);
  gBootServices->FreePool(Plain);

  ChildPathComposer Composer(Directory.c_str());
  UINTN Units = 12345;
  CHAR16 *Composed = Composer.Compose(Name.c_str(), Name.size(), &Units);
  ASSERT_NE(Composed, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Composed), Block);
  EXPECT_EQ(std::u16string(Composed, Block / 2), Expected);
  EXPECT_EQ(Units, std::char_traits<char16_t>::length(Expected.c_str()));
  gBootServices->FreePool(Composed);
}

TEST_P(ComposeChildPathTest, ComposerGivesTheSameBlock) { ExpectComposerMatches(Firmware, GetParam().Directory, GetParam().Name); }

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

class ChildPathComposerTest : public DriverTest {
 protected:
  void SetUp() override { StartDriver(); }
};

// Names a file system never reports, whose "\" lets the folding reach back
// into the directory's part, and directory paths too long for the folded
// prefix: both take the full join and fold.
TEST_F(ChildPathComposerTest, SeparatorInTheNameAndLongDirectoriesStillMatch) {
  const std::u16string Long = u"\\" + std::u16string(600, u'a') + u"\\b\\..";
  const std::pair<std::u16string, std::u16string> Cases[] = {
      {u"\\a", u"..\\x"},         {u"\\a\\b", u"..\\..\\y"},
      {u"\\", u"\\x"},            {u"\\a\\..", u"\\..\\z"},
      {u"\\a", u".\\b"},          {Long, u"c"},
      {Long, u".."},              {Long, u"..\\d"},
      {std::u16string(509, u'x'), u"n"}, {std::u16string(510, u'x'), u"n"},
      {std::u16string(511, u'x'), u"n"}};
  for (const auto &[Directory, Name] : Cases) ExpectComposerMatches(Firmware, Directory, Name);
}

TEST_F(ChildPathComposerTest, OneAllocationAndNullWhenThePoolRunsOut) {
  ChildPathComposer Composer(u"\\a\\b\\..");
  const uint64_t Before = Firmware.Pool().AllocationCount();
  UINTN Units = 0;
  CHAR16 *Path = Composer.Compose(u"x", 1, &Units);
  ASSERT_NE(Path, nullptr);
  EXPECT_EQ(Firmware.Pool().AllocationCount() - Before, 1u);
  EXPECT_EQ(std::u16string(Path), u"\\a\\x");
  gBootServices->FreePool(Path);

  Firmware.Pool().FailAllocation(1);
  Units = 7;
  EXPECT_EQ(Composer.Compose(u"x", 1, &Units), nullptr);
  EXPECT_EQ(Units, 7u);
}

TEST_F(DriverTest, ComposeChildPathReturnsNullWhenThePoolRunsOut) {
  StartDriver();
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(ComposeChildPath(u"\\a", u"b"), nullptr);
}

}  // namespace
