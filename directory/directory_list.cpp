// GetDirectoryList: one directory of a volume as a list of entries,
// directories first, then files.
#include "../devicepath/device_path.h"
#include "../driver/entry_list.h"
#include "../driver/support.h"
#include "../support/pool.h"
#include "../driver/task_priority.h"
#include "../platform/protocols/file.h"
#include "name_filters.h"
#include "path_compose.h"

namespace {

// One EFI_FILE_INFO record with a name of up to 16,388 units: far beyond
// anything a FAT or ISO volume reports, and reused for every Read.
constexpr UINTN ReadBufferSize = 32856;
// The first guess for the directory's own information: a record with a
// name of 100 units.
constexpr UINTN FirstInfoSize = 280;

// EFI_SUCCESS for a directory, EFI_INVALID_PARAMETER for anything else, and
// EFI_NOT_FOUND when its information cannot be had, whatever the reason.
EFI_STATUS CheckIsDirectory(EFI_FILE_PROTOCOL *Handle) {
  PoolPointer<EFI_FILE_INFO> Info(GetFileInfo<EFI_FILE_INFO>(Handle, FirstInfoSize));
  if (!Info) return EFI_NOT_FOUND;
  return (Info->Attribute & EFI_FILE_DIRECTORY) != 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

// A record is only trusted up to the bytes Read returned: its name ends at
// its zero unit or at the end of those bytes, whichever comes first. The
// name is terminated in the read buffer so that the text routines can take
// it; a name that fills the whole buffer loses its last unit to the zero.
// Returns the name's length in units.
UINTN TerminateName(EFI_FILE_INFO *Record, UINTN ReadSize) {
  UINTN NameBytes = ReadSize - SIZE_OF_EFI_FILE_INFO;
  UINTN Room = (ReadBufferSize - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16);
  UINTN Units = NameBytes / sizeof(CHAR16);
  for (UINTN I = 0; I < Units; ++I) {
    if (Record->FileName[I] == 0) return I;
  }
  if (Units >= Room) Units = Room - 1;
  Record->FileName[Units] = 0;
  return Units;
}

bool PassesFilters(const EFI_FILE_INFO *Record, UINTN NameUnits, bool Directory) {
  const FILE_BROWSE_PROTOCOL &Options = DriverInstance->Protocol;
  if (Directory) {
    return (Options.Options & BROWSE_OPTION_DIRECTORY_NAME) == 0 ||
           !DirectoryNameIsExcluded(Record->FileName, NameUnits, Options.DirectoryNameFilter);
  }
  return (Options.Options & BROWSE_OPTION_FILE_SUFFIX) == 0 ||
         FileNamePassesSuffix(Record->FileName, NameUnits, Options.FileSuffixFilter);
}

// The per-entry work below runs for every entry listed, so it calls
// nothing in other files but the builders of an entry's device path and
// ring place (support/memory.h says why).

// A new entry as NewBrowseEntry makes it: zero-filled, signed, linked to
// itself. NULL when the pool runs out.
BROWSE_ENTRY *NewEntry() {
  auto *Entry = static_cast<BROWSE_ENTRY *>(PoolAllocate(sizeof(BROWSE_ENTRY)));
  if (Entry == nullptr) return nullptr;
  *Entry = BROWSE_ENTRY{};
  Entry->Signature = BROWSE_ENTRY_SIGNATURE;
  Entry->Link.Forward = &Entry->Link;
  Entry->Link.Back = &Entry->Link;
  return Entry;
}

// A pool copy of a name of Units units and its terminator, or NULL.
CHAR16 *DuplicateName(const CHAR16 *Name, UINTN Units) {
  const UINTN Bytes = (Units + 1) * sizeof(CHAR16);
  auto *Copy = static_cast<CHAR16 *>(PoolAllocate(Bytes));
  if (Copy != nullptr) CopyBytesInline(Copy, Name, Bytes);
  return Copy;
}

// What every entry of one listing shares.
struct LISTING {
  EFI_FILE_PROTOCOL *Directory;
  const ChildPathComposer &Paths;
};

// Builds and appends one entry for a record whose name has NameUnits units.
// FALSE only when the entry or its Path cannot be allocated; a missing
// FileName or DevicePath leaves that field NULL.
bool AppendEntry(PendingEntryList &List, const LISTING &Listing, const EFI_FILE_INFO *Record, UINTN NameUnits) {
  BROWSE_ENTRY *Entry = NewEntry();
  if (Entry == nullptr) return false;
  BROWSE_FILE_CONTEXT &Context = Entry->Context;
  UINTN PathUnits = 0;
  Context.Path = Listing.Paths.Compose(Record->FileName, NameUnits, &PathUnits);
  if (Context.Path == nullptr) {
    ReleaseBrowseEntry(Entry);
    return false;
  }
  Context.FileName = DuplicateName(Record->FileName, NameUnits);
  Context.DevicePath = BuildFileDevicePathOfLength(nullptr, Context.Path, PathUnits);
  Context.FileHandle = Listing.Directory;
  Context.IsDirectory = (Record->Attribute & EFI_FILE_DIRECTORY) != 0 ? 1 : 0;
  List.Append(Entry);
  return true;
}

// One pass from position 0: directories in the first pass, files in the
// second. An empty Read ends the pass, and so does a failed one once the
// pass has read a record, unreported: what was read is listed. A pass whose
// very first Read fails has read nothing of a directory that could not be
// read at all (a stick pulled but not yet retired by its bus driver, whose
// every Read waits out the USB time-out): that status is returned, so that
// neither a second pass waits it out again nor the caller is told of an
// empty directory. Returns EFI_OUT_OF_RESOURCES when the pool ran out.
EFI_STATUS ReadPass(PendingEntryList &List, const LISTING &Listing, EFI_FILE_INFO *Record, bool Directories) {
  EFI_FILE_PROTOCOL *Directory = Listing.Directory;
  Directory->SetPosition(Directory, 0);
  for (bool FirstRead = true;; FirstRead = false) {
    UINTN Size = ReadBufferSize;
    EFI_STATUS Status = Directory->Read(Directory, &Size, Record);
    if (EFI_ERROR(Status)) return FirstRead ? Status : EFI_SUCCESS;
    if (Size == 0) return EFI_SUCCESS;
    // A record that does not reach its own name holds no usable Attribute.
    if (Size < SIZE_OF_EFI_FILE_INFO) continue;
    if (Size > ReadBufferSize) Size = ReadBufferSize;

    bool IsDirectoryRecord = (Record->Attribute & EFI_FILE_DIRECTORY) != 0;
    if (IsDirectoryRecord != Directories) continue;
    if ((Record->Attribute & (EFI_FILE_HIDDEN | EFI_FILE_SYSTEM)) != 0) continue;
    UINTN NameUnits = TerminateName(Record, Size);
    if (!PassesFilters(Record, NameUnits, Directories)) continue;
    if (!AppendEntry(List, Listing, Record, NameUnits)) return EFI_OUT_OF_RESOURCES;
  }
}

// The record a context of an entry (IsRoot 0) sits in: the entry itself,
// or a front end's copy of one. Only its Signature and Link are read.
const BROWSE_ENTRY *EntryAround(const BROWSE_FILE_CONTEXT *Context) {
  return reinterpret_cast<const BROWSE_ENTRY *>(reinterpret_cast<const UINT8 *>(Context) - offsetof(BROWSE_ENTRY, Context));
}

// A copy of an entry, taken before another entry of its list was listed,
// still holds the handle that listing closed: the walk below cleared it
// from the ring's entries, not from the copy. The ring's own record at the
// copy's place, the one its Forward link's Back leads to, no longer holds
// that handle, so the copy is turned away as the listed sibling is. For an
// entry of the ring that record is the entry itself. A context outside a
// signed record, or a ring without such a record, is not judged here.
bool IsStaleCopy(const BROWSE_FILE_CONTEXT *Context) {
  const BROWSE_ENTRY *Entry = EntryAround(Context);
  if (Entry->Signature != BROWSE_ENTRY_SIGNATURE) return false;
  const BROWSE_LIST_LINK *Forward = Entry->Link.Forward;
  if (Forward == nullptr || Forward->Back == nullptr) return false;
  const BROWSE_ENTRY *Own = EntryFromLink(Forward->Back);
  if (Own->Signature != BROWSE_ENTRY_SIGNATURE) return false;
  return Own->Context.FileHandle != Context->FileHandle;
}

// No real list comes near this many entries: a FAT directory holds at most
// 65,536, and this many would take 1.5 GiB of entry records alone. A walk
// that gets this far goes round a ring the front end broke.
constexpr UINTN RingWalkLimit = UINTN{1} << 24;

// Once the handle a directory list shared is closed, no entry of that list
// may lead to it again: a front end that lists a sibling, or the same entry
// twice, would make the file system work on a freed handle. The context
// sits inside a BROWSE_ENTRY (the list's own or a front end's copy of one)
// whose Forward link leads round the list's ring. The walk starts there
// and ends where it started, so a copy, or an entry taken off the ring but
// kept, reaches every entry of the ring like the entry itself; it also
// ends at a NULL link, at a record without the signature, or after
// RingWalkLimit entries, so no ring a front end has broken can hold it. A
// context that is not inside an entry only loses its own handle.
void ForgetClosedHandle(BROWSE_FILE_CONTEXT *Context, EFI_FILE_PROTOCOL *Closed) {
  Context->FileHandle = nullptr;
  const BROWSE_ENTRY *Entry = EntryAround(Context);
  if (Entry->Signature != BROWSE_ENTRY_SIGNATURE) return;
  BROWSE_LIST_LINK *const Start = Entry->Link.Forward;
  BROWSE_LIST_LINK *Link = Start;
  for (UINTN Walked = 0; Link != nullptr && Walked < RingWalkLimit; ++Walked) {
    BROWSE_ENTRY *Other = EntryFromLink(Link);
    if (Other->Signature != BROWSE_ENTRY_SIGNATURE) return;
    if (Other->Context.FileHandle == Closed) Other->Context.FileHandle = nullptr;
    Link = Link->Forward;
    if (Link == Start) return;
  }
}

}  // namespace

EFI_STATUS EFIAPI GetDirectoryList(FILE_BROWSE_PROTOCOL *This, BROWSE_FILE_CONTEXT *Context, BROWSE_ENTRY **List, UINTN *Count) {
  (void)This;
  // Nothing can be opened without a handle and a path, and nothing handed
  // back without both out-parameters: turn such calls away before touching
  // any handle.
  if (Context == nullptr || List == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  if (Context->FileHandle == nullptr || Context->Path == nullptr) return EFI_INVALID_PARAMETER;
  if (Context->IsRoot == 0 && IsStaleCopy(Context)) return EFI_INVALID_PARAMETER;
  // The directory handles are the volume's, and its device may leave
  // while they are read (task_priority.h); a caller above TPL_CALLBACK
  // cannot use a file system at all, so nothing is touched for it.
  CallbackTplScope Priority;
  if (!Priority.Entered()) return EFI_UNSUPPORTED;

  EFI_FILE_PROTOCOL *Given = Context->FileHandle;
  EFI_FILE_PROTOCOL *Opened = nullptr;
  EFI_STATUS Status = Given->Open(Given, &Opened, Context->Path, EFI_FILE_MODE_READ, 0);
  // The given entry's list shared this handle; listing one of its entries
  // ends that list's use of it, whatever the Open gave. A volume's root
  // stays open for every later listing.
  if (Context->IsRoot == 0) {
    Given->Close(Given);
    ForgetClosedHandle(Context, Given);
  }
  if (EFI_ERROR(Status)) return Status;
  // Success without a handle is no directory to read.
  if (Opened == nullptr) return EFI_NOT_FOUND;

  // Closed when the call returns, unless an entry list takes it.
  OpenFile Directory(Opened);
  Status = CheckIsDirectory(Directory.Get());
  if (EFI_ERROR(Status)) return Status;

  PoolPointer<EFI_FILE_INFO> Record(static_cast<EFI_FILE_INFO *>(PoolAllocateZeroed(ReadBufferSize)));
  if (!Record) return EFI_OUT_OF_RESOURCES;

  const ChildPathComposer Paths(Context->Path);
  const LISTING Listing = {Directory.Get(), Paths};
  // A failed pass releases the entries made so far with Entries, and closes
  // the new handle with Directory.
  PendingEntryList Entries;
  Status = ReadPass(Entries, Listing, Record.Get(), true);
  if (EFI_ERROR(Status)) return Status;
  Status = ReadPass(Entries, Listing, Record.Get(), false);
  if (EFI_ERROR(Status)) return Status;

  // An empty list holds no handle, so the directory closes with Directory.
  if (Entries.Count() != 0) Directory.Release();
  *Count = Entries.Count();
  *List = Entries.Release();
  return EFI_SUCCESS;
}
