// GetVolumeList on a machine with a volume of every road: the removable
// media pass, what each entry says about its device, and every firmware
// call and producer member failing in turn.
#include <functional>

#include "testbed/storage_fixtures.h"
#include "volume_test.h"

namespace {

using namespace testbed;

class VolumeMachineTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    Stick = &Storage.AddUsbStick({.DeviceName = "Stick", .Removable = true});
    Card = &Storage.AddSdCard({.Nodes = {{1, "SD16G"}}});
    Optical = &Storage.AddSataOptical();
    Empty = &Storage.AddEmptyOpticalDrive();
    Disk = &Storage.AddSataHardDisk();
    Nvme = &Storage.AddNvmeDisk();
    Gpt = &Storage.AddGptDiskWithRecovery();
    NoRoot = &Storage.AddVolumeWithoutRoot();
    Ram = &Storage.AddRamDisk();
  }

  // Every file system of the machine, listed or not.
  std::vector<FileSystem *> FileSystems() {
    return {Stick->Volume,  Card->Volume,     Optical->Volume,   Disk->Volume, Nvme->Volume,
            Gpt->Volumes[0], Gpt->Volumes[1], NoRoot->Volumes[0], Ram->Volume};
  }

  Topology Machine{Firmware};
  StorageMachine Storage{Machine};
  UsbStick *Stick = nullptr;
  SdCard *Card = nullptr;
  SataDevice *Optical = nullptr, *Empty = nullptr, *Disk = nullptr;
  NvmeDisk *Nvme = nullptr;
  VirtioDisk *Gpt = nullptr, *NoRoot = nullptr;
  RamDisk *Ram = nullptr;
};

TEST_F(VolumeMachineTest, EveryVolumeButTheRecoveryPartitionWithItsDescription) {
  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  struct Expected {
    FileSystem *Volume;
    std::u16string Device, Product;
    UINT16 Kind;
  };
  // In the order the file systems were installed, the recovery partition
  // (Gpt->Volumes[1]) left out.
  const Expected Table[] = {
      {Stick->Volume, u"Stick", u"Stick", DEVICE_KIND_USB},
      {Card->Volume, u"SD16G", u"<null>", DEVICE_KIND_SD},
      {Optical->Volume, kSataOpticalName, u"<null>", DEVICE_KIND_OPTICAL},
      {Disk->Volume, kSataDiskName, u"<null>", DEVICE_KIND_MASS_STORAGE},
      {Nvme->Volume, kNvmeNamespaceName, u"<null>", DEVICE_KIND_MASS_STORAGE},
      {Gpt->Volumes[0], u"<any>", u"<null>", DEVICE_KIND_MASS_STORAGE},
      {NoRoot->Volumes[0], u"<any>", u"<null>", DEVICE_KIND_MASS_STORAGE},
      {Ram->Volume, u"<null>", u"<null>", DEVICE_KIND_NONE},
  };
  ASSERT_EQ(List.Count, std::size(Table));
  for (size_t I = 0; I < std::size(Table); ++I) {
    SCOPED_TRACE(I);
    const BROWSE_FILE_CONTEXT *Context = List.Context(I);
    const Expected &E = Table[I];
    ASSERT_NE(Context->DevicePath, nullptr);
    EXPECT_EQ(std::vector<UINT8>(reinterpret_cast<UINT8 *>(Context->DevicePath),
                                 reinterpret_cast<UINT8 *>(Context->DevicePath) + E.Volume->DevicePath().size()),
              E.Volume->DevicePath());
    if (E.Device != u"<any>") EXPECT_EQ(TextOf(Context->DeviceName), E.Device);
    EXPECT_EQ(TextOf(Context->ProductName), E.Product);
    EXPECT_EQ(Context->DeviceKind, E.Kind);
    EXPECT_EQ(Context->FileHandle != nullptr, E.Volume != NoRoot->Volumes[0]);
  }
}

TEST_F(VolumeMachineTest, BlockZeroOfEveryRemovableHandleIsReadOnce) {
  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  struct Expected {
    const char *What;
    BlockIoProducer *Block;
    bool Read;
  };
  const Expected Table[] = {
      {"USB stick", Stick->Block, true},
      {"SD card", Card->Block, true},
      {"optical drive", Optical->DiskBlock, true},
      {"its El Torito partition", Optical->PartitionBlock, true},
      {"empty optical drive", Empty->DiskBlock, true},
      {"SATA hard disk", Disk->DiskBlock, false},
      {"its partition", Disk->PartitionBlock, false},
      {"NVMe namespace", Nvme->NamespaceBlock, false},
      {"GPT disk", Gpt->DiskBlock, false},
  };
  for (const Expected &E : Table) {
    SCOPED_TRACE(E.What);
    const std::vector<BlockRead> &Reads = E.Block->Reads();
    if (!E.Read) {
      EXPECT_TRUE(Reads.empty());
      continue;
    }
    ASSERT_EQ(Reads.size(), 1u);
    EXPECT_EQ(Reads[0].Lba, 0u);
    EXPECT_EQ(Reads[0].MediaId, E.Block->Media().MediaId);
    EXPECT_EQ(Reads[0].BufferSize, E.Block->Media().BlockSize);
    EXPECT_FALSE(Reads[0].BufferNull);
  }
  // The empty drive refused the read; the call went on regardless.
  EXPECT_TRUE(EFI_ERROR(Empty->DiskBlock->Reads()[0].Status));
}

TEST_F(VolumeMachineTest, FailedBlockReadsAreNotReported) {
  Stick->Block->Faults().Fail(BlockCall::ReadBlocks, EFI_DEVICE_ERROR, 0, 0);
  Optical->DiskBlock->Faults().Fail(BlockCall::ReadBlocks, EFI_DEVICE_ERROR, 0, 0);
  VolumeList List = ListVolumes();
  EXPECT_EQ(List.Status, EFI_SUCCESS);
  EXPECT_EQ(List.Count, 8u);
}

// One run of GetVolumeList with one fault armed: whatever fails, the call
// returns a status the failure tables allow, a failed call hands out
// nothing and keeps nothing, a list holds only well-formed entries, and once
// the list is released and its roots closed, nothing is left allocated or
// open. The exact fields each failure leaves are the road tests' business.
//
// The machine is the smallest with a volume of every road (USB, SD, a SATA
// optical drive on the controller road with its inquiry, and a RAM disk on
// no PCI controller at all): every call is swept, so its size sets the
// time.
class VolumeSweepTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    Stick = &Storage.AddUsbStick({.DeviceName = "Stick", .Removable = true});
    Card = &Storage.AddSdCard({.Nodes = {{1, "SD16G"}, {1, "SD32G"}}});
    Optical = &Storage.AddSataOptical();
    Ram = &Storage.AddRamDisk();
  }

  std::vector<FileSystem *> FileSystems() { return {Stick->Volume, Card->Volume, Optical->Volume, Ram->Volume}; }

  void RunOnce(const std::string &What) {
    SCOPED_TRACE(What);
    size_t LiveBefore = Firmware.Pool().LiveCount();
    BROWSE_ENTRY *Out = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
    UINTN Count = 99;
    EFI_STATUS Status = Protocol->GetVolumeList(Protocol, &Out, &Count);
    ClearAllFaults();
    if (Status != EFI_SUCCESS) {
      EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
      EXPECT_EQ(Out, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
      EXPECT_EQ(Count, 99u);
    } else {
      // Every volume, or none when the file systems could not be found.
      EXPECT_TRUE(Count == 4 || Count == 0) << Count;
      EXPECT_EQ(Out == nullptr, Count == 0);
      VolumeList List;
      List.First = Out;
      List.Count = Count;
      for (BROWSE_LIST_LINK *Link = Out != nullptr ? &Out->Link : nullptr; Link != nullptr && List.Entries.size() <= Count;) {
        List.Entries.push_back(BROWSE_ENTRY_FROM_LINK(Link));
        Link = Link->Forward == &Out->Link ? nullptr : Link->Forward;
      }
      EXPECT_EQ(List.Entries.size(), Count);
      for (BROWSE_ENTRY *Entry : List.Entries) ExpectWellFormed(*Entry);
    }
    EXPECT_EQ(Firmware.Pool().LiveCount(), LiveBefore) << "left allocated";
    for (FileSystem *Volume : FileSystems()) EXPECT_EQ(Volume->OpenCount(), 0u) << "a root left open";
    ++Runs;
  }

  void ExpectWellFormed(const BROWSE_ENTRY &Entry) {
    const BROWSE_FILE_CONTEXT &C = Entry.Context;
    EXPECT_EQ(Entry.Signature, BROWSE_ENTRY_SIGNATURE);
    EXPECT_EQ(C.IsRoot, 1);
    EXPECT_EQ(C.IsDirectory, 1);
    EXPECT_EQ(C.FileName, nullptr);
    for (const void *Buffer : {static_cast<const void *>(C.DevicePath), static_cast<const void *>(C.Path),
                               static_cast<const void *>(C.DeviceName), static_cast<const void *>(C.ProductName), static_cast<const void *>(C.VolumeLabel)}) {
      if (Buffer != nullptr) EXPECT_TRUE(Firmware.Pool().IsLive(Buffer)) << "a field the list cannot release";
    }
    if (C.Path != nullptr) EXPECT_EQ(TextOf(C.Path), u"\\");
    if (C.FileHandle == nullptr) EXPECT_EQ(C.VolumeLabel, nullptr);
    const UINT16 Kinds[] = {DEVICE_KIND_NONE, DEVICE_KIND_MASS_STORAGE, DEVICE_KIND_OPTICAL, DEVICE_KIND_USB, DEVICE_KIND_SD};
    EXPECT_NE(std::find(std::begin(Kinds), std::end(Kinds), C.DeviceKind), std::end(Kinds)) << C.DeviceKind;
  }

  // Calls of one kind, and a way to fail the one after Skip more.
  struct Target {
    std::string Name;
    std::function<uint64_t()> Calls;
    std::function<void(unsigned Skip)> Fail;
  };

  template <typename Schedule, typename Call>
  Target Member(std::string Name, Schedule &Faults, Call Which, EFI_STATUS Status = EFI_DEVICE_ERROR) {
    Clears.push_back([&Faults] { Faults.Clear(); });
    return {std::move(Name), [&Faults, Which] { return Faults.Calls(Which); },
            [&Faults, Which, Status](unsigned Skip) { Faults.Fail(Which, Status, Skip, 1); }};
  }

  void ClearAllFaults() {
    Firmware.ClearFaults();
    Firmware.Pool().FailAllocation(0);
    for (FileSystem *Volume : FileSystems()) Volume->ClearFaults();
    for (auto &Clear : Clears) Clear();
  }

  // Each call of each target failing in turn, one per run.
  void Sweep(const std::vector<Target> &Targets) {
    for (const Target &T : Targets) {
      uint64_t Before = T.Calls();
      RunOnce(T.Name + " (none failing)");
      uint64_t Made = T.Calls() - Before;
      EXPECT_GT(Made, 0u) << T.Name << " is never called: a target that sweeps nothing";
      for (unsigned Skip = 0; Skip < Made; ++Skip) {
        T.Fail(Skip);
        RunOnce(T.Name + " #" + std::to_string(Skip + 1));
      }
    }
  }

  Topology Machine{Firmware};
  StorageMachine Storage{Machine};
  UsbStick *Stick = nullptr;
  SdCard *Card = nullptr;
  SataDevice *Optical = nullptr;
  RamDisk *Ram = nullptr;
  std::vector<std::function<void()>> Clears;
  uint64_t Runs = 0;
};

TEST_F(VolumeSweepTest, EachAllocationFailingInTurn) {
  Sweep({{"allocation", [this] { return Firmware.Pool().AllocationCount(); }, [this](unsigned Skip) { Firmware.Pool().FailAllocation(Skip + 1); }}});
}

TEST_F(VolumeSweepTest, EachBootAndRuntimeServiceCallFailingInTurn) {
  std::vector<Target> Targets;
  // Every service the call makes; FreePool failing would only move a leak
  // into the testbed, and AllocatePool is the allocation sweep's.
  RunOnce("counting");
  Firmware.ResetCalls();
  RunOnce("counting");
  for (unsigned S = 0; S < static_cast<unsigned>(Service::Count); ++S) {
    Service Which = static_cast<Service>(S);
    if (Which == Service::FreePool || Which == Service::AllocatePool || Firmware.Calls(Which) == 0) continue;
    Targets.push_back({ServiceName(Which), [this, Which] { return Firmware.Calls(Which); },
                       [this, Which](unsigned Skip) { Firmware.FailService(Which, EFI_DEVICE_ERROR, Skip, 1); }});
  }
  EXPECT_GE(Targets.size(), 6u);
  Sweep(Targets);
}

TEST_F(VolumeSweepTest, EachProducerMemberFailingInTurn) {
  std::vector<Target> Targets = {
      Member("xHCI Pci.Read", Stick->Pci->Faults(), PciCall::PciRead),
      Member("SD host Pci.Read", Card->Pci->Faults(), PciCall::PciRead),
      Member("AHCI Pci.Read", Optical->Pci->Faults(), PciCall::PciRead),
      Member("optical Inquiry", Optical->Info->Faults(), DiskInfoCall::Inquiry),
      Member("stick ReadBlocks", Stick->Block->Faults(), BlockCall::ReadBlocks, EFI_NO_MEDIA),
      Member("optical ReadBlocks", Optical->DiskBlock->Faults(), BlockCall::ReadBlocks),
  };
  // The stick's strings are only asked for without its variable.
  Firmware.Variables().Erase(DeviceNameVariableName(Stick->Tag), DEVICE_NAME_VARIABLE_GUID);
  Targets.push_back(Member("UsbGetDeviceDescriptor", Stick->Usb->Faults(), UsbCall::GetDeviceDescriptor));
  Targets.push_back(Member("UsbGetSupportedLanguages", Stick->Usb->Faults(), UsbCall::GetSupportedLanguages));
  Targets.push_back(Member("UsbGetStringDescriptor", Stick->Usb->Faults(), UsbCall::GetStringDescriptor));
  for (FileSystem *Volume : FileSystems()) {
    Targets.push_back({"OpenVolume", [Volume] { return Volume->Calls(FileCall::OpenVolume); },
                       [Volume](unsigned Skip) { Volume->FailCall(FileCall::OpenVolume, EFI_VOLUME_CORRUPTED, Skip, 1); }});
    Targets.push_back({"GetInfo", [Volume] { return Volume->Calls(FileCall::GetInfo); },
                       [Volume](unsigned Skip) { Volume->FailCall(FileCall::GetInfo, EFI_DEVICE_ERROR, Skip, 1); }});
  }
  Sweep(Targets);
}

}  // namespace
