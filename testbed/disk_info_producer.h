// EFI_DISK_INFO_PROTOCOL of one disk: the inquiry and identify data that a
// storage controller's driver learnt about it.
//
// Inquiry honours *InquiryDataSize: a buffer too small for the data is
// EFI_BUFFER_TOO_SMALL with the size needed; a disk without inquiry data is
// EFI_NOT_FOUND, as the NVMe and IDE hard-disk drivers of real firmware
// report. Identify works the same way on the identify data. SenseData is
// EFI_NOT_FOUND and WhichIde EFI_UNSUPPORTED.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fault_schedule.h"
#include "platform/protocols/disk_info.h"
#include "producer_handle.h"

namespace testbed {

enum class DiskInfoCall : unsigned { Inquiry, Identify, SenseData, WhichIde, Count };

// Standard inquiry data (SCSI Primary Commands) of a device whose
// peripheral device type is the low five bits of Type: 0x05 for a CD/DVD
// drive, 0x00 for a disk. 36 bytes, vendor and product in their fields.
std::vector<UINT8> StandardInquiry(UINT8 Type, bool Removable, const std::string &Vendor, const std::string &Product);

struct DiskData {
  // The bus the data describe; not read by anything here.
  EFI_GUID Interface{};
  std::optional<std::vector<UINT8>> Inquiry;
  std::optional<std::vector<UINT8>> Identify;
};

class DiskInfoProducer {
 public:
  DiskInfoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, DiskData Data);
  DiskInfoProducer(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes, DiskData Data);
  DiskInfoProducer(const DiskInfoProducer &) = delete;
  DiskInfoProducer &operator=(const DiskInfoProducer &) = delete;

  EFI_HANDLE Handle() const { return Place_.Handle(); }
  EFI_DISK_INFO_PROTOCOL *Protocol() { return &Record_.Protocol; }
  DiskData &Data() { return Data_; }

  uint64_t Calls(DiskInfoCall Which) const { return Faults_.Calls(Which); }
  FaultSchedule<DiskInfoCall> &Faults() { return Faults_; }
  // The *InquiryDataSize of each Inquiry call as the caller passed it.
  const std::vector<UINT32> &InquirySizes() const { return InquirySizes_; }

 private:
  struct Record {
    EFI_DISK_INFO_PROTOCOL Protocol;
    DiskInfoProducer *Owner;
  };

  friend struct DiskInfoMembers;
  void Init();

  ProducerHandle Place_;
  Record Record_{};
  DiskData Data_;
  FaultSchedule<DiskInfoCall> Faults_;
  std::vector<UINT32> InquirySizes_;
};

}  // namespace testbed
