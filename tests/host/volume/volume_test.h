// Fixture for GetVolumeList: the driver started on the testbed, and volume
// lists that release themselves and close the roots they hold, as a front
// end must.
#pragma once

#include <string>
#include <vector>

#include "common/driver_test.h"
#include "platform/protocols/file.h"

class VolumeTest : public DriverTest {
 protected:
  void SetUp() override { StartDriver(); }

  struct VolumeList {
    EFI_STATUS Status = EFI_SUCCESS;
    BROWSE_ENTRY *First = nullptr;
    UINTN Count = 0;
    std::vector<BROWSE_ENTRY *> Entries;  // ring order, first included

    VolumeList() = default;
    VolumeList(const VolumeList &) = delete;
    VolumeList(VolumeList &&Other) noexcept { *this = std::move(Other); }
    VolumeList &operator=(VolumeList &&Other) noexcept {
      std::swap(Status, Other.Status);
      std::swap(First, Other.First);
      std::swap(Count, Other.Count);
      std::swap(Entries, Other.Entries);
      return *this;
    }
    ~VolumeList() { Release(); }
    void Release() {
      for (BROWSE_ENTRY *Entry : Entries) {
        EFI_FILE_PROTOCOL *Root = Entry->Context.FileHandle;
        if (Root != nullptr) Root->Close(Root);
      }
      Entries.clear();
      if (First != nullptr) FreeEntryList(nullptr, &First);
    }
    BROWSE_FILE_CONTEXT *Context(size_t I) { return &Entries.at(I)->Context; }
  };

  // GetVolumeList, and on success the ring walked with Count checked
  // against it.
  VolumeList ListVolumes() {
    VolumeList Result;
    Result.Status = Protocol->GetVolumeList(Protocol, &Result.First, &Result.Count);
    if (EFI_ERROR(Result.Status) || Result.First == nullptr) return Result;
    BROWSE_LIST_LINK *Head = &Result.First->Link;
    BROWSE_LIST_LINK *Link = Head;
    do {
      BROWSE_ENTRY *Entry = BROWSE_ENTRY_FROM_LINK(Link);
      EXPECT_EQ(Entry->Link.Forward->Back, &Entry->Link) << "ring broken";
      Result.Entries.push_back(Entry);
      Link = Link->Forward;
    } while (Link != Head && Result.Entries.size() <= Result.Count);
    EXPECT_EQ(Result.Entries.size(), Result.Count) << "Count disagrees with the ring";
    return Result;
  }

  // The text of an EFI_FILE_SYSTEM_VOLUME_LABEL record, or "<null>".
  static std::u16string LabelOf(const BROWSE_FILE_CONTEXT *Context) {
    if (Context->VolumeLabel == nullptr) return u"<null>";
    return static_cast<const EFI_FILE_SYSTEM_VOLUME_LABEL *>(Context->VolumeLabel)->VolumeLabel;
  }

  static std::u16string TextOf(const CHAR16 *Text) { return Text == nullptr ? u"<null>" : Text; }
};

inline std::string Narrow(const std::u16string &Text) {
  std::string Out;
  for (char16_t Unit : Text) Out += Unit < 0x80 ? static_cast<char>(Unit) : '?';
  return Out;
}
