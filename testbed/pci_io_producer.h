// EFI_PCI_IO_PROTOCOL of one PCI function with a 256-byte configuration
// space. Only Pci.Read is served; every other member is NULL, so code that
// reaches for memory, I/O, DMA or attributes crashes the test at once
// instead of getting made-up answers.
//
// Pci.Read follows the UEFI specification: widths of 8, 16, 32 and 64 bits
// move Count values from consecutive addresses; the FIFO widths read one
// address Count times; the fill widths read consecutive addresses into one
// buffer slot. A range past byte 255 is EFI_UNSUPPORTED; an unknown width
// or a NULL buffer is EFI_INVALID_PARAMETER.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fault_schedule.h"
#include "platform/protocols/pci_io.h"
#include "producer_handle.h"

namespace testbed {

enum class PciCall : unsigned { PciRead, Count };

struct PciClass {
  UINT8 BaseClass;
  UINT8 SubClass;
  UINT8 ProgrammingInterface;
};

// The class codes of the controllers the fixtures build.
inline constexpr PciClass kXhciClass = {0x0C, 0x03, 0x30};
inline constexpr PciClass kSdHostClass = {0x08, 0x05, 0x01};
inline constexpr PciClass kAhciClass = {0x01, 0x06, 0x01};
inline constexpr PciClass kNvmeClass = {0x01, 0x08, 0x02};
inline constexpr PciClass kIdeClass = {0x01, 0x01, 0x80};

struct PciConfigRead {
  EFI_PCI_IO_PROTOCOL_WIDTH Width;
  UINT32 Offset;
  UINTN Count;
  EFI_STATUS Status;
};

class PciIoProducer {
 public:
  static constexpr size_t kConfigSize = 256;

  // A type 0 header with the vendor and device identifiers and the class
  // code; everything else zero.
  PciIoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, PciClass Class, UINT16 VendorId = 0x1B36, UINT16 DeviceId = 0x0001);
  PciIoProducer(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes, PciClass Class, UINT16 VendorId = 0x1B36,
                UINT16 DeviceId = 0x0001);
  PciIoProducer(const PciIoProducer &) = delete;
  PciIoProducer &operator=(const PciIoProducer &) = delete;

  EFI_HANDLE Handle() const { return Place_.Handle(); }
  EFI_PCI_IO_PROTOCOL *Protocol() { return &Record_.Protocol; }
  // The configuration space Pci.Read serves; a test may change any byte.
  std::array<UINT8, kConfigSize> &Config() { return Config_; }

  const std::vector<PciConfigRead> &Reads() const { return Reads_; }
  uint64_t Calls(PciCall Which) const { return Faults_.Calls(Which); }
  FaultSchedule<PciCall> &Faults() { return Faults_; }

 private:
  struct Record {
    EFI_PCI_IO_PROTOCOL Protocol;
    PciIoProducer *Owner;
  };

  friend struct PciIoMembers;
  void Init(PciClass Class, UINT16 VendorId, UINT16 DeviceId);
  EFI_STATUS Read(EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count, VOID *Buffer);

  ProducerHandle Place_;
  Record Record_{};
  std::array<UINT8, kConfigSize> Config_{};
  FaultSchedule<PciCall> Faults_;
  std::vector<PciConfigRead> Reads_;
};

}  // namespace testbed
