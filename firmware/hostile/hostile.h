// HostileProducers.efi: a boot-service driver for the firmware tests that
// installs producers which break the rules a well-behaved firmware keeps,
// on handles with device paths, and QEMU's SD host controller's stand-in
// platform protocol. Freestanding, like the driver it tests.
#pragma once

#include "firmware.h"
#include "log.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/simple_file_system.h"
#include "report.h"
#include "devicepath/device_path.h"

extern HOSTILE_REPORT_PROTOCOL gReport;

// --- Device paths (device_paths.cpp, and devicepath/device_path.h) -----------

// Our own hardware vendor node, then Pci(Device, 0): a controller no real
// PCI bus reports.
EFI_DEVICE_PATH_PROTOCOL *FakePciPath(UINT8 Device);

// --- Small read-only file systems (file_system.cpp) ------------------------

// What a directory entry's record looks like when Read returns it.
enum RECORD_KIND : UINT8 {
  RecordNormal,
  RecordUnterminated,  // the name's last unit ends the record: no zero unit
  RecordShort,         // 20 bytes: the record does not reach its own name
  RecordOversized,     // reports a size larger than the buffer it was given
  RecordReadFails,     // Read fails here, position kept
};

// How GetInfo answers for a directory's own EFI_FILE_INFO.
enum INFO_KIND : UINT8 {
  InfoNormal,
  InfoStuck,    // EFI_BUFFER_TOO_SMALL, asking for what it was given
  InfoGrowing,  // EFI_BUFFER_TOO_SMALL, asking for 64 bytes more
};

struct HOSTILE_NODE {
  const CHAR16 *Name;
  UINT64 Attribute;
  RECORD_KIND Record;
  INFO_KIND Info;
  const HOSTILE_NODE *Children;
  UINTN ChildCount;
};

struct HOSTILE_VOLUME {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL FileSystem;  // first: the interface
  const HOSTILE_NODE *Root;
  const CHAR16 *Label;  // NULL: the label query is stuck too small
};

// Fills the simple-file-system interface of Volume.
void InitializeVolume(HOSTILE_VOLUME *Volume, const HOSTILE_NODE *Root, const CHAR16 *Label);

// --- The devices (devices.cpp, sd_host.cpp) --------------------------------

EFI_STATUS InstallNamelessController(EFI_HANDLE ImageHandle);
EFI_STATUS InstallUsbDevice(EFI_HANDLE ImageHandle);
EFI_STATUS InstallSdVolume(EFI_HANDLE ImageHandle);

// A member that nobody should need: refuses whatever it is asked. Cast to
// the member's type; both firmware conventions (Microsoft x64, AAPCS64)
// pass arguments in registers and leave the stack to the caller, so a
// function that takes no arguments can be called with any.
EFI_STATUS EFIAPI RefuseCall();
template <typename Member>
Member Refusing() {
  return reinterpret_cast<Member>(&RefuseCall);
}
