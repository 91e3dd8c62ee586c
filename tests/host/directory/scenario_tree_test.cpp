// The tree of the OVMF directory scenario (tree.txt, through the generated
// directory_tree.h) on a testbed file system: every directory a front end
// can reach lists its visible entries in read order, with the paths and
// names it walks by.
#include <string>
#include <vector>

#include "directory_test.h"
#include "directory_tree.h"

namespace {

constexpr UINT64 Attributes(const DIRECTORY_TREE_ENTRY &Entry) {
  // Files come from mtools with the archive bit set, as on the FAT volume.
  return (Entry.Directory ? 0 : EFI_FILE_ARCHIVE) | (Entry.ReadOnly ? EFI_FILE_READ_ONLY : 0) |
         (Entry.Hidden ? EFI_FILE_HIDDEN : 0) | (Entry.System ? EFI_FILE_SYSTEM : 0);
}

std::u16string RunName(const DIRECTORY_TREE_ENTRY &Entry, unsigned Index) {
  char Digits[8];
  std::snprintf(Digits, sizeof(Digits), "%04u", Index);
  return Entry.Path + std::u16string(Digits, Digits + 4) + Entry.Suffix;
}

std::u16string ParentOf(const std::u16string &Path) {
  size_t Cut = Path.rfind(u'\\');
  return Cut == 0 ? u"\\" : Path.substr(0, Cut);
}

class ScenarioTreeTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    for (const DIRECTORY_TREE_ENTRY &Entry : DirectoryTree) {
      if (Entry.Directory) {
        Volume.AddDirectory(Entry.Path, Attributes(Entry));
        if (Reachable(Entry.Path)) Directories.push_back(Entry.Path);
      } else if (Entry.Suffix == nullptr) {
        Volume.AddFile(Entry.Path, Attributes(Entry));
      } else {
        for (unsigned I = 0; I < Entry.Count; ++I) Volume.AddFile(RunName(Entry, I), Attributes(Entry));
      }
    }
  }

  // No hidden or system directory on the way: a listing shows it.
  static bool Reachable(const std::u16string &Path) {
    for (const DIRECTORY_TREE_ENTRY &Entry : DirectoryTree) {
      const std::u16string Prefix = Entry.Path;
      if ((Entry.Hidden || Entry.System) && (Path == Prefix || Path.rfind(Prefix + u"\\", 0) == 0)) return false;
    }
    return true;
  }

  // Directories first, then files, each in the order the tree made them.
  static std::vector<std::u16string> Visible(const std::u16string &Directory) {
    std::vector<std::u16string> Names;
    if (Directory != u"\\") Names = {u".", u".."};
    for (bool Directories : {true, false}) {
      for (const DIRECTORY_TREE_ENTRY &Entry : DirectoryTree) {
        if (Entry.Directory != Directories || Entry.Hidden || Entry.System) continue;
        const unsigned Count = Entry.Suffix == nullptr ? 1 : Entry.Count;
        for (unsigned I = 0; I < Count; ++I) {
          const std::u16string Path = Entry.Suffix == nullptr ? std::u16string(Entry.Path) : RunName(Entry, I);
          if (ParentOf(Path) == Directory) Names.push_back(Path.substr(Path.rfind(u'\\') + 1));
        }
      }
    }
    return Names;
  }

  std::vector<std::u16string> Directories = {u"\\"};
};

TEST_F(ScenarioTreeTest, EveryDirectoryListsItsVisibleEntriesInReadOrder) {
  ASSERT_GT(Directories.size(), 1u);
  for (const std::u16string &Directory : Directories) {
    SCOPED_TRACE(Narrow(Directory));
    // A volume context opens any path of the volume and is never closed.
    BROWSE_FILE_CONTEXT Context = VolumeContext();
    Context.Path = const_cast<CHAR16 *>(Directory.c_str());
    Listing Result = List(&Context);
    ASSERT_EQ(Result.Status, EFI_SUCCESS);
    const std::vector<std::u16string> Want = Visible(Directory);
    EXPECT_EQ(NamesOf(Result), Want);
    for (size_t I = 0; I < Result.Entries.size() && I < Want.size(); ++I) {
      const BROWSE_FILE_CONTEXT &Entry = *Result.Context(I);
      const std::u16string Path = (Directory == u"\\" ? u"" : Directory) + u"\\" + Want[I];
      EXPECT_EQ(Narrow(Entry.Path), Narrow(Path));
    }
    Volume.CloseAll();
  }
}

TEST_F(ScenarioTreeTest, TheWalkDownAndBackUpSeesTheSameLists) {
  BROWSE_FILE_CONTEXT Root = VolumeContext();
  Listing Top = List(&Root);
  ASSERT_EQ(NamesOf(Top), Visible(u"\\"));
  Listing Nest = List(Top.Named(u"nest"));
  ASSERT_EQ(NamesOf(Nest), Visible(u"\\nest"));
  Listing L1 = List(Nest.Named(u"l1"));
  ASSERT_EQ(NamesOf(L1), Visible(u"\\nest\\l1"));
  Listing Up = List(L1.Named(u".."));
  EXPECT_EQ(NamesOf(Up), Visible(u"\\nest"));
  Listing Top2 = List(Up.Named(u".."));
  EXPECT_EQ(NamesOf(Top2), Visible(u"\\"));
  EXPECT_EQ(Narrow(Top2.Named(u"plain.txt")->Path), "\\plain.txt");
}

}  // namespace
