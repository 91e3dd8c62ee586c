// Failures said as failures in the firmware itself: GetVolumeList with all
// of the machine's memory taken, and FreeEntryList on a ring a front end
// damaged.
//
// With every page and every size of pool taken (memory_hog.h), the
// firmware's search for file systems cannot allocate its handle buffer: the
// call must answer EFI_OUT_OF_RESOURCES with List and Count untouched, not a
// machine without volumes. The machine holds TPL_CALLBACK while its memory
// is gone, so that none of the firmware's own callbacks at that level run
// short; nothing is logged until the memory is back.
//
// A directory list whose tail links to itself must be released once and
// the call must come back: OVMF's freed pool is filled with 0xAF, so a walk
// that went round the freed tail faulted in the firmware core, and AAVMF,
// which leaves freed pool as it was, hung.
#include "scenario.h"
// After the UEFI environment, whose base types these headers take.
#include "file_browse_protocol.h"
#include "listing.h"
#include "memory_hog.h"

namespace {

constinit FILE_BROWSE_PROTOCOL *Browse = nullptr;
// A buffer size the firmware's LocateHandleBuffer asks for on this machine:
// a few handles.
constexpr UINTN ProbeSize = 24;

void CheckExhaustedPool() {
  CheckScope Scope(u"all memory taken");
  BROWSE_ENTRY *List = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
  UINTN Count = 77;
  EFI_STATUS Status = EFI_NOT_STARTED;
  bool Exhausted = false;
  UINTN Pages = 0, PoolBytes = 0;
  {
    MemoryHog Hog;
    const EFI_TPL Caller = gBootServices->RaiseTPL(TPL_CALLBACK);
    Hog.TakeAll();
    VOID *Probe = nullptr;
    Exhausted = EFI_ERROR(gBootServices->AllocatePool(EfiBootServicesData, ProbeSize, &Probe));
    if (!Exhausted) gBootServices->FreePool(Probe);
    Status = Browse->GetVolumeList(Browse, &List, &Count);
    Pages = Hog.Pages();
    PoolBytes = Hog.PoolBytes();
    Hog.GiveBack();
    gBootServices->RestoreTPL(Caller);
  }
  LogLine("    taken: ", Dec{Pages}, " pages and ", Dec{PoolBytes}, " bytes of pool; GetVolumeList: ", StatusText{Status}, ", Count ",
          Dec{Count});
  if (!Check(Exhausted, u"the pool refuses even a small buffer")) return;
  CheckStatus(Status, EFI_OUT_OF_RESOURCES, u"GetVolumeList");
  Check(List == reinterpret_cast<BROWSE_ENTRY *>(0x1234) && Count == 77, u"List and Count untouched");
  if (!EFI_ERROR(Status) && List != nullptr && List != reinterpret_cast<BROWSE_ENTRY *>(0x1234)) {
    EntryList Leftover(Browse, EntryHandles::Close);
    *Leftover.Receive() = List;
    *Leftover.ReceiveCount() = Count;
  }

  ENTRY_LISTING Again = ListVolumes(Browse);
  CheckStatus(Again.Status, EFI_SUCCESS, u"GetVolumeList once the memory is back");
  Check(Again.Count >= 1, u"the boot volume is listed again");
}

void CheckSelfLinkedTail() {
  CheckScope Scope(u"FreeEntryList on a self-linked tail");
  OpenFile Root(OpenVolumeLabelled(u"BOOTESP"));
  if (!Check(Root.Get() != nullptr, u"the boot volume's root")) return;
  BROWSE_FILE_CONTEXT Volume = VolumeRootContext(Root.Get());
  BROWSE_ENTRY *List = nullptr;
  UINTN Count = 0;
  if (!CheckStatus(Browse->GetDirectoryList(Browse, &Volume, &List, &Count), EFI_SUCCESS, u"the boot volume's root listed")) return;
  // \EFI and \FileBrowseDxe.efi at least: the tail is not the first entry.
  EFI_FILE_PROTOCOL *Shared = List != nullptr ? List->Context.FileHandle : nullptr;
  if (!Check(Count >= 2 && List != nullptr, u"a list of two entries or more")) {
    if (List != nullptr) Browse->FreeEntryList(Browse, &List);
    if (Shared != nullptr) Shared->Close(Shared);
    return;
  }
  BROWSE_LIST_LINK *Tail = List->Link.Back;
  Tail->Forward = Tail;
  CheckStatus(Browse->FreeEntryList(Browse, &List), EFI_SUCCESS, u"FreeEntryList comes back");
  Check(List == nullptr, u"the caller's variable is NULL");
  Shared->Close(Shared);

  ENTRY_LISTING Again = ListDirectory(Browse, &Volume);
  CheckStatus(Again.Status, EFI_SUCCESS, u"the root lists again afterwards");
  CheckEqual(Again.Count, Count, u"with the same entries");
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  Browse = LocateFileBrowse();
  if (Browse == nullptr) return EFI_NOT_FOUND;
  ConnectAllControllers();
  CheckExhaustedPool();
  CheckSelfLinkedTail();
  return EFI_SUCCESS;
}
