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

// Releases a whole ring from its first entry, the first entry last.
void ReleaseBrowseEntryList(BROWSE_ENTRY *First);

// The entry that holds a link of a ring.
inline BROWSE_ENTRY *EntryFromLink(BROWSE_LIST_LINK *Link) { return BROWSE_ENTRY_FROM_LINK(Link); }
