#include "block_io_producer.h"

#include <cstring>

#include "freed_memory.h"

namespace testbed {

namespace {
// Revision 2 of the protocol: the media record carries LowestAlignedLba and
// LogicalBlocksPerPhysicalBlock.
constexpr UINT64 kBlockIoRevision2 = 0x00020001;
}  // namespace

struct BlockIoMembers {
  // Block I/O may be called up to TPL_CALLBACK.
  static BlockIoProducer &Owner(EFI_BLOCK_IO_PROTOCOL *This, const char *Member) {
    Testbed::Current().CheckTpl(Member, TPL_CALLBACK);
    return *reinterpret_cast<BlockIoProducer::Record *>(This)->Owner;
  }

  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN) {
    if (auto Fault = Owner(This, "Block I/O Reset").Faults_.Enter(BlockCall::Reset)) return *Fault;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize, VOID *Buffer) {
    BlockIoProducer &Device = Owner(This, "Block I/O ReadBlocks");
    std::optional<EFI_STATUS> Fault = Device.Faults_.Enter(BlockCall::ReadBlocks);
    EFI_STATUS Status = Fault ? *Fault : Device.Read(MediaId, Lba, BufferSize, Buffer);
    Device.Reads_.push_back(BlockRead{MediaId, Lba, BufferSize, Buffer == nullptr, Status});
    return Status;
  }
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32, EFI_LBA, UINTN, VOID *) {
    if (auto Fault = Owner(This, "Block I/O WriteBlocks").Faults_.Enter(BlockCall::WriteBlocks)) return *Fault;
    return EFI_WRITE_PROTECTED;
  }
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This) {
    if (auto Fault = Owner(This, "Block I/O FlushBlocks").Faults_.Enter(BlockCall::FlushBlocks)) return *Fault;
    return EFI_SUCCESS;
  }

  // What a consumer that kept the interface of a removed device reaches
  // when the memory is readable at all.
  static EFI_STATUS Removed(const char *Member) {
    Testbed::Current().ReportViolation(std::string(Member) + " called through the Block I/O interface of a removed device");
    return EFI_DEVICE_ERROR;
  }
  static EFI_STATUS EFIAPI RemovedReset(EFI_BLOCK_IO_PROTOCOL *, BOOLEAN) { return Removed("Reset"); }
  static EFI_STATUS EFIAPI RemovedRead(EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN, VOID *) { return Removed("ReadBlocks"); }
  static EFI_STATUS EFIAPI RemovedWrite(EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN, VOID *) { return Removed("WriteBlocks"); }
  static EFI_STATUS EFIAPI RemovedFlush(EFI_BLOCK_IO_PROTOCOL *) { return Removed("FlushBlocks"); }
};

BlockIoProducer::~BlockIoProducer() {
  if (!Retired_) return;
  UnmarkFreed(&Record_, sizeof(Record_));
  UnmarkFreed(&Media_, sizeof(Media_));
}

void BlockIoProducer::Retire() {
  if (Retired_) return;
  Retired_ = true;
  Record_.Protocol.Reset = BlockIoMembers::RemovedReset;
  Record_.Protocol.ReadBlocks = BlockIoMembers::RemovedRead;
  Record_.Protocol.WriteBlocks = BlockIoMembers::RemovedWrite;
  Record_.Protocol.FlushBlocks = BlockIoMembers::RemovedFlush;
  MarkFreed(&Record_, sizeof(Record_));
  MarkFreed(&Media_, sizeof(Media_));
}

BlockIoProducer::BlockIoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, BlockMedium Medium) : Place_(Firmware, OnHandle) { Init(Medium); }

BlockIoProducer::BlockIoProducer(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes, BlockMedium Medium)
    : Place_(Firmware, Label, std::move(Nodes)) {
  Init(Medium);
}

void BlockIoProducer::Init(const BlockMedium &Medium) {
  Media_.MediaId = Medium.MediaId;
  Media_.RemovableMedia = Medium.Removable;
  Media_.MediaPresent = Medium.Present;
  Media_.LogicalPartition = Medium.LogicalPartition;
  Media_.ReadOnly = TRUE;
  Media_.BlockSize = Medium.BlockSize;
  Media_.IoAlign = Medium.IoAlign;
  Media_.LastBlock = Medium.LastBlock;
  Media_.LogicalBlocksPerPhysicalBlock = 1;
  Record_.Protocol = EFI_BLOCK_IO_PROTOCOL{kBlockIoRevision2,           &Media_,
                                           BlockIoMembers::Reset,       BlockIoMembers::ReadBlocks,
                                           BlockIoMembers::WriteBlocks, BlockIoMembers::FlushBlocks};
  Record_.Owner = this;
  Record_.DeviceTag = Medium.DeviceTag;
  Place_.Install(EFI_BLOCK_IO_PROTOCOL::Guid, &Record_.Protocol);
}

UINT8 BlockIoProducer::PatternByte(EFI_LBA Lba, UINTN Offset) { return static_cast<UINT8>((Lba * 0x9D) ^ (Offset * 7) ^ 0x5A); }

// The order of the checks is the one the UEFI specification lists the
// errors in, after the buffer itself: a disk driver refuses a NULL buffer,
// and one its controller cannot transfer into (off the IoAlign boundary),
// before it sends the device anything.
EFI_STATUS BlockIoProducer::Read(UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize, VOID *Buffer) {
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (Media_.IoAlign > 1 && reinterpret_cast<uintptr_t>(Buffer) % Media_.IoAlign != 0) return EFI_INVALID_PARAMETER;
  if (DeviceAccess_) DeviceAccess_();
  if (!Media_.MediaPresent) return EFI_NO_MEDIA;
  if (MediaId != Media_.MediaId) return EFI_MEDIA_CHANGED;
  if (BufferSize == 0) return EFI_SUCCESS;
  if (Media_.BlockSize == 0 || BufferSize % Media_.BlockSize != 0) return EFI_BAD_BUFFER_SIZE;
  const UINT64 Blocks = BufferSize / Media_.BlockSize;
  if (Lba > Media_.LastBlock || Blocks - 1 > Media_.LastBlock - Lba) return EFI_INVALID_PARAMETER;
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  for (UINT64 Block = 0; Block < Blocks; ++Block) {
    for (UINTN Offset = 0; Offset < Media_.BlockSize; ++Offset) *Bytes++ = PatternByte(Lba + Block, Offset);
  }
  return EFI_SUCCESS;
}

}  // namespace testbed
