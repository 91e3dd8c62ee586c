// EFI_USB_IO_PROTOCOL of one USB device: its device descriptor, its table
// of supported languages and its string descriptors. The transfer and
// configuration members are NULL: nothing here moves data.
//
// Ownership follows the UEFI specification: the language table stays the
// producer's (the pointer handed out stays valid until the device goes),
// while each string comes in a new buffer of the testbed's accounted pool
// that the caller owns and releases with FreePool; one that is never
// released shows in the pool's leak check.
//
// Each member runs at TPL_NOTIFY for the call time a test sets (none by
// default; see producer_call.h), so a timer that falls due during a call
// runs as the call returns. Once the device is removed (Retire), the
// interface is freed memory (freed_memory.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fault_schedule.h"
#include "platform/protocols/usb_io.h"
#include "producer_handle.h"

namespace testbed {

enum class UsbCall : unsigned { GetDeviceDescriptor, GetSupportedLanguages, GetStringDescriptor, Count };

inline constexpr UINT16 kUsbLanguageEnglishUs = 0x0409;

struct UsbStringRequest {
  UINT16 LangId;
  UINT8 StringId;
  EFI_STATUS Status;
};

class UsbIoProducer {
 public:
  // A device with the descriptor's string indices iManufacturer 1 and
  // iProduct 2, answering Manufacturer and Product in Languages[0]. An
  // empty Languages gives a table of no entries.
  struct Device {
    UINT16 VendorId = 0x46F4;
    UINT16 ProductId = 0x0001;
    std::vector<UINT16> Languages = {kUsbLanguageEnglishUs};
    std::u16string Manufacturer = u"QEMU";
    std::u16string Product = u"QEMU USB HARDDRIVE";
  };

  UsbIoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, Device Choice);
  UsbIoProducer(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes, Device Choice);
  ~UsbIoProducer();
  UsbIoProducer(const UsbIoProducer &) = delete;
  UsbIoProducer &operator=(const UsbIoProducer &) = delete;

  EFI_HANDLE Handle() const { return Place_.Handle(); }
  EFI_USB_IO_PROTOCOL *Protocol() { return &Record_.Protocol; }

  // What the device answers; a test may change any of it.
  EFI_USB_DEVICE_DESCRIPTOR &Descriptor() { return Descriptor_; }
  std::vector<UINT16> &Languages() { return Languages_; }
  // String StringId in LangId; a request for any other pair is
  // EFI_NOT_FOUND.
  void SetString(UINT16 LangId, UINT8 StringId, std::u16string Text) { Strings_[{LangId, StringId}] = std::move(Text); }

  // Counting and faults per member (FaultSchedule), and per string index:
  // every request for StringId fails with Status until cleared.
  uint64_t Calls(UsbCall Which) const { return Faults_.Calls(Which); }
  FaultSchedule<UsbCall> &Faults() { return Faults_; }
  void FailString(UINT8 StringId, EFI_STATUS Status) { StringFaults_[StringId] = Status; }
  void ClearStringFaults() { StringFaults_.clear(); }
  const std::vector<UsbStringRequest> &StringRequests() const { return StringRequests_; }

  // Every call takes Ticks of simulated time at TPL_NOTIFY (a transfer on
  // the bus), and Hook, when set, runs first, with the member called.
  void SetCallTime(uint64_t Ticks) { CallTime_ = Ticks; }
  void OnCall(std::function<void(UsbCall)> Hook) { OnCall_ = std::move(Hook); }

  // The device has gone and its bus driver has freed this interface and
  // its language table (the handle is the remover's to take away). From
  // now on every member reports a violation, and under AddressSanitizer
  // the record itself is unreadable.
  void Retire();
  bool Retired() const { return Retired_; }

 private:
  struct Record {
    EFI_USB_IO_PROTOCOL Protocol;
    UsbIoProducer *Owner;
  };

  friend struct UsbIoMembers;
  void Init(const Device &Choice);
  void BeginCall(UsbCall Which) {
    if (OnCall_) OnCall_(Which);
  }
  // Caller: the return address of the member call, for the leak reports.
  EFI_STATUS String(UINT16 LangId, UINT8 StringId, CHAR16 **Text, const void *Caller);

  ProducerHandle Place_;
  Record Record_{};
  EFI_USB_DEVICE_DESCRIPTOR Descriptor_{};
  std::vector<UINT16> Languages_;
  std::map<std::pair<UINT16, UINT8>, std::u16string> Strings_;
  FaultSchedule<UsbCall> Faults_;
  std::map<UINT8, EFI_STATUS> StringFaults_;
  std::vector<UsbStringRequest> StringRequests_;
  uint64_t CallTime_ = 0;
  std::function<void(UsbCall)> OnCall_;
  bool Retired_ = false;
};

}  // namespace testbed
