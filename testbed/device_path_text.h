// EFI_DEVICE_PATH_TO_TEXT_PROTOCOL for the testbed: the text forms of the
// UEFI specification (chapter 10.6) for the nodes that test topologies use
// (ACPI/PciRoot, PCI, ATA, SATA, NVMe, USB, hard-drive partition, file
// path); any other node reads Path(type,subtype,hex). Texts are handed out
// in the accounted pool: the caller frees them with FreePool.
#pragma once

#include <string>
#include <vector>

#include "platform/protocols/device_path_to_text.h"
#include "fault_schedule.h"
#include "testbed.h"

namespace testbed {

// Text of a whole path or of one node, as the protocol would return it.
std::u16string DevicePathText(const EFI_DEVICE_PATH_PROTOCOL *Path);
std::u16string DeviceNodeText(const EFI_DEVICE_PATH_PROTOCOL *Node);

class DevicePathToText {
 public:
  // Installs the protocol on a handle of its own, as firmware does.
  // One instance at a time: the protocol's members have no This.
  explicit DevicePathToText(Testbed &Firmware);
  ~DevicePathToText();
  DevicePathToText(const DevicePathToText &) = delete;
  DevicePathToText &operator=(const DevicePathToText &) = delete;

  EFI_HANDLE Handle() const { return Handle_; }
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *Protocol() { return &Protocol_; }

  // After Skip more conversions, the next Times ones return NULL (as when
  // the firmware's pool runs out). Times 0: every one from then on.
  void FailConversions(unsigned Skip = 0, unsigned Times = 1);

  struct Call {
    bool WholePath;
    bool DisplayOnly;
    bool AllowShortcuts;
  };
  const std::vector<Call> &Calls() const { return Calls_; }

 private:
  // Caller: the return address of the member call, for the leak reports.
  CHAR16 *Convert(const EFI_DEVICE_PATH_PROTOCOL *Path, bool WholePath, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts, const void *Caller);
  static CHAR16 *EFIAPI ConvertNode(const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
  static CHAR16 *EFIAPI ConvertPath(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

  Testbed &Firmware_;
  EFI_HANDLE Handle_ = nullptr;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL Protocol_{};
  static DevicePathToText *Active_;
  std::vector<Call> Calls_;
  // Either member converts; both share one schedule.
  enum class Conversion { Any, Count };
  FaultSchedule<Conversion> Schedule_;
};

}  // namespace testbed
