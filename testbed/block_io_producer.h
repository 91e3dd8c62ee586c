// EFI_BLOCK_IO_PROTOCOL over a simulated medium.
//
// ReadBlocks checks its arguments as a firmware disk driver does (a buffer
// off the media's IoAlign boundary included) and fills
// the caller's buffer with a pattern that names each byte's block and
// position (PatternByte), so a test can tell which blocks were read. Every
// ReadBlocks call is recorded, refused and failed ones included. The medium
// is read-only: WriteBlocks answers EFI_WRITE_PROTECTED.
//
// The interface sits at the start of a record that keeps a 64-bit device
// tag USB_BLOCK_IO_DEVICE_TAG_OFFSET (56) bytes from the interface, where
// the USB mass-storage producer of these platforms keeps it: a consumer
// reading 8 bytes at interface + 56 reads DeviceTag. Other producers have
// something of their own there; for them the tag is simply left 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fault_schedule.h"
#include "platform/device_name_variable.h"
#include "platform/protocols/block_io.h"
#include "producer_handle.h"

namespace testbed {

enum class BlockCall : unsigned { Reset, ReadBlocks, WriteBlocks, FlushBlocks, Count };

struct BlockMedium {
  bool Removable = false;
  bool Present = true;
  bool LogicalPartition = false;  // a partition handle rather than the whole device
  UINT32 BlockSize = 512;
  UINT32 MediaId = 1;
  // 0 or 1: a buffer anywhere; otherwise a power of two that the buffer's
  // address must be a multiple of.
  UINT32 IoAlign = 0;
  EFI_LBA LastBlock = 0x1FFFF;  // 64 MiB of 512-byte blocks
  UINT64 DeviceTag = 0;
};

// One ReadBlocks call as the caller made it, and what it got back.
struct BlockRead {
  UINT32 MediaId;
  EFI_LBA Lba;
  UINTN BufferSize;
  bool BufferNull;
  EFI_STATUS Status;
};

class BlockIoProducer {
 public:
  // On an existing handle (a topology device), or on a new handle with the
  // device path Nodes.
  BlockIoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, BlockMedium Medium);
  BlockIoProducer(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes, BlockMedium Medium);
  ~BlockIoProducer();
  BlockIoProducer(const BlockIoProducer &) = delete;
  BlockIoProducer &operator=(const BlockIoProducer &) = delete;

  EFI_HANDLE Handle() const { return Place_.Handle(); }
  EFI_BLOCK_IO_PROTOCOL *Protocol() { return &Record_.Protocol; }
  // The media record the interface points at; a test may change it (take
  // the medium out, change MediaId) between calls.
  EFI_BLOCK_IO_MEDIA &Media() { return Media_; }
  const EFI_BLOCK_IO_MEDIA &Media() const { return Media_; }
  UINT64 DeviceTag() const { return Record_.DeviceTag; }

  // The byte that ReadBlocks puts at Offset of block Lba.
  static UINT8 PatternByte(EFI_LBA Lba, UINTN Offset);

  // Runs Hook at every ReadBlocks call whose buffer passes the checks,
  // before the medium is looked at: where the call reaches the device,
  // and a removable device's driver notices a medium inserted or removed
  // since its last access. A test changes the medium there (Media(), a
  // file system of its own). A refused buffer or a failed call (Faults())
  // never gets that far.
  void OnDeviceAccess(std::function<void()> Hook) { DeviceAccess_ = std::move(Hook); }

  const std::vector<BlockRead> &Reads() const { return Reads_; }
  uint64_t Calls(BlockCall Which) const { return Faults_.Calls(Which); }
  // Fail chosen calls (FaultSchedule): a failed call does nothing but
  // return the status; a failed ReadBlocks is still recorded.
  FaultSchedule<BlockCall> &Faults() { return Faults_; }
  void ResetCalls() {
    Faults_.ResetCalls();
    Reads_.clear();
  }

  // The device has gone and its driver has freed this interface and its
  // media record (the handle is the remover's to take away): from now on
  // every member reports a violation, and under AddressSanitizer both
  // records are unreadable (freed_memory.h).
  void Retire();

 private:
  struct Record {
    EFI_BLOCK_IO_PROTOCOL Protocol;
    BlockIoProducer *Owner;
    UINT64 DeviceTag;
  };
  static_assert(offsetof(Record, DeviceTag) - offsetof(Record, Protocol) == USB_BLOCK_IO_DEVICE_TAG_OFFSET);

  friend struct BlockIoMembers;
  void Init(const BlockMedium &Medium);
  EFI_STATUS Read(UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize, VOID *Buffer);

  ProducerHandle Place_;
  EFI_BLOCK_IO_MEDIA Media_{};
  Record Record_{};
  FaultSchedule<BlockCall> Faults_;
  std::vector<BlockRead> Reads_;
  std::function<void()> DeviceAccess_;
  bool Retired_ = false;
};

}  // namespace testbed
