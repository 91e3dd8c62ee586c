#include "tree_dump.h"

#include "platform/protocols/file.h"
#include "text_line.h"

namespace {

// Room for a path some hundred levels deep; a longer line is cut short.
constexpr UINTN kTreeLineUnits = 4096;

struct TreeWalk {
  FILE_BROWSE_PROTOCOL *Protocol;
  UINTN MaxDepth;
  TreeLinePrinter Print;
  void *PrintContext;
  TextLine<kTreeLineUnits> Line;

  void Emit() {
    Print(PrintContext, Line.Text());
    Line.Clear();
  }
};

bool SameText(const CHAR16 *Text, const char *Ascii) {
  UINTN I = 0;
  for (; Ascii[I] != 0; ++I) {
    if (Text[I] != static_cast<CHAR16>(Ascii[I])) return false;
  }
  return Text[I] == 0;
}

// The entry's own name: FileName, or the last segment of Path when the
// driver could not copy the name. NULL when it has neither.
const CHAR16 *OwnName(const BROWSE_FILE_CONTEXT &Entry) {
  if (Entry.FileName != nullptr) return Entry.FileName;
  if (Entry.Path == nullptr) return nullptr;
  const CHAR16 *Name = Entry.Path;
  for (const CHAR16 *Unit = Entry.Path; *Unit != 0; ++Unit) {
    if (*Unit == u'\\') Name = Unit + 1;
  }
  return Name;
}

bool IsDotEntry(const BROWSE_FILE_CONTEXT &Entry) {
  const CHAR16 *Name = OwnName(Entry);
  return Name != nullptr && (SameText(Name, ".") || SameText(Name, ".."));
}

void AddQuoted(TreeWalk &Walk, const CHAR16 *Text) {
  if (Text == nullptr) {
    Walk.Line.Add("-");
    return;
  }
  Walk.Line.Add("\"");
  Walk.Line.Add(Text);
  Walk.Line.Add("\"");
}

// Lists Path from the volume's root handle, marked as a volume entry: the
// driver never closes a root handle, so no list above this one loses its
// shared handle and the walk can go on with their next entries. The handle
// the new list shares is never given up by listing one of its entries, so
// the walk closes it itself.
void WalkDirectory(TreeWalk &Walk, EFI_FILE_PROTOCOL *Root, const CHAR16 *Path, UINTN Depth) {
  BROWSE_FILE_CONTEXT Directory{};
  Directory.FileHandle = Root;
  Directory.Path = const_cast<CHAR16 *>(Path);
  Directory.IsRoot = 1;
  Directory.IsDirectory = 1;
  BROWSE_ENTRY *List = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = Walk.Protocol->GetDirectoryList(Walk.Protocol, &Directory, &List, &Count);
  if (EFI_ERROR(Status)) {
    Walk.Line.AddSpaces(2 * Depth);
    Walk.Line.Add("! ");
    Walk.Line.Add(Path);
    Walk.Line.Add(" ");
    Walk.Line.AddHex(Status, 16);
    Walk.Emit();
    return;
  }
  if (List == nullptr) return;

  BROWSE_LIST_LINK *Head = &List->Link;
  BROWSE_LIST_LINK *Link = Head;
  for (UINTN Seen = 0; Seen < Count && Link != nullptr; ++Seen) {
    const BROWSE_FILE_CONTEXT &Entry = BROWSE_ENTRY_FROM_LINK(Link)->Context;
    Link = Link->Forward;
    if (IsDotEntry(Entry)) {
      if (Link == Head) break;
      continue;
    }
    Walk.Line.AddSpaces(2 * Depth);
    Walk.Line.Add(Entry.IsDirectory ? "d " : "f ");
    Walk.Line.Add(Entry.Path);
    Walk.Emit();
    if (Entry.IsDirectory && Entry.Path != nullptr && Depth < Walk.MaxDepth) WalkDirectory(Walk, Root, Entry.Path, Depth + 1);
    if (Link == Head) break;
  }

  EFI_FILE_PROTOCOL *Shared = List->Context.FileHandle;
  if (Shared != nullptr) Shared->Close(Shared);
  Walk.Protocol->FreeEntryList(Walk.Protocol, &List);
}

void PrintVolumeTree(TreeWalk &Walk, const BROWSE_FILE_CONTEXT &Volume, UINTN Index) {
  Walk.Line.Add("volume ");
  Walk.Line.AddDecimal(Index);
  Walk.Line.Add(" label ");
  AddQuoted(Walk, static_cast<const CHAR16 *>(Volume.VolumeLabel));
  Walk.Line.Add(" kind ");
  const char *Word = DeviceKindWord(Volume.DeviceKind);
  if (Word != nullptr) {
    Walk.Line.Add(Word);
  } else {
    Walk.Line.Add("kind-");
    Walk.Line.AddDecimal(Volume.DeviceKind);
  }
  Walk.Line.Add(" device ");
  AddQuoted(Walk, Volume.DeviceName);
  Walk.Line.Add(" product ");
  AddQuoted(Walk, Volume.ProductName);
  Walk.Emit();

  if (Volume.FileHandle == nullptr) {
    Walk.Line.Add("  ! no root");
    Walk.Emit();
    return;
  }
  if (Walk.MaxDepth == 0) return;
  WalkDirectory(Walk, Volume.FileHandle, u"\\", 1);
}

}  // namespace

const char *DeviceKindWord(UINT16 Kind) {
  switch (Kind) {
    case DEVICE_KIND_USB:
      return "usb";
    case DEVICE_KIND_SD:
      return "sd";
    case DEVICE_KIND_OPTICAL:
      return "optical";
    case DEVICE_KIND_MASS_STORAGE:
      return "disk";
    case DEVICE_KIND_NONE:
      return "none";
    default:
      return nullptr;
  }
}

void DumpVolumeTree(FILE_BROWSE_PROTOCOL *Protocol, const BROWSE_FILE_CONTEXT *Volume, UINTN Index, UINTN MaxDepth,
                    TreeLinePrinter Print, void *Context) {
  TreeWalk Walk{Protocol, MaxDepth, Print, Context, {}};
  PrintVolumeTree(Walk, *Volume, Index);
}

void DumpVolumeTrees(FILE_BROWSE_PROTOCOL *Protocol, UINTN MaxDepth, void (*Print)(void *Context, const CHAR16 *Line),
                     void *Context) {
  TreeWalk Walk{Protocol, MaxDepth, Print, Context, {}};
  BROWSE_ENTRY *List = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = Protocol->GetVolumeList(Protocol, &List, &Count);
  if (EFI_ERROR(Status)) {
    Walk.Line.Add("volumes 0");
    Walk.Emit();
    Walk.Line.Add("! volume list ");
    Walk.Line.AddHex(Status, 16);
    Walk.Emit();
    Walk.Line.Add("end");
    Walk.Emit();
    return;
  }
  if (List == nullptr) Count = 0;
  Walk.Line.Add("volumes ");
  Walk.Line.AddDecimal(Count);
  Walk.Emit();

  BROWSE_LIST_LINK *Head = List != nullptr ? &List->Link : nullptr;
  BROWSE_LIST_LINK *Link = Head;
  for (UINTN Index = 0; Index < Count && Link != nullptr; ++Index) {
    PrintVolumeTree(Walk, BROWSE_ENTRY_FROM_LINK(Link)->Context, Index);
    Link = Link->Forward;
    if (Link == Head) break;
  }

  // The roots are the caller's to close: the driver never does.
  Link = Head;
  for (UINTN Index = 0; Index < Count && Link != nullptr; ++Index) {
    EFI_FILE_PROTOCOL *Root = BROWSE_ENTRY_FROM_LINK(Link)->Context.FileHandle;
    if (Root != nullptr) Root->Close(Root);
    Link = Link->Forward;
    if (Link == Head) break;
  }
  Protocol->FreeEntryList(Protocol, &List);
  Walk.Line.Add("end");
  Walk.Emit();
}
