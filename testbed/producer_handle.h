// Where a protocol producer's interfaces live: either a handle that already
// exists (a topology device, which carries its own device path), or a new
// handle made for the producer with a device path of its own.
//
// Everything installed through a ProducerHandle is uninstalled again when
// it is destroyed, so a producer that goes away leaves no interface behind
// that points into freed memory. It must not outlive its Testbed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testbed.h"

namespace testbed {

class ProducerHandle {
 public:
  // Interfaces go on Existing, which keeps whatever device path it has.
  ProducerHandle(Testbed &Firmware, EFI_HANDLE Existing);
  // A new handle with the device path Nodes plus an end node. Nodes must
  // not be empty: every producer's handle carries a path, as in firmware.
  ProducerHandle(Testbed &Firmware, const std::string &Label, std::vector<UINT8> Nodes);
  ~ProducerHandle();
  ProducerHandle(const ProducerHandle &) = delete;
  ProducerHandle &operator=(const ProducerHandle &) = delete;

  EFI_HANDLE Handle() const { return Handle_; }
  Testbed &Firmware() { return Firmware_; }

  // Installs through the handle database (uncounted); a GUID already on the
  // handle is a violation of the Testbed.
  void Install(const EFI_GUID &Guid, VOID *Interface);

 private:
  Testbed &Firmware_;
  EFI_HANDLE Handle_ = nullptr;
  std::vector<UINT8> DevicePath_;
  std::vector<std::pair<EFI_GUID, VOID *>> Installed_;
};

}  // namespace testbed
