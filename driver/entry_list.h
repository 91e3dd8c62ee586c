// BROWSE_ENTRY records and the rings they form.
#pragma once

#include "instance.h"

// A new zero-filled entry carrying its signature and linked to itself, or
// NULL when the pool runs out. The caller owns it.
BROWSE_ENTRY *NewBrowseEntry();

// Appends Entry at the tail of the ring whose first entry is *First; an empty
// ring (*First NULL) takes Entry as its first entry.
void AppendBrowseEntry(BROWSE_ENTRY **First, BROWSE_ENTRY *Entry);

// Releases every buffer the entry owns (not FileHandle), then the entry.
void ReleaseBrowseEntry(BROWSE_ENTRY *Entry);

// Releases a whole ring from its first entry, the first entry last, and
// takes the signature off every record it releases. The walk ends at a NULL
// link and at a record without the signature, so a damaged ring never gets
// a record released twice; a first entry without the signature is not
// released at all.
void ReleaseBrowseEntryList(BROWSE_ENTRY *First);

// The entry that holds a link of a ring.
inline BROWSE_ENTRY *EntryFromLink(BROWSE_LIST_LINK *Link) { return BROWSE_ENTRY_FROM_LINK(Link); }

// A ring under construction, with the count of its entries. Unless it is
// handed out with Release, it goes back with every buffer its entries own
// when the owner leaves scope, so each early return of a list builder is
// leak-free.
class PendingEntryList {
 public:
  PendingEntryList() = default;
  PendingEntryList(const PendingEntryList &) = delete;
  PendingEntryList &operator=(const PendingEntryList &) = delete;
  ~PendingEntryList() { ReleaseBrowseEntryList(First_); }

  void Append(BROWSE_ENTRY *Entry) {
    AppendBrowseEntry(&First_, Entry);
    ++Count_;
  }
  UINTN Count() const { return Count_; }
  // The first entry, still owned here; NULL while the ring is empty.
  BROWSE_ENTRY *First() const { return First_; }
  // Hands the ring out: the caller owns it from now on.
  BROWSE_ENTRY *Release() {
    BROWSE_ENTRY *First = First_;
    First_ = nullptr;
    return First;
  }

 private:
  BROWSE_ENTRY *First_ = nullptr;
  UINTN Count_ = 0;
};
