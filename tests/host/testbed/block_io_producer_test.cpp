// The Block I/O producer: its record layout, the argument checks of
// ReadBlocks (the buffer's IoAlign boundary among them), the data it reads,
// the record of every call and the hook where a call reaches the device.
#include "testbed/block_io_producer.h"

#include <cstring>

#include "platform/device_name_variable.h"
#include "platform/protocols/device_path.h"
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::BlockIoProducer;
using testbed::BlockMedium;

class BlockIoProducerTest : public testbed::TestbedTest {};

constexpr EFI_GUID kMarkerGuid = {0x0B10C0DE, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST_F(BlockIoProducerTest, TagSitsFiftySixBytesIntoTheInterfaceOnItsHandle) {
  BlockIoProducer Device(Firmware, "usb stick", {0x01, 0x01, 6, 0, 0, 0x14},
                         BlockMedium{.Removable = true, .DeviceTag = 0x1122334455667788});
  VOID *Interface = nullptr;
  ASSERT_EQ(BS()->HandleProtocol(Device.Handle(), ProtocolGuid<EFI_BLOCK_IO_PROTOCOL>(), &Interface), EFI_SUCCESS);
  ASSERT_EQ(Interface, Device.Protocol());
  UINT64 Tag = 0;
  std::memcpy(&Tag, static_cast<UINT8 *>(Interface) + USB_BLOCK_IO_DEVICE_TAG_OFFSET, sizeof(Tag));
  EXPECT_EQ(Tag, 0x1122334455667788u);
  EXPECT_EQ(Device.Protocol()->Media->RemovableMedia, TRUE);
  VOID *Path = nullptr;
  EXPECT_EQ(BS()->HandleProtocol(Device.Handle(), ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), &Path), EFI_SUCCESS);
}

struct ReadCase {
  const char *Name;
  BlockMedium Medium;
  UINT32 MediaId;
  EFI_LBA Lba;
  UINTN Size;
  bool NullBuffer;
  EFI_STATUS Expected;
  UINTN Offset;  // of the buffer from a 4096-byte boundary
};
void PrintTo(const ReadCase &Case, std::ostream *Out) { *Out << Case.Name; }

class ReadBlocksChecks : public testbed::TestbedTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadBlocksChecks, AnswerAsFirmwareDoesAndAreRecorded) {
  const ReadCase &Case = GetParam();
  BlockIoProducer Device(Firmware, "disk", {0x01, 0x01, 6, 0, 0, 0x1}, Case.Medium);
  constexpr UINTN kPage = 4096;
  std::vector<UINT8> Memory(Case.Size + 2 * kPage, 0xEE);
  const UINTN ToPage = (kPage - reinterpret_cast<uintptr_t>(Memory.data()) % kPage) % kPage;
  UINT8 *Buffer = Memory.data() + ToPage + Case.Offset;
  EFI_BLOCK_IO_PROTOCOL *Io = Device.Protocol();
  EXPECT_EQ(Io->ReadBlocks(Io, Case.MediaId, Case.Lba, Case.Size, Case.NullBuffer ? nullptr : Buffer), Case.Expected);
  ASSERT_EQ(Device.Reads().size(), 1u);
  const testbed::BlockRead &Read = Device.Reads()[0];
  EXPECT_EQ(Read.MediaId, Case.MediaId);
  EXPECT_EQ(Read.Lba, Case.Lba);
  EXPECT_EQ(Read.BufferSize, Case.Size);
  EXPECT_EQ(Read.BufferNull, Case.NullBuffer);
  EXPECT_EQ(Read.Status, Case.Expected);
  if (EFI_ERROR(Case.Expected)) {
    for (UINT8 Byte : Memory) ASSERT_EQ(Byte, 0xEE) << "a refused read wrote into the buffer";
  }
}

constexpr BlockMedium kFixed{.MediaId = 7, .LastBlock = 99};
constexpr BlockMedium kOptical{.Removable = true, .BlockSize = 2048, .MediaId = 3, .LastBlock = 9};
constexpr BlockMedium kEmpty{.Removable = true, .Present = false, .MediaId = 3};
constexpr BlockMedium kAligned{.MediaId = 7, .IoAlign = 512, .LastBlock = 99};
constexpr BlockMedium kAnyAddress{.MediaId = 7, .IoAlign = 1, .LastBlock = 99};
constexpr BlockMedium kEmptyAligned{.Removable = true, .Present = false, .MediaId = 3, .IoAlign = 4096};

INSTANTIATE_TEST_SUITE_P(Cases, ReadBlocksChecks,
                         ::testing::Values(ReadCase{"FirstBlock", kFixed, 7, 0, 512, false, EFI_SUCCESS, 0},
                                           ReadCase{"LastTwoBlocks", kFixed, 7, 98, 1024, false, EFI_SUCCESS, 0},
                                           ReadCase{"OpticalBlock", kOptical, 3, 0, 2048, false, EFI_SUCCESS, 0},
                                           ReadCase{"NothingAsked", kFixed, 7, 0, 0, false, EFI_SUCCESS, 0},
                                           ReadCase{"OtherMediaId", kFixed, 8, 0, 512, false, EFI_MEDIA_CHANGED, 0},
                                           ReadCase{"NoMedium", kEmpty, 3, 0, 512, false, EFI_NO_MEDIA, 0},
                                           ReadCase{"NoMediumWinsOverMediaId", kEmpty, 9, 0, 512, false, EFI_NO_MEDIA, 0},
                                           ReadCase{"HalfABlock", kFixed, 7, 0, 256, false, EFI_BAD_BUFFER_SIZE, 0},
                                           ReadCase{"SmallBlockOnOptical", kOptical, 3, 0, 512, false, EFI_BAD_BUFFER_SIZE, 0},
                                           ReadCase{"NullBuffer", kFixed, 7, 0, 512, true, EFI_INVALID_PARAMETER, 0},
                                           ReadCase{"PastLastBlock", kFixed, 7, 100, 512, false, EFI_INVALID_PARAMETER, 0},
                                           ReadCase{"RunsPastLastBlock", kFixed, 7, 99, 1024, false, EFI_INVALID_PARAMETER, 0},
                                           ReadCase{"HugeLbaDoesNotWrap", kFixed, 7, ~0ull, 1024, false, EFI_INVALID_PARAMETER, 0},
                                           ReadCase{"NoIoAlignTakesAnyAddress", kFixed, 7, 0, 512, false, EFI_SUCCESS, 3},
                                           ReadCase{"IoAlignOneTakesAnyAddress", kAnyAddress, 7, 0, 512, false, EFI_SUCCESS, 3},
                                           ReadCase{"OnTheIoAlignBoundary", kAligned, 7, 0, 512, false, EFI_SUCCESS, 512},
                                           ReadCase{"PoolAlignedOnlyIsOffIoAlign", kAligned, 7, 0, 512, false, EFI_INVALID_PARAMETER, 8},
                                           ReadCase{"HalfWayToIoAlign", kAligned, 7, 0, 512, false, EFI_INVALID_PARAMETER, 256},
                                           ReadCase{"OffIoAlignWithNothingAsked", kAligned, 7, 0, 0, false, EFI_INVALID_PARAMETER, 8},
                                           ReadCase{"OffIoAlignWinsOverNoMedium", kEmptyAligned, 3, 0, 512, false, EFI_INVALID_PARAMETER, 512},
                                           ReadCase{"NoMediumOnTheIoAlignBoundary", kEmptyAligned, 3, 0, 512, false, EFI_NO_MEDIA, 0}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(BlockIoProducerTest, ReadsFillTheBufferWithEachBlocksPattern) {
  BlockIoProducer Device(Firmware, "disk", {0x01, 0x01, 6, 0, 0, 0x1}, BlockMedium{.MediaId = 1, .LastBlock = 9});
  std::vector<UINT8> Buffer(3 * 512 + 8, 0xEE);
  EFI_BLOCK_IO_PROTOCOL *Io = Device.Protocol();
  ASSERT_EQ(Io->ReadBlocks(Io, 1, 4, 3 * 512, Buffer.data()), EFI_SUCCESS);
  for (UINTN Block = 0; Block < 3; ++Block) {
    for (UINTN Offset = 0; Offset < 512; ++Offset) {
      ASSERT_EQ(Buffer[Block * 512 + Offset], BlockIoProducer::PatternByte(4 + Block, Offset)) << "block " << 4 + Block;
    }
  }
  for (UINTN I = 3 * 512; I < Buffer.size(); ++I) EXPECT_EQ(Buffer[I], 0xEE) << "wrote past the request";
  // The pattern tells blocks apart.
  EXPECT_NE(BlockIoProducer::PatternByte(4, 0), BlockIoProducer::PatternByte(5, 0));
  EXPECT_NE(BlockIoProducer::PatternByte(4, 0), BlockIoProducer::PatternByte(4, 1));
}

TEST_F(BlockIoProducerTest, ChosenCallsFailAndAreStillRecorded) {
  BlockIoProducer Device(Firmware, "disk", {0x01, 0x01, 6, 0, 0, 0x1}, BlockMedium{});
  Device.Faults().Fail(testbed::BlockCall::ReadBlocks, EFI_DEVICE_ERROR, /*Skip=*/1);
  std::vector<UINT8> Buffer(512);
  EFI_BLOCK_IO_PROTOCOL *Io = Device.Protocol();
  EXPECT_EQ(Io->ReadBlocks(Io, 1, 0, 512, Buffer.data()), EFI_SUCCESS);
  EXPECT_EQ(Io->ReadBlocks(Io, 1, 0, 512, Buffer.data()), EFI_DEVICE_ERROR);
  EXPECT_EQ(Io->ReadBlocks(Io, 1, 0, 512, Buffer.data()), EFI_SUCCESS);
  EXPECT_EQ(Io->WriteBlocks(Io, 1, 0, 512, Buffer.data()), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Device.Calls(testbed::BlockCall::ReadBlocks), 3u);
  EXPECT_EQ(Device.Calls(testbed::BlockCall::WriteBlocks), 1u);
  ASSERT_EQ(Device.Reads().size(), 3u);
  EXPECT_EQ(Device.Reads()[1].Status, EFI_DEVICE_ERROR);
}

// The hook stands for the device's driver talking to the device: only a
// call whose buffer passes reaches it, and a medium it puts in is the one
// that very call reads.
TEST_F(BlockIoProducerTest, OnlyACallThatReachesTheDeviceRunsTheAccessHook) {
  BlockIoProducer Device(Firmware, "drive", {0x01, 0x01, 6, 0, 0, 0x1},
                         BlockMedium{.Removable = true, .Present = false, .MediaId = 1, .IoAlign = 512});
  int Accesses = 0;
  Device.OnDeviceAccess([&] {
    ++Accesses;
    Device.Media().MediaPresent = TRUE;
  });
  alignas(512) UINT8 Buffer[1024] = {};
  EFI_BLOCK_IO_PROTOCOL *Io = Device.Protocol();
  EXPECT_EQ(Io->ReadBlocks(Io, 1, 0, 512, Buffer + 8), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Io->ReadBlocks(Io, 1, 0, 512, nullptr), EFI_INVALID_PARAMETER);
  Device.Faults().Fail(testbed::BlockCall::ReadBlocks, EFI_DEVICE_ERROR, /*Skip=*/0, /*Times=*/1);
  EXPECT_EQ(Io->ReadBlocks(Io, 1, 0, 512, Buffer), EFI_DEVICE_ERROR);
  EXPECT_EQ(Accesses, 0);
  EXPECT_FALSE(Device.Media().MediaPresent);
  EXPECT_EQ(Io->ReadBlocks(Io, 1, 0, 512, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Accesses, 1);
  EXPECT_EQ(Buffer[0], BlockIoProducer::PatternByte(0, 0));
}

TEST_F(BlockIoProducerTest, GoingAwayTakesItsInterfacesAndNewHandleAlong) {
  EFI_HANDLE Existing = Firmware.Handles().CreateHandle("controller");
  UINT64 Marker = 0;
  Firmware.Handles().Install(&Existing, kMarkerGuid, &Marker);
  {
    BlockIoProducer OnExisting(Firmware, Existing, BlockMedium{});
    BlockIoProducer OnNew(Firmware, "new", {0x01, 0x01, 6, 0, 0, 0x1}, BlockMedium{});
    EXPECT_EQ(Firmware.Handles().Handles(&EFI_BLOCK_IO_PROTOCOL::Guid).size(), 2u);
  }
  EXPECT_TRUE(Firmware.Handles().Handles(&EFI_BLOCK_IO_PROTOCOL::Guid).empty());
  // The handle it was placed on stays, with what was on it before.
  EXPECT_EQ(Firmware.Handles().Handles().size(), 1u);
  EXPECT_EQ(Firmware.Handles().Handles()[0], Existing);
}

}  // namespace
