// A testbed volume filled from a host folder, listed through the driver.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "directory_test.h"
#include "testbed/host_directory.h"

namespace {

class HostDirectoryTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    char Template[] = "/tmp/host-volume-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Folder = Template;
    std::filesystem::create_directories(Folder / "EFI" / "BOOT");
    std::ofstream(Folder / "EFI" / "BOOT" / "BOOTX64.EFI") << "MZ";
    std::ofstream(Folder / "caf\xC3\xA9.txt") << "x";
    std::ofstream(Folder / ".hidden") << "";
  }
  void TearDown() override {
    std::filesystem::remove_all(Folder);
    DirectoryTest::TearDown();
  }
  std::filesystem::path Folder;
};

TEST_F(HostDirectoryTest, FolderListsThroughTheDriver) {
  ASSERT_EQ(testbed::AddHostDirectory(Volume, Folder.string()), 5);
  BROWSE_FILE_CONTEXT Root = VolumeContext();
  Listing Top = List(&Root);
  ASSERT_EQ(Top.Status, EFI_SUCCESS);
  EXPECT_EQ(NamesOf(Top), (std::vector<std::u16string>{u"EFI", u"caf\u00E9.txt"}));
  Listing Efi = List(Top.Named(u"EFI"));
  Listing Boot = List(Efi.Named(u"BOOT"));
  ASSERT_EQ(Boot.Status, EFI_SUCCESS);
  EXPECT_EQ(Narrow(Boot.Named(u"BOOTX64.EFI")->Path), "\\EFI\\BOOT\\BOOTX64.EFI");
}

TEST_F(HostDirectoryTest, NoFolderIsRefused) {
  EXPECT_EQ(testbed::AddHostDirectory(Volume, (Folder / "missing").string()), -1);
  EXPECT_EQ(testbed::AddHostDirectory(Volume, Folder.string(), u"\\nowhere"), -1);
}

TEST(Utf8Test, DecodesAndReplacesMalformedBytes) {
  EXPECT_EQ(testbed::Utf16FromUtf8("a\xC3\xA9\xE6\x97\xA5"), u"a\u00E9\u65E5");
  EXPECT_EQ(testbed::Utf16FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(testbed::Utf16FromUtf8("\xC3"), u"\uFFFD");
  EXPECT_EQ(testbed::Utf16FromUtf8("\xC3("), u"\uFFFD(");
}

}  // namespace
