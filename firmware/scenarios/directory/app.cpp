// GetDirectoryList on the FAT driver of real firmware, over the volume that
// disks.sh filled with mtools (label DIRTEST).
//
// Every listing is compared with the tree the script made: the set of
// entries, directories before files, no hidden or system entry, Path,
// FileName, IsDirectory and the file device path of each entry, and one
// shared directory handle per list. The walk goes three levels down and back
// up through "..". At the end the 2,000-file directory is listed once more
// under the timestamp counter, next to the floor its firmware calls set.
#include "scenario.h"
#include "file_browse_protocol.h"
// After the UEFI environment, whose base types the public header takes.
#include "listing.h"
#include "include/file_browse.h"
#include "support/owners.h"
// The tree disks.sh made, from tree.txt.
#include "directory_tree.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/simple_file_system.h"

#include "listing_timing.h"

namespace {

constinit FILE_BROWSE_PROTOCOL *Browse = nullptr;

constexpr UINTN MaxPath = 600;
// The files of the run in \big, as the tree gives them.
constexpr UINTN RunCountIn(const CHAR16 *Directory) {
  for (const DIRECTORY_TREE_ENTRY &Entry : DirectoryTree) {
    if (Entry.Suffix == nullptr) continue;
    UINTN I = 0;
    while (Directory[I] != 0 && Directory[I] == Entry.Path[I]) ++I;
    if (Directory[I] == 0 && Entry.Path[I] == u'\\') return Entry.Count;
  }
  return 0;
}
constexpr UINTN BigCount = RunCountIn(u"\\big");
static_assert(BigCount > 0, "tree.txt has a run of files in \\big");

// A listing and its answer. The list goes back to FreeEntryList when the
// LIST goes out of scope, and under EntryHandles::Close its shared handle is
// closed unless an entry of it was listed (which closed it).
struct LIST {
  explicit LIST(EntryHandles Handles = EntryHandles::Close) : Entries(Browse, Handles) {}
  EFI_STATUS Status = EFI_NOT_STARTED;
  EntryList Entries;
  UINTN Count = 0;
};

struct EXPECTED {
  const CHAR16 *Name;
  bool Directory;
};

// What a listing of one directory of the tree must hold: "." and ".." below
// the root, then every child that is neither hidden nor system, less what
// the option filters leave out. Runs of files are not counted (only \big
// has one, and it is checked on its own).
struct TREE_LISTING {
  EXPECTED Items[16];
  UINTN Count = 0;
};

CHAR16 Folded(CHAR16 Unit) { return Unit >= u'a' && Unit <= u'z' ? static_cast<CHAR16>(Unit - 0x20) : Unit; }

bool SameFolded(const CHAR16 *A, UINTN Units, const CHAR16 *B) {
  for (UINTN I = 0; I < Units; ++I) {
    if (Folded(A[I]) != Folded(B[I])) return false;
  }
  return true;
}

// The filters of the option area, as a front end expects them to work.
bool PassesFilters(const CHAR16 *Name, bool Directory, UINT32 Bits, const CHAR16 *Suffix, const CHAR16 *DirectoryName) {
  const UINTN Units = TextLength(Name);
  if (!Directory && (Bits & BROWSE_OPTION_FILE_SUFFIX) != 0) {
    const UINTN SuffixUnits = TextLength(Suffix);
    if (Units == 0 || SuffixUnits >= Units) return false;
    return SameFolded(Name + Units - SuffixUnits, SuffixUnits, Suffix);
  }
  if (Directory && (Bits & BROWSE_OPTION_DIRECTORY_NAME) != 0) {
    return !(TextLength(DirectoryName) == Units && SameFolded(Name, Units, DirectoryName));
  }
  return true;
}

TREE_LISTING TreeListing(const CHAR16 *Directory, UINT32 Bits = 0, const CHAR16 *Suffix = nullptr, const CHAR16 *DirectoryName = nullptr) {
  TREE_LISTING Listing;
  const bool IsRoot = SameText(Directory, u"\\");
  auto Add = [&](const CHAR16 *Name, bool IsDirectory) {
    if (Listing.Count < 16 && PassesFilters(Name, IsDirectory, Bits, Suffix, DirectoryName)) Listing.Items[Listing.Count++] = {Name, IsDirectory};
  };
  if (!IsRoot) {
    Add(u".", true);
    Add(u"..", true);
  }
  const UINTN Prefix = IsRoot ? 0 : TextLength(Directory);
  for (const DIRECTORY_TREE_ENTRY &Entry : DirectoryTree) {
    if (Entry.Suffix != nullptr || Entry.Hidden || Entry.System) continue;
    // A child: Directory, then one "\" and a name without another one.
    if (!BytesEqual(Entry.Path, Directory, Prefix * sizeof(CHAR16)) || Entry.Path[Prefix] != u'\\') continue;
    const CHAR16 *Name = Entry.Path + Prefix + 1;
    bool Nested = false;
    for (const CHAR16 *Unit = Name; *Unit != 0; ++Unit) Nested = Nested || *Unit == u'\\';
    if (!Nested) Add(Name, Entry.Directory);
  }
  return Listing;
}

// Prefix "\" Name, or "\" Name for the root.
void ChildPath(CHAR16 *Out, const CHAR16 *Prefix, const CHAR16 *Name) {
  UINTN N = 0;
  for (UINTN I = 0; Prefix[I] != 0 && N < MaxPath - 2; ++I) Out[N++] = Prefix[I];
  if (!(N == 1 && Out[0] == u'\\')) Out[N++] = u'\\';
  for (UINTN I = 0; Name[I] != 0 && N < MaxPath - 1; ++I) Out[N++] = Name[I];
  Out[N] = 0;
}

LIST ListOf(BROWSE_FILE_CONTEXT *Context, EntryHandles Handles = EntryHandles::Close) {
  LIST List(Handles);
  List.Status = Browse->GetDirectoryList(Browse, Context, List.Entries.Receive(), &List.Count);
  return List;
}

BROWSE_FILE_CONTEXT *Find(const LIST &List, const CHAR16 *Name) {
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    if (SameText(E->Context.FileName, Name)) return &E->Context;
  }
  LogLine("    no entry ", Name);
  return nullptr;
}

// The device path an entry of Path must carry: one File Path node holding
// Path, then the end node.
bool DevicePathHolds(const EFI_DEVICE_PATH_PROTOCOL *Path, const CHAR16 *Text) {
  if (Path == nullptr) return false;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
  UINTN Units = TextLength(Text);
  UINTN Length = 2 * Units + 6;
  if (Bytes[0] != MEDIA_DEVICE_PATH || Bytes[1] != MEDIA_FILEPATH_DP) return false;
  if (static_cast<UINTN>(Bytes[2] | (Bytes[3] << 8)) != Length) return false;
  if (!BytesEqual(Bytes + 4, Text, 2 * Units + 2)) return false;
  const UINT8 End[4] = {0x7F, 0xFF, 0x04, 0x00};
  return BytesEqual(Bytes + Length, End, 4);
}

// The rules every entry of a list keeps, whatever the directory: a signed
// entry on the one shared handle, not a volume, Path made from Prefix and
// FileName, a device path of that Path, no volume fields.
bool EntriesWellFormed(const LIST &List, const CHAR16 *Prefix, EFI_FILE_PROTOCOL *Given) {
  UINTN Walked = 0;
  bool Ok = true;
  CHAR16 Expected[MaxPath];
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr && Walked <= List.Count; E = List.Entries.Next(E), ++Walked) {
    BROWSE_FILE_CONTEXT &C = E->Context;
    bool Good = E->Signature == BROWSE_ENTRY_SIGNATURE && C.FileHandle == List.Entries.FirstHandle() &&
                C.FileHandle != Given && C.IsRoot == 0 && C.FileName != nullptr && C.DeviceName == nullptr &&
                C.ProductName == nullptr && C.VolumeLabel == nullptr && C.DeviceKind == 0;
    if (Good) {
      ChildPath(Expected, Prefix, C.FileName);
      Good = SameText(C.Path, Expected) && DevicePathHolds(C.DevicePath, Expected);
      if (!Good) LogLine("    entry ", C.FileName, ": Path ", C.Path != nullptr ? C.Path : u"(null)", ", expected ", Expected);
    }
    Ok = Ok && Good;
  }
  if (Walked != List.Count) {
    LogLine("    ring holds ", Dec{Walked}, " entries, Count ", Dec{List.Count});
    Ok = false;
  }
  return Ok;
}

// The entries are exactly Expected (in any order within directories and
// within files), directories first.
bool EntriesAre(const LIST &List, const EXPECTED *Expected, UINTN Count) {
  bool Ok = List.Count == Count;
  if (!Ok) LogLine("    ", Dec{List.Count}, " entries, expected ", Dec{Count});
  bool SeenFile = false;
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    BROWSE_FILE_CONTEXT &C = E->Context;
    if (C.IsDirectory == 0) SeenFile = true;
    if (C.IsDirectory != 0 && SeenFile) {
      LogLine("    directory ", C.FileName, " after a file");
      Ok = false;
    }
    UINTN Matches = 0;
    for (UINTN I = 0; I < Count; ++I) {
      if (SameText(C.FileName, Expected[I].Name) && (C.IsDirectory != 0) == Expected[I].Directory) ++Matches;
    }
    if (Matches != 1) {
      LogLine("    unexpected entry ", C.FileName != nullptr ? C.FileName : u"(null)", " IsDirectory ", Dec{C.IsDirectory});
      Ok = false;
    }
  }
  return Ok;
}

// The new list's handle is an open directory of the firmware's file system.
bool HandleIsOpenDirectory(EFI_FILE_PROTOCOL *Handle) {
  if (Handle == nullptr) return false;
  alignas(8) UINT8 Buffer[1024];
  UINTN Size = sizeof(Buffer);
  EFI_STATUS Status = Handle->GetInfo(Handle, const_cast<EFI_GUID *>(&EFI_FILE_INFO::Guid), &Size, Buffer);
  return !EFI_ERROR(Status) && (reinterpret_cast<EFI_FILE_INFO *>(Buffer)->Attribute & EFI_FILE_DIRECTORY) != 0;
}

// Lists Context and checks it against Expected. Prefix is the directory's
// path as the entries' paths begin with it.
LIST CheckedListing(const CHAR16 *What, BROWSE_FILE_CONTEXT *Context, const CHAR16 *Prefix, const EXPECTED *Expected,
                    UINTN Count) {
  CheckScope Scope(What);
  EFI_FILE_PROTOCOL *Given = Context->FileHandle;
  LIST List = ListOf(Context);
  CheckStatus(List.Status, EFI_SUCCESS, u"GetDirectoryList succeeds");
  if (EFI_ERROR(List.Status)) return List;
  Check(EntriesAre(List, Expected, Count), u"entries are the directory's visible ones, directories first");
  Check(EntriesWellFormed(List, Prefix, Given), u"Path, FileName, device path and shared handle of every entry");
  Check(List.Entries.Get() == nullptr || HandleIsOpenDirectory(List.Entries.FirstHandle()), u"the shared handle is an open directory");
  return List;
}

LIST CheckedListing(const CHAR16 *What, BROWSE_FILE_CONTEXT *Context, const CHAR16 *Prefix, const TREE_LISTING &Expected) {
  return CheckedListing(What, Context, Prefix, Expected.Items, Expected.Count);
}

void SetOptions(UINT32 Bits, const CHAR16 *Suffix, const CHAR16 *DirectoryName) {
  Browse->SetBrowseOptions(Browse, BROWSE_OPTION_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (Bits != 0) {
    Browse->SetBrowseOptions(Browse, Bits, nullptr, const_cast<CHAR16 *>(Suffix), nullptr, nullptr, nullptr,
                             const_cast<CHAR16 *>(DirectoryName));
  }
}

// The DIRTEST volume's root, opened; the caller closes it. NULL when no
// volume carries that label.
void WalkDownAndUp(BROWSE_FILE_CONTEXT *Volume) {
  CheckScope Scope(u"walk");
  LIST Root = CheckedListing(u"\\", Volume, u"\\", TreeListing(u"\\"));
  BROWSE_FILE_CONTEXT *Nest = Find(Root, u"nest");
  if (Nest == nullptr) return;
  LIST NestList = CheckedListing(u"\\nest", Nest, u"\\nest", TreeListing(u"\\nest"));
  BROWSE_FILE_CONTEXT *L1 = Find(NestList, u"l1");
  if (L1 == nullptr) return;
  LIST L1List = CheckedListing(u"\\nest\\l1", L1, u"\\nest\\l1", TreeListing(u"\\nest\\l1"));
  BROWSE_FILE_CONTEXT *L2 = Find(L1List, u"l2");
  if (L2 == nullptr) return;
  LIST L2List = CheckedListing(u"\\nest\\l1\\l2", L2, u"\\nest\\l1\\l2", TreeListing(u"\\nest\\l1\\l2"));
  BROWSE_FILE_CONTEXT *L3 = Find(L2List, u"l3");
  LIST L3List;
  if (L3 != nullptr) L3List = CheckedListing(u"\\nest\\l1\\l2\\l3", L3, u"\\nest\\l1\\l2\\l3", TreeListing(u"\\nest\\l1\\l2\\l3"));

  // Back up: each ".." entry's Path ends in "\.." and is folded only in
  // the paths of the entries listed from it.
  LIST Up2, Up1, UpNest, UpRoot;
  BROWSE_FILE_CONTEXT *Parent = L3List.Entries.Get() != nullptr ? Find(L3List, u"..") : nullptr;
  if (Parent != nullptr) {
    Check(SameText(Parent->Path, u"\\nest\\l1\\l2\\l3\\.."), u"the .. entry of l3 has Path \\nest\\l1\\l2\\l3\\..");
    Up2 = CheckedListing(u"\\nest\\l1\\l2\\l3\\..", Parent, u"\\nest\\l1\\l2", TreeListing(u"\\nest\\l1\\l2"));
  }
  Parent = Up2.Entries.Get() != nullptr ? Find(Up2, u"..") : nullptr;
  if (Parent != nullptr) Up1 = CheckedListing(u"\\nest\\l1\\l2\\..", Parent, u"\\nest\\l1", TreeListing(u"\\nest\\l1"));
  Parent = Up1.Entries.Get() != nullptr ? Find(Up1, u"..") : nullptr;
  if (Parent != nullptr) UpNest = CheckedListing(u"\\nest\\l1\\..", Parent, u"\\nest", TreeListing(u"\\nest"));
  Parent = UpNest.Entries.Get() != nullptr ? Find(UpNest, u"..") : nullptr;
  if (Parent != nullptr) UpRoot = CheckedListing(u"\\nest\\..", Parent, u"\\", TreeListing(u"\\"));
  Check(UpRoot.Entries.Get() != nullptr, u"walked back up to the root through ..");
  // The newest list's handle is the caller's: UpRoot closes it as it goes.
}

// \big: 2,000 files and the two dot entries, each name exactly once.
void CheckBig(BROWSE_FILE_CONTEXT *Volume) {
  CheckScope Scope(u"\\big");
  LIST Root = ListOf(Volume);
  BROWSE_FILE_CONTEXT *Big = Root.Entries.Get() != nullptr ? Find(Root, u"big") : nullptr;
  if (!Check(Big != nullptr, u"root lists big")) return;
  LIST List = ListOf(Big);
  CheckStatus(List.Status, EFI_SUCCESS, u"GetDirectoryList succeeds");
  CheckEqual(List.Count, BigCount + 2, u"2,002 entries");
  static constinit bool Seen[BigCount] = {};
  UINTN Files = 0, Duplicates = 0, Strangers = 0, Position = 0;
  bool DotsFirst = true;
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E), ++Position) {
    const CHAR16 *Name = E->Context.FileName;
    if (Position < 2) {
      DotsFirst = DotsFirst && E->Context.IsDirectory == 1 && SameText(Name, Position == 0 ? u"." : u"..");
      continue;
    }
    // f0000.dat .. f1999.dat
    UINTN Index = 0;
    bool Shaped = Name != nullptr && TextLength(Name) == 9 && Name[0] == u'f' && SameText(Name + 5, u".dat");
    for (UINTN I = 1; Shaped && I < 5; ++I) {
      Shaped = Name[I] >= u'0' && Name[I] <= u'9';
      Index = Index * 10 + (Name[I] - u'0');
    }
    if (!Shaped || Index >= BigCount || E->Context.IsDirectory != 0) {
      ++Strangers;
      continue;
    }
    if (Seen[Index]) ++Duplicates;
    Seen[Index] = true;
    ++Files;
  }
  Check(DotsFirst, u". and .. come first");
  CheckEqual(Files, BigCount, u"every file f0000.dat .. f1999.dat listed");
  CheckEqual(Duplicates + Strangers, 0, u"no name twice, nothing else");
  Check(EntriesWellFormed(List, u"\\big", Root.Entries.FirstHandle()), u"Path, FileName, device path and shared handle of every entry");
}

// A directory's names as the firmware's own file system reads them, in
// the order Read gives them.
struct FIRMWARE_NAMES {
  CHAR16 Names[16][256];
  bool Directory[16];
  UINTN Count = 0;
  bool Ok = false;
};

void ReadFirmwareNames(EFI_FILE_PROTOCOL *Root, const CHAR16 *Path, FIRMWARE_NAMES *Out) {
  OpenFile Directory;
  if (EFI_ERROR(Root->Open(Root, Directory.Receive(), const_cast<CHAR16 *>(Path), EFI_FILE_MODE_READ, 0))) return;
  alignas(8) UINT8 Buffer[SIZE_OF_EFI_FILE_INFO + 2 * 256];
  for (;;) {
    UINTN Size = sizeof(Buffer);
    if (EFI_ERROR(Directory->Read(Directory.Get(), &Size, Buffer))) return;
    if (Size == 0) break;
    if (Out->Count == 16) return;
    const auto *Info = reinterpret_cast<const EFI_FILE_INFO *>(Buffer);
    UINTN I = 0;
    for (; I < 255 && Info->FileName[I] != 0; ++I) Out->Names[Out->Count][I] = Info->FileName[I];
    Out->Names[Out->Count][I] = 0;
    Out->Directory[Out->Count] = (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
    ++Out->Count;
  }
  Out->Ok = true;
}

bool IsAscii(const CHAR16 *Name) {
  for (; *Name != 0; ++Name) {
    if (*Name > 0x7E) return false;
  }
  return true;
}

// U-Boot's FAT driver hands on no unit outside ASCII: its own Read gives
// the long names of \long with those characters changed (a run shows
// "caf??.txt" for "caf\u00E9-\u65E5\u672C.txt" and "?mega" for
// "\u03A9mega"). Shown to be the firmware's here: its own names, read by this
// application, keep every ASCII-only name of the tree and differ from the
// tree's exactly for the others. The driver must then give the firmware's
// names, which TreeListing's expectation is made from.
TREE_LISTING FirmwareListing(const TREE_LISTING &Tree, const FIRMWARE_NAMES &Firmware) {
  CheckScope Scope(u"U-Boot's own names");
  TREE_LISTING Listing;
  if (!Check(Firmware.Ok && Firmware.Count == Tree.Count, u"the firmware reads as many entries as the tree holds")) return Tree;
  UINTN Changed = 0;
  bool AsciiKept = true;
  for (UINTN I = 0; I < Tree.Count; ++I) {
    bool Found = false;
    for (UINTN J = 0; J < Firmware.Count; ++J) Found = Found || SameText(Tree.Items[I].Name, Firmware.Names[J]);
    if (!Found && IsAscii(Tree.Items[I].Name)) AsciiKept = false;
    if (!Found) ++Changed;
  }
  UINTN NonAscii = 0;
  for (UINTN I = 0; I < Tree.Count; ++I) NonAscii += IsAscii(Tree.Items[I].Name) ? 0 : 1;
  Check(AsciiKept, u"every ASCII-only name comes back as the tree has it");
  CheckEqual(Changed, NonAscii, u"exactly the names with units outside ASCII come back changed");
  for (UINTN J = 0; J < Firmware.Count; ++J) Listing.Items[Listing.Count++] = {Firmware.Names[J], Firmware.Directory[J]};
  return Listing;
}

void CheckLongNames(BROWSE_FILE_CONTEXT *Volume) {
  CheckScope Scope(u"\\long");
  LIST Root = ListOf(Volume);
  BROWSE_FILE_CONTEXT *Dir = Root.Entries.Get() != nullptr ? Find(Root, u"long") : nullptr;
  if (Dir == nullptr) return;
  const TREE_LISTING Tree = TreeListing(u"\\long");
  if (!FirmwareIsUBoot()) {
    CheckedListing(u"255 units and non-ASCII names", Dir, u"\\long", Tree);
    return;
  }
  static FIRMWARE_NAMES Firmware;
  Firmware = FIRMWARE_NAMES{};
  ReadFirmwareNames(Volume->FileHandle, u"\\long", &Firmware);
  CheckedListing(u"255 units, non-ASCII names as U-Boot gives them", Dir, u"\\long", FirmwareListing(Tree, Firmware));
}

// The filters on \filters\a, \filters\b and \filters\c, each set of options
// on a fresh walk from the volume.
void CheckFilters(BROWSE_FILE_CONTEXT *Volume) {
  struct CASE {
    const CHAR16 *What;
    UINT32 Bits;
    const CHAR16 *Suffix;
    const CHAR16 *DirectoryName;
  };
  static constexpr CASE Cases[] = {
      {u"no filter", 0, u"", u""},
      {u"suffix .efi", BROWSE_OPTION_FILE_SUFFIX, u".efi", u""},
      {u"suffix EFI", BROWSE_OPTION_FILE_SUFFIX, u"EFI", u""},
      {u"directory name EFI", BROWSE_OPTION_DIRECTORY_NAME, u"", u"EFI"},
  };
  for (const CASE &Case : Cases) {
    CheckScope Scope(Case.What);
    SetOptions(Case.Bits, Case.Suffix, Case.DirectoryName);
    // Each subdirectory on a fresh walk from the volume: listing an entry
    // gives up the handle of the list it came from, so no list serves twice.
    const CHAR16 *Names[] = {u"a", u"b", u"c"};
    const CHAR16 *Prefixes[] = {u"\\filters\\a", u"\\filters\\b", u"\\filters\\c"};
    for (UINTN I = 0; I < 3; ++I) {
      LIST Root = ListOf(Volume);
      BROWSE_FILE_CONTEXT *Filters = Root.Entries.Get() != nullptr ? Find(Root, u"filters") : nullptr;
      LIST FiltersList;
      if (Filters != nullptr) FiltersList = ListOf(Filters);
      BROWSE_FILE_CONTEXT *Sub = FiltersList.Entries.Get() != nullptr ? Find(FiltersList, Names[I]) : nullptr;
      if (Check(Sub != nullptr, u"\\filters lists the subdirectory")) {
        CheckedListing(Prefixes[I], Sub, Prefixes[I], TreeListing(Prefixes[I], Case.Bits, Case.Suffix, Case.DirectoryName));
      }
    }
  }
  SetOptions(0, nullptr, nullptr);
}

void CheckRefusals(BROWSE_FILE_CONTEXT *Volume) {
  CheckScope Scope(u"refusals");
  LIST Root = ListOf(Volume);
  BROWSE_FILE_CONTEXT *File = Root.Entries.Get() != nullptr ? Find(Root, u"plain.txt") : nullptr;
  if (File != nullptr) {
    BROWSE_ENTRY *Out = nullptr;
    UINTN Count = 12345;
    CheckStatus(Browse->GetDirectoryList(Browse, File, &Out, &Count), EFI_INVALID_PARAMETER, u"listing a file");
    Check(Out == nullptr && Count == 12345, u"List and Count untouched");
  }
  BROWSE_ENTRY *Out = nullptr;
  UINTN Count = 0;
  CheckStatus(Browse->GetDirectoryList(Browse, nullptr, &Out, &Count), EFI_INVALID_PARAMETER, u"NULL Context");
  CheckStatus(Browse->GetDirectoryList(Browse, Volume, nullptr, &Count), EFI_INVALID_PARAMETER, u"NULL List");
  CheckStatus(Browse->GetDirectoryList(Browse, Volume, &Out, nullptr), EFI_INVALID_PARAMETER, u"NULL Count");
  BROWSE_FILE_CONTEXT NoHandle = *Volume;
  NoHandle.FileHandle = nullptr;
  CheckStatus(Browse->GetDirectoryList(Browse, &NoHandle, &Out, &Count), EFI_INVALID_PARAMETER, u"NULL FileHandle");
  BROWSE_FILE_CONTEXT Missing = *Volume;
  Missing.Path = const_cast<CHAR16 *>(u"\\no-such-directory");
  LIST None = ListOf(&Missing);
  CheckStatus(None.Status, EFI_NOT_FOUND, u"a path that does not exist gives the Open status");
}

// A front end's slips: listing a sibling after an entry, the same entry
// twice, an entry after a refused file. The list's shared handle is closed by
// the first of them; the FAT driver frees it, so any later call on it would
// work on freed memory. Every entry of the list must have lost the handle,
// and each slip must be turned away before a file-system call is made.
bool ListForgotItsHandle(const LIST &List) {
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    if (E->Context.FileHandle != nullptr) return false;
  }
  return true;
}

// The new list goes back, and its own shared handle is closed, at the end of
// the statement.
EFI_STATUS StatusOfListing(BROWSE_FILE_CONTEXT *Context) { return ListOf(Context).Status; }

BROWSE_ENTRY *EntryOf(BROWSE_FILE_CONTEXT *Context) {
  return reinterpret_cast<BROWSE_ENTRY *>(reinterpret_cast<UINT8 *>(Context) - offsetof(BROWSE_ENTRY, Context));
}

// Records a front end keeps of its own: a copy of the chosen entry, and an
// entry it took off the ring but kept, whose links still lead into the
// ring. Either lists its directory like the entry itself and takes the
// closed handle from the whole list, and the call comes back.
void CheckEntriesOffTheRing(BROWSE_FILE_CONTEXT *Volume) {
  const UINTN NestCount = TreeListing(u"\\nest").Count;
  {
    LIST Root = ListOf(Volume, EntryHandles::Keep);  // the driver closes its handle below
    BROWSE_FILE_CONTEXT *Nest = Root.Entries.Get() != nullptr ? Find(Root, u"nest") : nullptr;
    BROWSE_FILE_CONTEXT *Big = Root.Entries.Get() != nullptr ? Find(Root, u"big") : nullptr;
    if (Nest != nullptr && Big != nullptr) {
      BROWSE_ENTRY Chosen = *EntryOf(Nest);
      LIST Sub = ListOf(&Chosen.Context);
      CheckStatus(Sub.Status, EFI_SUCCESS, u"a copy of an entry lists");
      CheckEqual(Sub.Count, NestCount, u"the copied entry's directory");
      Check(ListForgotItsHandle(Root), u"every entry of the copied entry's list lost the closed handle");
      CheckStatus(StatusOfListing(Big), EFI_INVALID_PARAMETER, u"a sibling of the copied entry afterwards");
    }
  }
  {
    LIST Root = ListOf(Volume, EntryHandles::Keep);  // the driver closes its handle below
    // Not the first entry: the list goes back through that one.
    BROWSE_FILE_CONTEXT *Big = Root.Entries.Get() != nullptr ? Find(Root, u"big") : nullptr;
    if (Big != nullptr) {
      BROWSE_LIST_LINK &Taken = EntryOf(Big)->Link;
      Taken.Back->Forward = Taken.Forward;
      Taken.Forward->Back = Taken.Back;
      LIST Sub = ListOf(Big);
      CheckStatus(Sub.Status, EFI_SUCCESS, u"an entry taken off its list lists");
      CheckEqual(Sub.Count, BigCount + 2, u"the taken entry's directory");
      Check(Big->FileHandle == nullptr && ListForgotItsHandle(Root), u"it and the list it left lost the closed handle");
      Taken.Back->Forward = &Taken;
      Taken.Forward->Back = &Taken;
    }
  }
}

// The root lists here keep their handles: whether the driver let go of the
// shared handle is what is checked, and a list that still held the closed
// handle must not have it closed a second time on the way out.
void CheckHandleSafety(BROWSE_FILE_CONTEXT *Volume) {
  CheckScope Scope(u"handle safety");
  {
    LIST Root = ListOf(Volume, EntryHandles::Keep);  // the driver closes its handle below
    BROWSE_FILE_CONTEXT *Nest = Root.Entries.Get() != nullptr ? Find(Root, u"nest") : nullptr;
    BROWSE_FILE_CONTEXT *Big = Root.Entries.Get() != nullptr ? Find(Root, u"big") : nullptr;
    if (Nest != nullptr && Big != nullptr) {
      CheckStatus(StatusOfListing(Nest), EFI_SUCCESS, u"an entry of the root list");
      Check(ListForgotItsHandle(Root), u"every entry of that list lost the closed handle");
      CheckStatus(StatusOfListing(Big), EFI_INVALID_PARAMETER, u"a sibling afterwards");
      CheckStatus(StatusOfListing(Nest), EFI_INVALID_PARAMETER, u"the same entry again");
    }
  }
  {
    LIST Root = ListOf(Volume, EntryHandles::Keep);  // the driver closes its handle below
    BROWSE_FILE_CONTEXT *File = Root.Entries.Get() != nullptr ? Find(Root, u"plain.txt") : nullptr;
    BROWSE_FILE_CONTEXT *Nest = Root.Entries.Get() != nullptr ? Find(Root, u"nest") : nullptr;
    if (File != nullptr && Nest != nullptr) {
      CheckStatus(StatusOfListing(File), EFI_INVALID_PARAMETER, u"a file entry");
      CheckStatus(StatusOfListing(Nest), EFI_INVALID_PARAMETER, u"a directory after the refused file");
      Check(ListForgotItsHandle(Root), u"the list lost its handle after the refusal");
    }
  }
  CheckEntriesOffTheRing(Volume);
}

// The volume's root is never closed by the driver: after everything above
// it still answers, and lists as at the start.
void CheckRootStillOpen(BROWSE_FILE_CONTEXT *Volume) {
  Check(HandleIsOpenDirectory(Volume->FileHandle), u"the volume's root handle is still open after all listings");
  CheckedListing(u"\\ again", Volume, u"\\", TreeListing(u"\\"));
}

// \big listed under the time stamp counter next to the floor its firmware
// calls set (listing_timing.h), five rounds.
void TimeBig(BROWSE_FILE_CONTEXT *Volume) {
  CheckScope Scope(u"timing");
  LISTING_TIMES Times = TimeListing(Browse, Volume, u"\\big", BigCount + 2, 5);
  Check(Times.Ok, u"every timed listing and floor run holds every entry");
  LogListingTimes("big", Times);
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  Browse = LocateFileBrowse();
  if (Browse == nullptr) return EFI_NOT_FOUND;

  OpenFile Root(OpenVolumeLabelled(u"DIRTEST"));
  if (!Check(Root.Get() != nullptr, u"the DIRTEST volume is found and its root opened")) return EFI_NOT_FOUND;

  // What a volume list would hand out for it.
  BROWSE_FILE_CONTEXT Volume = VolumeRootContext(Root.Get());

  WalkDownAndUp(&Volume);
  CheckBig(&Volume);
  CheckLongNames(&Volume);
  CheckFilters(&Volume);
  CheckRefusals(&Volume);
  CheckHandleSafety(&Volume);
  CheckRootStillOpen(&Volume);
  TimeBig(&Volume);
  return EFI_SUCCESS;
}
