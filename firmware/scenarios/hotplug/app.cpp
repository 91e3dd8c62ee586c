// A USB stick pulled while GetVolumeList describes it, and callers at a TPL
// the operations cannot serve.
//
// The stick is plugged in through QEMU's monitor. Then its USB I/O's string
// request is wrapped: the first request asks the host to pull the stick and
// stalls long enough for the USB bus driver's timer to notice, so the
// removal falls inside the driver's description of the stick. The bus
// driver removes the device from a TPL_CALLBACK timer and frees its USB I/O
// interface and language table; a driver that let the timer in would use
// them for the next request. OVMF fills freed pool with 0xAF, so there that
// request faults; AAVMF does not, so the wrapper also notes whether the
// stick was still installed when the second request came. The call must
// come back with the stick listed, the stick there for both requests, and
// gone once the call has returned.
//
// Then a second stick is pulled while the application itself holds
// TPL_CALLBACK, so the bus driver cannot notice, and its root is listed:
// every transfer to it times out, and the listing must fail with the first
// Read's status instead of reading the directory a second time and
// answering an empty list.
#include "scenario.h"
// After the UEFI environment, whose base types these headers take.
#include "counted_file.h"
#include "listing.h"
#include "file_browse_protocol.h"
#include "timestamp.h"
#include "support/lookups.h"
#include "platform/protocols/block_io.h"
#include "platform/protocols/simple_file_system.h"
#include "platform/protocols/usb_io.h"

namespace {

constinit FILE_BROWSE_PROTOCOL *Browse = nullptr;

// How long the wrapped request stalls after asking for the pull: the USB
// bus driver looks at its ports about once a second.
constexpr UINTN PullStallMicroseconds = 3000000;
// How long the stick may take to appear or to go.
constexpr UINTN DeviceWaitMicroseconds = 15000000;
constexpr UINTN PollMicroseconds = 100000;

// The handle of a USB device that carries a volume (the stick's interface
// handle); NULL when there is none.
EFI_HANDLE StickHandle() {
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_USB_IO_PROTOCOL>(&Handles))) return nullptr;
  for (UINTN I = 0; I < Handles.Count(); ++I) {
    VOID *Volume = nullptr;
    if (!EFI_ERROR(gBootServices->HandleProtocol(Handles[I], ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), &Volume))) return Handles[I];
  }
  return nullptr;
}

// Waits, connecting controllers as it goes, until the stick is there
// (Present) or gone.
bool WaitForStick(bool Present) {
  for (UINTN Waited = 0; Waited < DeviceWaitMicroseconds; Waited += PollMicroseconds) {
    if (Present) ConnectAllControllers();
    if ((StickHandle() != nullptr) == Present) return true;
    gBootServices->Stall(PollMicroseconds);
  }
  return false;
}

// The stick's own string request and Block I/O, and how often the wrapper
// ran.
constinit EFI_STATUS(EFIAPI *StickStringRequest)(EFI_USB_IO_PROTOCOL *, UINT16, UINT8, CHAR16 **) = nullptr;
constinit EFI_BLOCK_IO_PROTOCOL *StickBlockIo = nullptr;
constinit UINTN WrappedRequests = 0;
// Whether the stick was still installed when the second request came: a
// firmware that does not fill freed pool lets a driver use the freed
// interface without a fault, so this is what shows the removal's timing.
constinit bool StickThereForSecondRequest = false;

// A transfer to a device that has left the bus waits for its time-out, and
// the mass-storage driver retries: reads of the pulled stick fail at once
// here instead, which is all the firmware would end up reporting.
EFI_STATUS EFIAPI GoneDeviceRead(EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN, VOID *) { return EFI_DEVICE_ERROR; }

// The first request is answered, then the stick is pulled while the caller
// still holds the interface, and the call stalls long enough for the USB
// bus driver's timer to notice. A later request finds the device gone and
// fails at once, for the same reason as its reads.
EFI_STATUS EFIAPI PullingStringRequest(EFI_USB_IO_PROTOCOL *This, UINT16 LangId, UINT8 StringId, CHAR16 **String) {
  if (WrappedRequests++ != 0) {
    if (WrappedRequests == 2) StickThereForSecondRequest = StickHandle() != nullptr;
    return EFI_DEVICE_ERROR;
  }
  EFI_STATUS Status = StickStringRequest(This, LangId, StringId, String);
  if (StickBlockIo != nullptr) StickBlockIo->ReadBlocks = GoneDeviceRead;
  RequestMonitorCommand("device_del stick0");
  gBootServices->Stall(PullStallMicroseconds);
  return Status;
}

const BROWSE_FILE_CONTEXT *UsbEntry(const ENTRY_LISTING &List) {
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    if (E->Context.DeviceKind == DEVICE_KIND_USB) return &E->Context;
  }
  return nullptr;
}

const CHAR16 *OrNull(const CHAR16 *Text) { return Text != nullptr ? Text : u"(null)"; }

// The stick's transfers, which the platform header leaves untyped, as the
// UEFI specification gives them (the request and its direction as pointer
// and enumeration).
using USB_CONTROL_TRANSFER = EFI_STATUS(EFIAPI *)(EFI_USB_IO_PROTOCOL *This, VOID *Request, UINT32 Direction, UINT32 Timeout, VOID *Data,
                                                  UINTN DataLength, UINT32 *Status);
using USB_BULK_TRANSFER = EFI_STATUS(EFIAPI *)(EFI_USB_IO_PROTOCOL *This, UINT8 Endpoint, VOID *Data, UINTN *DataLength, UINTN Timeout,
                                               UINT32 *Status);
constexpr UINT32 UsbTransferTimedOut = 0x0040;  // EFI_USB_ERR_TIMEOUT

// Transfers to a stick that has left the bus end as the host controller
// driver ends them, with EFI_TIMEOUT and a time-out result, but at once:
// it would wait out each one's time-out, and the mass-storage driver
// retries and resets, some 18 s for each call of the listing under
// emulation, 70 s in all, which the listing cannot shorten and the checks
// do not look at. The mass-storage, disk and FAT drivers above still see
// every failure.
constinit UINTN TimedOutTransfers = 0;

EFI_STATUS EFIAPI TimedOutControlTransfer(EFI_USB_IO_PROTOCOL *, VOID *, UINT32, UINT32, VOID *, UINTN, UINT32 *Status) {
  ++TimedOutTransfers;
  if (Status != nullptr) *Status = UsbTransferTimedOut;
  return EFI_TIMEOUT;
}

EFI_STATUS EFIAPI TimedOutBulkTransfer(EFI_USB_IO_PROTOCOL *, UINT8, VOID *, UINTN *DataLength, UINTN, UINT32 *Status) {
  ++TimedOutTransfers;
  if (DataLength != nullptr) *DataLength = 0;
  if (Status != nullptr) *Status = UsbTransferTimedOut;
  return EFI_TIMEOUT;
}
static_assert(sizeof(USB_CONTROL_TRANSFER) == sizeof(VOID *) && sizeof(USB_BULK_TRANSFER) == sizeof(VOID *));

void CheckPullDuringVolumeList(UINTN VolumesWithoutStick) {
  CheckScope Scope(u"stick pulled during GetVolumeList");
  RequestMonitorCommand("drive_add 0 if=none,id=stick,format=raw,file=stick.img");
  RequestMonitorCommand("device_add usb-storage,bus=xhci.0,drive=stick,id=stick0,removable=on");
  if (!Check(WaitForStick(true), u"the stick is plugged in")) return;

  EFI_USB_IO_PROTOCOL *UsbIo = nullptr;
  if (!CheckStatus(gBootServices->HandleProtocol(StickHandle(), ProtocolGuid<EFI_USB_IO_PROTOCOL>(), reinterpret_cast<VOID **>(&UsbIo)),
                   EFI_SUCCESS, u"the stick's USB I/O")) {
    return;
  }
  // The bus and mass-storage drivers free these records with the device:
  // they are not restored.
  StickStringRequest = UsbIo->UsbGetStringDescriptor;
  UsbIo->UsbGetStringDescriptor = PullingStringRequest;
  if (EFI_ERROR(gBootServices->HandleProtocol(StickHandle(), ProtocolGuid<EFI_BLOCK_IO_PROTOCOL>(), reinterpret_cast<VOID **>(&StickBlockIo)))) {
    StickBlockIo = nullptr;
  }

  {
    ENTRY_LISTING List = ListVolumes(Browse);
    CheckStatus(List.Status, EFI_SUCCESS, u"GetVolumeList comes back");
    CheckEqual(WrappedRequests, 2, u"both string requests reached the stick's interface");
    Check(StickThereForSecondRequest, u"the stick was still installed for the second request: its removal waited for the call");
    CheckEqual(List.Count, VolumesWithoutStick + 1, u"the stick is listed with the other volumes");
    const BROWSE_FILE_CONTEXT *Stick = UsbEntry(List);
    if (Check(Stick != nullptr, u"a volume of kind DEVICE_KIND_USB")) {
      // The manufacturer was asked for before the pull; the product after
      // it, of a device that has left the bus.
      Check(SameText(Stick->DeviceName, u"QEMU"), u"its manufacturer string");
      LogLine("    stick: DeviceName ", OrNull(Stick->DeviceName), ", ProductName ", OrNull(Stick->ProductName));
    }
    Check(WaitForStick(false), u"the stick goes once the call has returned");
    if (Stick != nullptr) {
      // Its root belongs to a volume that is gone: the file system says so.
      BROWSE_ENTRY *Out = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
      UINTN Count = 77;
      EFI_STATUS Status = Browse->GetDirectoryList(Browse, const_cast<BROWSE_FILE_CONTEXT *>(Stick), &Out, &Count);
      LogLine("    listing the pulled stick's root: ", StatusText{Status});
      Check(EFI_ERROR(Status) && Out == reinterpret_cast<BROWSE_ENTRY *>(0x1234) && Count == 77,
            u"listing the pulled stick's root fails, outputs untouched");
    }
  }
  ENTRY_LISTING After = ListVolumes(Browse);
  CheckStatus(After.Status, EFI_SUCCESS, u"GetVolumeList after the pull");
  CheckEqual(After.Count, VolumesWithoutStick, u"the stick is no longer listed");
}

UINT64 Milliseconds(UINT64 Ticks, UINT64 TicksPerSecond) { return TicksPerSecond == 0 ? 0 : Ticks * 1000 / TicksPerSecond; }

// The stick leaves the bus while the caller holds TPL_CALLBACK: the bus
// driver's timer cannot run, so the stick is still installed when its
// directory \DIR is listed, and every transfer to it times out
// (TimedOutBulkTransfer). The root, whose records the FAT driver read with
// the label and keeps, would list from memory; \DIR was never read. The
// listing starts from the stick's root through a counting handle
// (counted_file.h), so the log shows how many Reads the listing made and
// how long the first took.
void CheckPullUnderCallbackLevel(UINTN VolumesWithoutStick) {
  CheckScope Scope(u"stick pulled while the caller holds TPL_CALLBACK");
  RequestMonitorCommand("drive_add 0 if=none,id=stick2,format=raw,file=stick2.img");
  RequestMonitorCommand("device_add usb-storage,bus=xhci.0,drive=stick2,id=stick1,removable=on");
  if (!Check(WaitForStick(true), u"the second stick is plugged in")) return;

  ENTRY_LISTING Volumes = ListVolumes(Browse);
  CheckStatus(Volumes.Status, EFI_SUCCESS, u"GetVolumeList with the second stick");
  const BROWSE_FILE_CONTEXT *Stick = UsbEntry(Volumes);
  if (!Check(Stick != nullptr && Stick->FileHandle != nullptr, u"the stick's volume, its root open")) return;
  EFI_USB_IO_PROTOCOL *UsbIo = nullptr;
  if (!CheckStatus(gBootServices->HandleProtocol(StickHandle(), ProtocolGuid<EFI_USB_IO_PROTOCOL>(), reinterpret_cast<VOID **>(&UsbIo)),
                   EFI_SUCCESS, u"the second stick's USB I/O")) {
    return;
  }
  COUNTED_FILE Root;
  COUNTED_FILE Directory;
  __builtin_memset(&Directory, 0, sizeof(Directory));
  WrapFile(&Root, Stick->FileHandle, &Directory);
  BROWSE_FILE_CONTEXT Context = VolumeRootContext(&Root.Protocol);
  Context.Path = const_cast<CHAR16 *>(u"\\DIR");
  const UINT64 TicksPerSecond = MeasureTimestampFrequency(100);

  const EFI_TPL Caller = gBootServices->RaiseTPL(TPL_CALLBACK);
  RequestMonitorCommand("device_del stick1");
  gBootServices->Stall(PullStallMicroseconds);
  // The bus driver frees the interface with the device: not restored.
  UsbIo->UsbControlTransfer = reinterpret_cast<VOID *>(static_cast<USB_CONTROL_TRANSFER>(TimedOutControlTransfer));
  UsbIo->UsbBulkTransfer = reinterpret_cast<VOID *>(static_cast<USB_BULK_TRANSFER>(TimedOutBulkTransfer));
  const bool InstalledBefore = StickHandle() != nullptr;
  BROWSE_ENTRY *Out = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
  UINTN Count = 77;
  const UINT64 Start = ReadTimestampCounter();
  const EFI_STATUS Status = Browse->GetDirectoryList(Browse, &Context, &Out, &Count);
  const UINT64 Ticks = ReadTimestampCounter() - Start;
  gBootServices->RestoreTPL(Caller);

  LogLine("TIME pulled-stick listing: ", Dec{Milliseconds(Ticks, TicksPerSecond)}, " ms (its Open ",
          Dec{Milliseconds(Root.OpenTicks, TicksPerSecond)}, " ms, GetInfo and SetPosition ", Dec{Milliseconds(Directory.InfoTicks, TicksPerSecond)},
          " ms), ", Dec{Directory.Reads}, " Read(s), the first ", Dec{Milliseconds(Directory.FirstReadTicks, TicksPerSecond)}, " ms; ",
          StatusText{Status});
  LogLine("    transfers to the pulled stick: ", Dec{TimedOutTransfers});
  Check(InstalledBefore, u"the stick was still installed when the listing began: the firmware had not noticed the pull");
  Check(TimedOutTransfers != 0, u"the listing's reads went to the pulled stick, not to a cache");
  Check(EFI_ERROR(Status) && Out == reinterpret_cast<BROWSE_ENTRY *>(0x1234) && Count == 77,
        u"the listing fails, List and Count untouched");
  CheckEqual(Directory.Reads, 1, u"one Read: the unreadable directory is not read a second time");
  Check(Directory.Real == nullptr || Directory.Closed, u"the handle the listing opened is closed");
  Check(WaitForStick(false), u"the stick goes once the caller's TPL is back");
  ENTRY_LISTING After = ListVolumes(Browse);
  CheckStatus(After.Status, EFI_SUCCESS, u"GetVolumeList after the pull");
  CheckEqual(After.Count, VolumesWithoutStick, u"the stick is no longer listed");
}

// Above TPL_CALLBACK neither listing can be served: turned away, nothing
// written, the caller's TPL as it was.
void CheckCallersAboveCallbackLevel() {
  CheckScope Scope(u"caller at TPL_NOTIFY");
  OpenFile Root(OpenVolumeLabelled(u"BOOTESP"));
  if (!Check(Root.Get() != nullptr, u"the boot volume's root")) return;
  BROWSE_FILE_CONTEXT Volume = VolumeRootContext(Root.Get());

  BROWSE_ENTRY *List = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
  UINTN Count = 77;
  const EFI_TPL Caller = gBootServices->RaiseTPL(TPL_NOTIFY);
  const EFI_STATUS Volumes = Browse->GetVolumeList(Browse, &List, &Count);
  const EFI_TPL AfterVolumes = gBootServices->RaiseTPL(TPL_NOTIFY);
  const EFI_STATUS Directory = Browse->GetDirectoryList(Browse, &Volume, &List, &Count);
  const EFI_TPL AfterDirectory = gBootServices->RaiseTPL(TPL_NOTIFY);
  gBootServices->RestoreTPL(Caller);
  CheckStatus(Volumes, EFI_UNSUPPORTED, u"GetVolumeList");
  CheckStatus(Directory, EFI_UNSUPPORTED, u"GetDirectoryList");
  CheckEqual(AfterVolumes, TPL_NOTIFY, u"the TPL after GetVolumeList");
  CheckEqual(AfterDirectory, TPL_NOTIFY, u"the TPL after GetDirectoryList");
  Check(List == reinterpret_cast<BROWSE_ENTRY *>(0x1234) && Count == 77, u"List and Count untouched");

  ENTRY_LISTING Listed = ListDirectory(Browse, &Volume);
  CheckStatus(Listed.Status, EFI_SUCCESS, u"the same root lists at TPL_APPLICATION");
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  Browse = LocateFileBrowse();
  if (Browse == nullptr) return EFI_NOT_FOUND;
  ConnectAllControllers();

  UINTN Before = 0;
  {
    ENTRY_LISTING List = ListVolumes(Browse);
    CheckStatus(List.Status, EFI_SUCCESS, u"GetVolumeList before the stick");
    Before = List.Count;
  }
  CheckCallersAboveCallbackLevel();
  CheckPullDuringVolumeList(Before);
  CheckPullUnderCallbackLevel(Before);
  return EFI_SUCCESS;
}
