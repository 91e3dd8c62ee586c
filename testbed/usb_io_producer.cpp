#include "usb_io_producer.h"

#include <algorithm>
#include <cstring>

#include "freed_memory.h"
#include "producer_call.h"

namespace testbed {

struct UsbIoMembers {
  static UsbIoProducer &Owner(EFI_USB_IO_PROTOCOL *This, const char *Member) {
    Testbed::Current().CheckTpl(Member, TPL_NOTIFY);
    return *reinterpret_cast<UsbIoProducer::Record *>(This)->Owner;
  }

  static EFI_STATUS EFIAPI GetDeviceDescriptor(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_DESCRIPTOR *Descriptor) {
    UsbIoProducer &Device = Owner(This, "UsbGetDeviceDescriptor");
    Device.BeginCall(UsbCall::GetDeviceDescriptor);
    ProducerCall Call(Device.Place_.Firmware(), TPL_NOTIFY, Device.CallTime_);
    if (auto Fault = Device.Faults_.Enter(UsbCall::GetDeviceDescriptor)) return *Fault;
    if (Descriptor == nullptr) return EFI_INVALID_PARAMETER;
    *Descriptor = Device.Descriptor_;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetSupportedLanguages(EFI_USB_IO_PROTOCOL *This, UINT16 **Table, UINT16 *TableSize) {
    UsbIoProducer &Device = Owner(This, "UsbGetSupportedLanguages");
    Device.BeginCall(UsbCall::GetSupportedLanguages);
    ProducerCall Call(Device.Place_.Firmware(), TPL_NOTIFY, Device.CallTime_);
    if (auto Fault = Device.Faults_.Enter(UsbCall::GetSupportedLanguages)) return *Fault;
    if (Table == nullptr || TableSize == nullptr) return EFI_INVALID_PARAMETER;
    *Table = Device.Languages_.empty() ? nullptr : Device.Languages_.data();
    *TableSize = static_cast<UINT16>(Device.Languages_.size() * sizeof(UINT16));
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetStringDescriptor(EFI_USB_IO_PROTOCOL *This, UINT16 LangId, UINT8 StringId, CHAR16 **String) {
    UsbIoProducer &Device = Owner(This, "UsbGetStringDescriptor");
    Device.BeginCall(UsbCall::GetStringDescriptor);
    ProducerCall Call(Device.Place_.Firmware(), TPL_NOTIFY, Device.CallTime_);
    std::optional<EFI_STATUS> Fault = Device.Faults_.Enter(UsbCall::GetStringDescriptor);
    auto PerString = Device.StringFaults_.find(StringId);
    if (!Fault && PerString != Device.StringFaults_.end()) Fault = PerString->second;
    EFI_STATUS Status = Fault ? *Fault : Device.String(LangId, StringId, String, __builtin_return_address(0));
    Device.StringRequests_.push_back(UsbStringRequest{LangId, StringId, Status});
    return Status;
  }

  // What a consumer that kept the interface of a removed device reaches
  // when the memory is readable at all.
  static EFI_STATUS Removed(const char *Member) {
    Testbed::Current().ReportViolation(std::string(Member) + " called through the USB I/O interface of a removed device");
    return EFI_DEVICE_ERROR;
  }
  static EFI_STATUS EFIAPI RemovedDeviceDescriptor(EFI_USB_IO_PROTOCOL *, EFI_USB_DEVICE_DESCRIPTOR *) {
    return Removed("UsbGetDeviceDescriptor");
  }
  static EFI_STATUS EFIAPI RemovedLanguages(EFI_USB_IO_PROTOCOL *, UINT16 **, UINT16 *) { return Removed("UsbGetSupportedLanguages"); }
  static EFI_STATUS EFIAPI RemovedString(EFI_USB_IO_PROTOCOL *, UINT16, UINT8, CHAR16 **) { return Removed("UsbGetStringDescriptor"); }
};

UsbIoProducer::UsbIoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, Device Choice) : Place_(Firmware, OnHandle) { Init(Choice); }

UsbIoProducer::UsbIoProducer(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes, Device Choice)
    : Place_(Firmware, Label, std::move(Nodes)) {
  Init(Choice);
}

UsbIoProducer::~UsbIoProducer() {
  if (!Retired_) return;
  UnmarkFreed(&Record_, sizeof(Record_));
  UnmarkFreed(Languages_.data(), Languages_.size() * sizeof(UINT16));
}

void UsbIoProducer::Retire() {
  if (Retired_) return;
  Retired_ = true;
  Record_.Protocol.UsbGetDeviceDescriptor = UsbIoMembers::RemovedDeviceDescriptor;
  Record_.Protocol.UsbGetSupportedLanguages = UsbIoMembers::RemovedLanguages;
  Record_.Protocol.UsbGetStringDescriptor = UsbIoMembers::RemovedString;
  MarkFreed(&Record_, sizeof(Record_));
  MarkFreed(Languages_.data(), Languages_.size() * sizeof(UINT16));
}

void UsbIoProducer::Init(const Device &Choice) {
  Descriptor_.Length = sizeof(EFI_USB_DEVICE_DESCRIPTOR);
  Descriptor_.DescriptorType = 1;  // DEVICE
  Descriptor_.BcdUSB = 0x0200;
  Descriptor_.MaxPacketSize0 = 64;
  Descriptor_.IdVendor = Choice.VendorId;
  Descriptor_.IdProduct = Choice.ProductId;
  Descriptor_.StrManufacturer = 1;
  Descriptor_.StrProduct = 2;
  Descriptor_.StrSerialNumber = 0;
  Descriptor_.NumConfigurations = 1;
  Languages_ = Choice.Languages;
  if (!Languages_.empty()) {
    SetString(Languages_[0], 1, Choice.Manufacturer);
    SetString(Languages_[0], 2, Choice.Product);
  }
  Record_.Protocol.UsbGetDeviceDescriptor = UsbIoMembers::GetDeviceDescriptor;
  Record_.Protocol.UsbGetStringDescriptor = UsbIoMembers::GetStringDescriptor;
  Record_.Protocol.UsbGetSupportedLanguages = UsbIoMembers::GetSupportedLanguages;
  Record_.Owner = this;
  Place_.Install(EFI_USB_IO_PROTOCOL::Guid, &Record_.Protocol);
}

// A language the device does not list and an index it has no string for
// are both EFI_NOT_FOUND, as a device that stalls the request reports.
EFI_STATUS UsbIoProducer::String(UINT16 LangId, UINT8 StringId, CHAR16 **Text, const void *Caller) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  if (std::find(Languages_.begin(), Languages_.end(), LangId) == Languages_.end()) return EFI_NOT_FOUND;
  auto It = Strings_.find({LangId, StringId});
  if (It == Strings_.end()) return EFI_NOT_FOUND;
  const UINTN Size = (It->second.size() + 1) * sizeof(CHAR16);
  VOID *Buffer = nullptr;
  EFI_STATUS Status = Place_.Firmware().Pool().Allocate(EfiBootServicesData, Size, &Buffer, "UsbGetStringDescriptor", Caller);
  if (EFI_ERROR(Status)) return Status;
  std::memcpy(Buffer, It->second.c_str(), Size);
  *Text = static_cast<CHAR16 *>(Buffer);
  return EFI_SUCCESS;
}

}  // namespace testbed
