// GetVolumeList on a machine with a volume of every kind of description: the removable
// media pass and what each entry says about its device. Every failure in
// turn is swept in tests/host/sweep.

#include <memory>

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

// The read of block 0 only wakes a removable device's driver: a device whose
// block the pool gives no buffer for, or whose IoAlign no buffer can be
// known to meet, is passed over, with no read, and every volume of the
// machine is still listed.
struct NoBlockBuffer {
  const char *Name;
  UINT32 BlockSize;
  bool PoolRefuses;  // the stick's buffer, the second allocation of the call
  UINT32 IoAlign;
};
void PrintTo(const NoBlockBuffer &Case, std::ostream *Out) { *Out << Case.Name; }

class NoBlockBufferTest : public VolumeMachineTest, public ::testing::WithParamInterface<NoBlockBuffer> {};

TEST_P(NoBlockBufferTest, SkipsThatDeviceAndListsEveryVolume) {
  const NoBlockBuffer &Case = GetParam();
  Stick->Block->Media().BlockSize = Case.BlockSize;
  Stick->Block->Media().IoAlign = Case.IoAlign;
  if (Case.PoolRefuses) Firmware.Pool().FailAllocation(2);
  VolumeList List = ListVolumes();
  EXPECT_EQ(List.Status, EFI_SUCCESS);
  EXPECT_EQ(List.Count, 8u);
  EXPECT_TRUE(Stick->Block->Reads().empty());
  // The removable devices after the stick are read as ever.
  for (BlockIoProducer *Block : {Card->Block, Optical->DiskBlock, Optical->PartitionBlock, Empty->DiskBlock}) {
    EXPECT_EQ(Block->Reads().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, NoBlockBufferTest,
                         ::testing::Values(NoBlockBuffer{"BlockSizeTwoGiB", 0x80000000, false, 0},
                                           NoBlockBuffer{"PoolRefusesTheBuffer", 512, true, 0},
                                           NoBlockBuffer{"IoAlignTwoGiB", 512, false, 0x80000000},
                                           NoBlockBuffer{"IoAlignNoPowerOfTwo", 512, false, 24}),
                         [](const ::testing::TestParamInfo<NoBlockBuffer> &Info) { return std::string(Info.param.Name); });

// A card reader without a card may report a block size of 0, and for some
// the read of block 0 is what wakes the medium up: it gets a read of 0
// bytes into a buffer, released again, whatever the read says.
TEST_F(VolumeMachineTest, ZeroBlockSizeIsReadWithZeroBytes) {
  Stick->Block->Media().BlockSize = 0;
  VolumeList List = ListVolumes();
  EXPECT_EQ(List.Status, EFI_SUCCESS);
  EXPECT_EQ(List.Count, 8u);
  const std::vector<BlockRead> &Reads = Stick->Block->Reads();
  ASSERT_EQ(Reads.size(), 1u);
  EXPECT_EQ(Reads[0].Lba, 0u);
  EXPECT_EQ(Reads[0].MediaId, Stick->Block->Media().MediaId);
  EXPECT_EQ(Reads[0].BufferSize, 0u);
  EXPECT_FALSE(Reads[0].BufferNull) << "the buffer the pool gave";
}

// U-Boot's pool answers a request of 0 bytes with success and NULL: the
// card reader is read all the same, into a buffer that is not NULL.
TEST_F(VolumeMachineTest, ZeroBlockSizeIsReadWhereThePoolGivesNullForZeroBytes) {
  Stick->Block->Media().BlockSize = 0;
  Firmware.Pool().AnswerZeroBytesWithNull(true);
  VolumeList List = ListVolumes();
  EXPECT_EQ(List.Status, EFI_SUCCESS);
  EXPECT_EQ(List.Count, 8u);
  const std::vector<BlockRead> &Reads = Stick->Block->Reads();
  ASSERT_EQ(Reads.size(), 1u);
  EXPECT_EQ(Reads[0].BufferSize, 0u);
  EXPECT_FALSE(Reads[0].BufferNull);
}

// A removable drive notices a medium put in since its last access only
// when a read reaches it, and its driver refuses a buffer off the media's
// IoAlign boundary before it goes near the device. With a pool aligned to
// 8 bytes and no more, as firmware's promises, the disc put into the empty
// drive is listed whatever alignment the drive asks for.
class MediumInsertedTest : public VolumeMachineTest, public ::testing::WithParamInterface<UINT32> {
 protected:
  void SetUp() override {
    VolumeMachineTest::SetUp();
    Firmware.Pool().AlignToEightOnly(true);
    Empty->DiskBlock->Media().IoAlign = GetParam();
    Empty->DiskBlock->OnDeviceAccess([this] {
      if (Disc) return;
      Empty->DiskBlock->Media().MediaPresent = TRUE;
      Disc = std::make_unique<FileSystem>(Firmware, Empty->Disk, u"INSERTED");
    });
  }
  std::unique_ptr<FileSystem> Disc;
};

TEST_P(MediumInsertedTest, TheDiscPutInIsListed) {
  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  const std::vector<BlockRead> &Reads = Empty->DiskBlock->Reads();
  ASSERT_EQ(Reads.size(), 1u);
  EXPECT_NE(Reads[0].Status, EFI_INVALID_PARAMETER) << "the drive refused the buffer";
  ASSERT_NE(Disc, nullptr) << "the read never reached the drive";
  ASSERT_EQ(List.Count, 9u);
  const BROWSE_FILE_CONTEXT *Listed = nullptr;
  for (size_t I = 0; I < List.Count; ++I) {
    if (LabelOf(List.Context(I)) == u"INSERTED") Listed = List.Context(I);
  }
  ASSERT_NE(Listed, nullptr);
  EXPECT_EQ(Listed->DeviceKind, DEVICE_KIND_OPTICAL);
}

INSTANTIATE_TEST_SUITE_P(IoAlign, MediumInsertedTest, ::testing::Values(0u, 1u, 2u, 8u, 16u, 512u, 4096u),
                         [](const ::testing::TestParamInfo<UINT32> &Info) { return "IoAlign" + std::to_string(Info.param); });

// Only EFI_NOT_FOUND from the search for file systems means a machine
// without volumes. Any other failure is the call's, with List and Count
// untouched and nothing left allocated; the removable media were read
// first all the same.
struct SearchFailure {
  const char *Name;
  EFI_STATUS Status;  // the file-system search's answer
  EFI_STATUS Expected;
};
void PrintTo(const SearchFailure &Case, std::ostream *Out) { *Out << Case.Name; }

class FileSystemSearchTest : public VolumeMachineTest, public ::testing::WithParamInterface<SearchFailure> {};

TEST_P(FileSystemSearchTest, OnlyNotFoundIsAMachineWithoutVolumes) {
  const SearchFailure &Case = GetParam();
  // The first search is for Block I/O, the second for file systems.
  Firmware.FailService(Service::LocateHandleBuffer, Case.Status, /*Skip=*/1);
  const size_t LiveBefore = Firmware.Pool().LiveCount();
  BROWSE_ENTRY *List = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
  UINTN Count = 9;
  EXPECT_EQ(Protocol->GetVolumeList(Protocol, &List, &Count), Case.Expected);
  if (Case.Expected == EFI_SUCCESS) {
    EXPECT_EQ(List, nullptr);
    EXPECT_EQ(Count, 0u);
  } else {
    EXPECT_EQ(List, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
    EXPECT_EQ(Count, 9u);
  }
  EXPECT_EQ(Firmware.Pool().LiveCount(), LiveBefore);
  for (FileSystem *Volume : FileSystems()) EXPECT_EQ(Volume->OpenCount(), 0u);
  EXPECT_EQ(Stick->Block->Reads().size(), 1u) << "the removable pass runs first";
}

INSTANTIATE_TEST_SUITE_P(Searches, FileSystemSearchTest,
                         ::testing::Values(SearchFailure{"NotFound", EFI_NOT_FOUND, EFI_SUCCESS},
                                           SearchFailure{"OutOfResources", EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES},
                                           SearchFailure{"DeviceError", EFI_DEVICE_ERROR, EFI_DEVICE_ERROR}),
                         [](const ::testing::TestParamInfo<SearchFailure> &Info) { return std::string(Info.param.Name); });

// All memory taken: the Block I/O search fails too, so nothing is read, and
// the file systems' search answers EFI_OUT_OF_RESOURCES, which is the call's.
TEST_F(VolumeMachineTest, ExhaustedPoolIsOutOfResourcesNotAnEmptyMachine) {
  const size_t LiveBefore = Firmware.Pool().LiveCount();
  Firmware.Pool().FailAllocation(1, /*Sticky=*/true);
  BROWSE_ENTRY *List = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
  UINTN Count = 9;
  EXPECT_EQ(Protocol->GetVolumeList(Protocol, &List, &Count), EFI_OUT_OF_RESOURCES);
  Firmware.Pool().FailAllocation(0);
  EXPECT_EQ(List, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
  EXPECT_EQ(Count, 9u);
  EXPECT_EQ(Firmware.Pool().LiveCount(), LiveBefore);
  for (FileSystem *Volume : FileSystems()) EXPECT_EQ(Volume->OpenCount(), 0u);
}

TEST_F(VolumeMachineTest, FailedBlockReadsAreNotReported) {
  Stick->Block->Faults().Fail(BlockCall::ReadBlocks, EFI_DEVICE_ERROR, 0, 0);
  Optical->DiskBlock->Faults().Fail(BlockCall::ReadBlocks, EFI_DEVICE_ERROR, 0, 0);
  VolumeList List = ListVolumes();
  EXPECT_EQ(List.Status, EFI_SUCCESS);
  EXPECT_EQ(List.Count, 8u);
}

}  // namespace
