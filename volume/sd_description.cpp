// SD cards: the name the platform's SD host driver keeps for the device.
#include "../driver/support.h"
#include "../platform/protocols/sd_host_info.h"
#include "storage_describers.h"

namespace {

// The name field holds 47 units and a zero unit.
constexpr UINTN NameBufferSize = 96;
constexpr UINTN NameUnits = NameBufferSize / sizeof(CHAR16) - 1;
// SD hosts carry a device or two. A list that has not come back to its
// head after this many nodes loops on itself and would hang the boot.
constexpr UINTN MaxNodes = 1024;

UINT8 SelectorOf(const SD_HOST_LIST_LINK *Link) { return *(reinterpret_cast<const UINT8 *>(Link) - SD_HOST_NODE_SELECTOR_BEFORE_LINK); }

const UINT8 *RecordOf(const SD_HOST_LIST_LINK *Link) {
  const UINT8 *Record;
  CopyBytes(&Record, reinterpret_cast<const UINT8 *>(Link) - SD_HOST_NODE_RECORD_BEFORE_LINK, sizeof(Record));
  return Record;
}

// A new name buffer for a matching node: its name widened and cut to 47
// units, or empty when the node has no record. NULL when the pool runs out.
CHAR16 *NameOf(const SD_HOST_LIST_LINK *Link) {
  auto *Name = static_cast<CHAR16 *>(PoolAllocateZeroed(NameBufferSize));
  if (Name == nullptr) return nullptr;
  const UINT8 *Record = RecordOf(Link);
  if (Record != nullptr) WidenInto(Name, Record + SD_HOST_DEVICE_NAME_OFFSET, NameUnits);
  return Name;
}

// Every matching node replaces the name stored for the one before; the
// buffers this walk stored and replaced are released, since nothing else
// can reach them.
void WalkDevices(BROWSE_FILE_CONTEXT *Context, SD_HOST_INFO_PROTOCOL *Host, CHAR16 **Stored) {
  SD_HOST_LIST_LINK *Head = &Host->Devices;
  SD_HOST_LIST_LINK *Link = Head->Forward;
  for (UINTN Visited = 0; Link != nullptr && Link != Head && Visited < MaxNodes; ++Visited, Link = Link->Forward) {
    if (SelectorOf(Link) != SD_HOST_NODE_SELECTOR_DEVICE) continue;
    Context->DeviceKind = DEVICE_KIND_SD;
    FreePoolIfSet(*Stored);
    *Stored = NameOf(Link);
    Context->DeviceName = *Stored;
  }
}

}  // namespace

EFI_STATUS DescribeSdDevice(BROWSE_FILE_CONTEXT *Context) {
  // Every SD host of the machine is asked, not only the one in front of
  // this volume: the platform keeps its devices on whichever handle it
  // chose.
  HandleBuffer Hosts;
  if (EFI_ERROR(LocateHandles<SD_HOST_INFO_PROTOCOL>(&Hosts))) return EFI_SUCCESS;

  CHAR16 *Stored = nullptr;
  for (UINTN Index = 0; Index < Hosts.Count(); ++Index) {
    SD_HOST_INFO_PROTOCOL *Host = nullptr;
    if (EFI_ERROR(GetHandleProtocol(Hosts[Index], &Host))) continue;
    WalkDevices(Context, Host, &Stored);
  }
  return EFI_SUCCESS;
}
