#include "entry_list.h"

#include "support.h"

BROWSE_ENTRY *NewBrowseEntry() {
  auto *Entry = static_cast<BROWSE_ENTRY *>(PoolAllocateZeroed(sizeof(BROWSE_ENTRY)));
  if (Entry == nullptr) return nullptr;
  Entry->Signature = BROWSE_ENTRY_SIGNATURE;
  Entry->Link.Forward = &Entry->Link;
  Entry->Link.Back = &Entry->Link;
  return Entry;
}

void AppendBrowseEntry(BROWSE_ENTRY **First, BROWSE_ENTRY *Entry) {
  if (*First == nullptr) {
    Entry->Link.Forward = &Entry->Link;
    Entry->Link.Back = &Entry->Link;
    *First = Entry;
    return;
  }
  // The tail is just before the head.
  BROWSE_LIST_LINK *Head = &(*First)->Link;
  BROWSE_LIST_LINK *Tail = Head->Back;
  Entry->Link.Forward = Head;
  Entry->Link.Back = Tail;
  Tail->Forward = &Entry->Link;
  Head->Back = &Entry->Link;
}

void ReleaseBrowseEntry(BROWSE_ENTRY *Entry) {
  BROWSE_FILE_CONTEXT &Context = Entry->Context;
  FreePoolIfSet(Context.DevicePath);
  FreePoolIfSet(Context.Path);
  FreePoolIfSet(Context.FileName);
  FreePoolIfSet(Context.DeviceName);
  FreePoolIfSet(Context.ProductName);
  FreePoolIfSet(Context.VolumeLabel);
  gBootServices->FreePool(Entry);
}

void ReleaseBrowseEntryList(BROWSE_ENTRY *First) {
  if (First == nullptr) return;
  BROWSE_LIST_LINK *Head = &First->Link;
  BROWSE_LIST_LINK *Link = Head->Forward;
  // A NULL link ends the walk as well as the way back to the head: a ring
  // that a caller damaged must not send the release through NULL.
  while (Link != nullptr && Link != Head) {
    BROWSE_LIST_LINK *Next = Link->Forward;
    ReleaseBrowseEntry(EntryFromLink(Link));
    Link = Next;
  }
  ReleaseBrowseEntry(First);
}

EFI_STATUS EFIAPI FreeEntryList(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List) {
  (void)This;
  if (List == nullptr || *List == nullptr) return EFI_SUCCESS;
  ReleaseBrowseEntryList(*List);
  *List = nullptr;
  return EFI_SUCCESS;
}
