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
  if (First == nullptr || First->Signature != BROWSE_ENTRY_SIGNATURE) return;
  // A ring that a front end damaged (a tail linked to itself, a record
  // linked in twice) must not make the release free a record twice. The
  // first walk takes the signature off every record it will release and
  // stops at a record without one: a record it has passed already, or none
  // of ours. It releases nothing, so it reads only live records. It also
  // stops at a NULL link: a damaged ring must not send the release through
  // NULL.
  BROWSE_LIST_LINK *Head = &First->Link;
  First->Signature = 0;
  UINTN Records = 0;
  for (BROWSE_LIST_LINK *Link = Head->Forward; Link != nullptr && Link != Head; Link = Link->Forward) {
    BROWSE_ENTRY *Entry = EntryFromLink(Link);
    if (Entry->Signature != BROWSE_ENTRY_SIGNATURE) break;
    Entry->Signature = 0;
    ++Records;
  }
  // The second walk releases those records, in the same order, each once.
  BROWSE_LIST_LINK *Link = Head->Forward;
  for (UINTN Index = 0; Index < Records; ++Index) {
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
