// GetVolumeList's storage descriptions against the documented descriptions on
// random machines (storage_model.h): every entry's DeviceName, ProductName,
// DeviceKind and device path compared.
#include "common/device_path_bytes.h"
#include "model_support.h"
#include "platform/protocols/file.h"
#include "storage_model.h"

namespace {

using namespace storage_model;

TEST(VolumeModel, RandomMachinesDescribeEveryVolumeAsDocumented) {
  model::ForEachRun(500, [](std::mt19937_64 &Rng, Testbed &Firmware) {
    ASSERT_EQ(FileBrowseStartOnTestbed(), EFI_SUCCESS);
    FILE_BROWSE_PROTOCOL *Protocol = &DriverInstance->Protocol;
    Topology Machine{Firmware};
    SeededChoice Choices(Rng);
    MachineModel Model;
    BuildMachine(Choices, Firmware, Machine, Model, 5);
    const size_t Count = Model.Volumes.size();
    BROWSE_ENTRY *First = nullptr;
    UINTN Listed = 0;
    ASSERT_EQ(Protocol->GetVolumeList(Protocol, &First, &Listed), EFI_SUCCESS);
    std::vector<BROWSE_ENTRY *> Entries;
    for (BROWSE_LIST_LINK *Link = First ? &First->Link : nullptr; Link != nullptr && Entries.size() <= Count;) {
      Entries.push_back(BROWSE_ENTRY_FROM_LINK(Link));
      Link = Link->Forward == &First->Link ? nullptr : Link->Forward;
    }
    EXPECT_EQ(Listed, Count);
    EXPECT_EQ(Entries.size(), Count);
    for (size_t I = 0; I < Entries.size() && I < Count; ++I) {
      const VolumeMachine &V = *Model.Volumes[I];
      const BROWSE_FILE_CONTEXT &Entry = Entries[I]->Context;
      const Description Want = Describe(V, Model.Sd);
      Description Got;
      if (Entry.DeviceName) Got.DeviceName = std::u16string(Entry.DeviceName);
      if (Entry.ProductName) Got.ProductName = std::u16string(Entry.ProductName);
      Got.DeviceKind = Entry.DeviceKind;
      const std::vector<UINT8> &Path = V.Volume->DevicePath();
      EXPECT_EQ(DevicePathBytes(Entry.DevicePath, Firmware.Pool().SizeOf(Entry.DevicePath)), DevicePathBytes(Path)) << "volume " << I;
      if (Got.DeviceName != Want.DeviceName || Got.ProductName != Want.ProductName || Got.DeviceKind != Want.DeviceKind) {
        ADD_FAILURE() << "volume " << I << ":" << V.Story.str() << "\n  driver: DeviceName " << Show(Got.DeviceName) << ", ProductName "
                      << Show(Got.ProductName) << ", kind " << Got.DeviceKind << "\n  model:  DeviceName " << Show(Want.DeviceName)
                      << ", ProductName " << Show(Want.ProductName) << ", kind " << Want.DeviceKind << Model.SdStory;
      }
    }
    for (BROWSE_ENTRY *Entry : Entries)
      if (Entry->Context.FileHandle != nullptr) Entry->Context.FileHandle->Close(Entry->Context.FileHandle);
    if (First != nullptr) FreeEntryList(nullptr, &First);
  });
}

}  // namespace
