// Fixture for GetVolumeList: the driver started on the testbed, and volume
// lists that release themselves and close the roots they hold, as a front
// end must.
#pragma once

#include <string>
#include <vector>

#include "common/driver_test.h"
#include "common/owned_entry_list.h"
#include "platform/protocols/file.h"

class VolumeTest : public DriverTest {
 protected:
  void SetUp() override { StartDriver(); }

  // A volume list that closes its roots and releases itself.
  struct VolumeList : OwnedEntryList {
    VolumeList() : OwnedEntryList(true) {}
  };

  // GetVolumeList, and on success the ring walked with Count checked
  // against it.
  VolumeList ListVolumes() {
    VolumeList Result;
    Result.Status = Protocol->GetVolumeList(Protocol, &Result.First, &Result.Count);
    if (EFI_ERROR(Result.Status) || Result.First == nullptr) return Result;
    Result.Walk();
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
