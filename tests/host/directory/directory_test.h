// Fixture for GetDirectoryList on a testbed file system.
#pragma once

#include <string>
#include <vector>

#include "common/driver_test.h"
#include "common/owned_entry_list.h"
#include "testbed/file_system.h"

class DirectoryTest : public DriverTest {
 protected:
  void SetUp() override { StartDriver(); }

  // A listing that releases itself.
  struct Listing : OwnedEntryList {
    BROWSE_FILE_CONTEXT *Named(const std::u16string &Name) {
      for (BROWSE_ENTRY *Entry : Entries) {
        if (Entry->Context.FileName != nullptr && Name == Entry->Context.FileName) return &Entry->Context;
      }
      ADD_FAILURE() << "no entry named " << std::string(Name.begin(), Name.end());
      // A context that lists nothing, so the test goes on to report more.
      static BROWSE_FILE_CONTEXT Missing{};
      Missing = {};
      Missing.Path = const_cast<CHAR16 *>(u"<missing>");
      return &Missing;
    }
  };

  // The volume entry that a volume list would give for Volume.
  BROWSE_FILE_CONTEXT VolumeContext() {
    BROWSE_FILE_CONTEXT Context{};
    Context.FileHandle = Volume.OpenRoot();
    Context.Path = const_cast<CHAR16 *>(u"\\");
    Context.IsRoot = 1;
    Context.IsDirectory = 1;
    return Context;
  }

  // A directory entry as a list hands it out. A context with IsRoot 0 always
  // sits inside a BROWSE_ENTRY, and the driver reaches the rest of its list
  // through it; this one is an entry of a list of its own (no other link).
  static BROWSE_ENTRY AsEntry(const BROWSE_FILE_CONTEXT &Context) {
    BROWSE_ENTRY Entry{};
    Entry.Signature = BROWSE_ENTRY_SIGNATURE;
    Entry.Context = Context;
    Entry.Context.IsRoot = 0;
    return Entry;
  }

  // Lists Context, and on success walks the ring and checks that Count
  // agrees with it and that every entry is well formed.
  Listing List(BROWSE_FILE_CONTEXT *Context) {
    Listing Result;
    Result.Status = Protocol->GetDirectoryList(Protocol, Context, &Result.First, &Result.Count);
    if (EFI_ERROR(Result.Status) || Result.First == nullptr) {
      EXPECT_TRUE(EFI_ERROR(Result.Status) || Result.Count == 0);
      return Result;
    }
    Result.Walk();
    for (BROWSE_ENTRY *Entry : Result.Entries) {
      EXPECT_EQ(Entry->Signature, BROWSE_ENTRY_SIGNATURE);
      EXPECT_EQ(Entry->Context.FileHandle, Result.First->Context.FileHandle) << "entries must share one handle";
      EXPECT_EQ(Entry->Context.IsRoot, 0);
    }
    return Result;
  }

  static std::vector<std::u16string> NamesOf(const Listing &Result) {
    std::vector<std::u16string> Out;
    for (BROWSE_ENTRY *Entry : Result.Entries) Out.push_back(Entry->Context.FileName != nullptr ? Entry->Context.FileName : u"<null>");
    return Out;
  }

  void SetOptions(UINT32 Bits, const char16_t *Suffix, const char16_t *DirectoryName) {
    ASSERT_EQ(Protocol->SetBrowseOptions(Protocol, BROWSE_OPTION_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              EFI_SUCCESS);
    ASSERT_EQ(Protocol->SetBrowseOptions(Protocol, Bits, nullptr, const_cast<CHAR16 *>(Suffix), nullptr, nullptr, nullptr,
                                         const_cast<CHAR16 *>(DirectoryName)),
              EFI_SUCCESS);
    ASSERT_EQ(DriverInstance->Protocol.Options, Bits | BROWSE_OPTION_DEFAULT);
  }

  testbed::FileSystem Volume{Firmware, u"TESTVOL"};
};

// gtest prints u16strings as hex; names in these tests are ASCII.
inline std::string Narrow(const std::u16string &Text) {
  std::string Out;
  for (char16_t Unit : Text) Out += Unit < 0x80 ? static_cast<char>(Unit) : '?';
  return Out;
}
