// browse-host's command line.
#include <gtest/gtest.h>

#include "command_line.h"
#include "volumes.h"

namespace {

using browse_host::CommandLine;
using browse_host::VolumeKind;

struct GoodCase {
  const char *Name;
  std::vector<std::string> Arguments;
  unsigned long Depth;
  std::vector<std::pair<VolumeKind, std::string>> Mounts;
};
void PrintTo(const GoodCase &Case, std::ostream *Out) { *Out << Case.Name; }

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, GivesTheDepthAndEachFolderWithItsKind) {
  const GoodCase &Case = GetParam();
  CommandLine Parsed;
  std::string Error;
  ASSERT_TRUE(browse_host::ParseCommandLine(Case.Arguments, Parsed, Error)) << Error;
  EXPECT_EQ(Parsed.Depth, Case.Depth);
  ASSERT_EQ(Parsed.Mounts.size(), Case.Mounts.size());
  for (size_t I = 0; I < Case.Mounts.size(); ++I) {
    EXPECT_EQ(Parsed.Mounts[I].Kind, Case.Mounts[I].first) << I;
    EXPECT_EQ(Parsed.Mounts[I].Folder, Case.Mounts[I].second) << I;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BrowseHost, GoodCommandLine,
    ::testing::Values(GoodCase{"OneFolder", {"a"}, 3, {{VolumeKind::None, "a"}}},
                      GoodCase{"DepthFirst", {"--depth", "7", "a"}, 7, {{VolumeKind::None, "a"}}},
                      GoodCase{"DepthLast", {"a", "--depth", "0"}, 0, {{VolumeKind::None, "a"}}},
                      GoodCase{"KindAppliesToTheNextFolderOnly",
                               {"--kind", "usb", "a", "b", "--kind", "optical", "c"},
                               3,
                               {{VolumeKind::Usb, "a"}, {VolumeKind::None, "b"}, {VolumeKind::Optical, "c"}}},
                      GoodCase{"EveryKind",
                               {"--kind", "sd", "s", "--kind", "disk", "d"},
                               3,
                               {{VolumeKind::Sd, "s"}, {VolumeKind::Disk, "d"}}},
                      GoodCase{"ADashAloneIsAFolder", {"-"}, 3, {{VolumeKind::None, "-"}}}),
    [](const ::testing::TestParamInfo<GoodCase> &Info) { return std::string(Info.param.Name); });

struct BadCase {
  const char *Name;
  std::vector<std::string> Arguments;
  const char *Says;
};
void PrintTo(const BadCase &Case, std::ostream *Out) { *Out << Case.Name; }

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithAReason) {
  const BadCase &Case = GetParam();
  CommandLine Parsed;
  std::string Error;
  EXPECT_FALSE(browse_host::ParseCommandLine(Case.Arguments, Parsed, Error));
  EXPECT_NE(Error.find(Case.Says), std::string::npos) << Error;
}

INSTANTIATE_TEST_SUITE_P(BrowseHost, BadCommandLine,
                         ::testing::Values(BadCase{"Nothing", {}, "no folder"}, BadCase{"OnlyDepth", {"--depth", "2"}, "no folder"},
                                           BadCase{"DepthWithoutValue", {"a", "--depth"}, "needs a value"},
                                           BadCase{"DepthNotANumber", {"--depth", "-1", "a"}, "wants a number"},
                                           BadCase{"DepthHuge", {"--depth", "99999999999", "a"}, "wants a number"},
                                           BadCase{"UnknownKind", {"--kind", "floppy", "a"}, "unknown kind"},
                                           BadCase{"KindAtTheEnd", {"a", "--kind", "usb"}, "without a folder"},
                                           BadCase{"TwoKinds", {"--kind", "usb", "--kind", "sd", "a"}, "two --kind"},
                                           BadCase{"UnknownOption", {"--label", "x", "a"}, "unknown option"}),
                         [](const ::testing::TestParamInfo<BadCase> &Info) { return std::string(Info.param.Name); });

TEST(FolderLabel, IsTheLastNameOfThePath) {
  EXPECT_EQ(browse_host::FolderLabel("/tmp/stick"), "stick");
  EXPECT_EQ(browse_host::FolderLabel("/tmp/stick//"), "stick");
  EXPECT_EQ(browse_host::FolderLabel("stick"), "stick");
  EXPECT_EQ(browse_host::FolderLabel("/"), "/");
}

}  // namespace
