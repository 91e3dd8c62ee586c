#include "producer_handle.h"

#include "device_path_nodes.h"

namespace testbed {

ProducerHandle::ProducerHandle(Testbed &Firmware, EFI_HANDLE Existing) : Firmware_(Firmware), Handle_(Existing) {
  if (Firmware_.Handles().Find(Existing) == nullptr) Firmware_.ReportViolation("producer: placed on a handle that does not exist");
}

ProducerHandle::ProducerHandle(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes)
    : Firmware_(Firmware), DevicePath_(Terminated(std::move(Nodes))) {
  if (DevicePath_.size() == sizeof(EFI_DEVICE_PATH_PROTOCOL)) Firmware_.ReportViolation("producer: a new handle needs device-path nodes");
  Handle_ = Firmware_.Handles().CreateHandle(Label);
  Install(ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, DevicePath_.data());
}

ProducerHandle::~ProducerHandle() {
  // Newest first: the device path of a handle made here goes last, and the
  // handle with it once nothing else is on it.
  for (auto It = Installed_.rbegin(); It != Installed_.rend(); ++It) Firmware_.Handles().Uninstall(Handle_, It->first, It->second);
}

void ProducerHandle::Install(const EFI_GUID &Guid, VOID *Interface) {
  if (EFI_ERROR(Firmware_.Handles().Install(&Handle_, Guid, Interface))) {
    Firmware_.ReportViolation("producer: a protocol installed twice on " + Firmware_.Handles().Describe(Handle_));
    return;
  }
  Installed_.emplace_back(Guid, Interface);
}

}  // namespace testbed
