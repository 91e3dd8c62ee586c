// EFI_PARTITION_INFO_PROTOCOL on a partition handle: which GPT or MBR
// partition-table entry the handle stands for. The protocol is a record
// with no members to call; code under test reaches it through
// HandleProtocol, which the testbed counts and can fail.
#pragma once

#include <string>
#include <vector>

#include "platform/protocols/partition_info.h"
#include "producer_handle.h"

namespace testbed {

// The GPT partition types the fixtures use.
inline constexpr EFI_GUID kEfiSystemPartitionType = {0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
inline constexpr EFI_GUID kBasicDataPartitionType = {0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
inline constexpr EFI_GUID kRecoveryPartitionType = {0xDE94BBA4, 0x06D1, 0x4D40, {0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC}};

struct GptPartition {
  EFI_GUID Type;
  EFI_GUID Unique;
  EFI_LBA Start;
  EFI_LBA End;          // inclusive, as in the partition entry
  std::u16string Name;  // at most 36 units; longer names are cut
  bool System = false;  // the EFI system partition
};

struct MbrPartition {
  UINT8 OsIndicator;  // the partition type byte
  UINT32 Start;
  UINT32 Size;
  bool Bootable = false;
};

class PartitionInfoProducer {
 public:
  PartitionInfoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, const GptPartition &Entry);
  PartitionInfoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, const MbrPartition &Entry);
  // Type PARTITION_TYPE_OTHER: neither table (an El Torito image, say).
  PartitionInfoProducer(Testbed &Firmware, EFI_HANDLE OnHandle);
  PartitionInfoProducer(const PartitionInfoProducer &) = delete;
  PartitionInfoProducer &operator=(const PartitionInfoProducer &) = delete;

  EFI_HANDLE Handle() const { return Place_.Handle(); }
  EFI_PARTITION_INFO_PROTOCOL *Protocol() { return &Info_; }

 private:
  void Install(UINT32 Type);

  ProducerHandle Place_;
  EFI_PARTITION_INFO_PROTOCOL Info_{};
};

}  // namespace testbed
