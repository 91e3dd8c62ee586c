#include "browser.h"

#include "platform/protocols/file.h"
#include "support/device_kinds.h"
#include "support/text.h"
#include "display_text.h"
#include "entry_order.h"
#include "file_location.h"

namespace {

// The names firmware starts as images: ".efi" at the end, in any case.
bool HasImageSuffix(const CHAR16 *Name) {
  if (Name == nullptr) return false;
  UINTN Length = TextLength(Name);
  UINTN Suffix = TextLength(kBrowseSuffix);
  if (Length <= Suffix) return false;
  for (UINTN I = 0; I < Suffix; ++I) {
    CHAR16 Unit = Name[Length - Suffix + I];
    if (Unit >= u'A' && Unit <= u'Z') Unit = static_cast<CHAR16>(Unit + 0x20);
    if (Unit != kBrowseSuffix[I]) return false;
  }
  return true;
}

}  // namespace

const char *DeviceKindLabel(UINT16 Kind) {
  const DEVICE_KIND_TEXT *Known = FindDeviceKind(Kind);
  return Known != nullptr ? Known->Label : "other";
}

// --- Lists and what the browser owns of them -------------------------------

void EntryRows::TakeFrom(EntryRows &Other) {
  if (this == &Other) return;
  List.TakeFrom(Other.List);
  Rows.Reset(Other.Rows.Release());
  Facts.Reset(Other.Facts.Release());
  RowCount = Other.RowCount;
  Selected = Other.Selected;
  Top = Other.Top;
  Other.Clear();
}

void EntryRows::Clear() {
  List.Reset();
  Rows.Reset();
  Facts.Reset();
  RowCount = 0;
  Selected = 0;
  Top = 0;
}

void DirectoryLevel::Clear() {
  Entries.Clear();
  Path = nullptr;
  ListedWithFilters = 0;
  HiddenByFilters = 0;
}

EFI_STATUS Browser::MakeRows(EntryRows *Rows, bool Directory) {
  Rows->Rows.Reset();
  Rows->Facts.Reset();
  Rows->RowCount = 0;
  Rows->Selected = 0;
  Rows->Top = 0;
  UINTN Entries = Rows->List.Get() != nullptr ? Rows->List.Count() : 0;
  UINTN Size = (Entries + (Directory ? 1 : 0)) * sizeof(BROWSE_ENTRY *);
  if (Size == 0) return EFI_SUCCESS;
  Rows->Rows.Reset(static_cast<BROWSE_ENTRY **>(PoolAllocate(Size)));
  if (!Rows->Rows) return EFI_OUT_OF_RESOURCES;
  if (Directory) Rows->Rows[Rows->RowCount++] = nullptr;  // the ".." row
  UINTN First = Rows->RowCount;
  // Count bounds the walk as well as the ring, so a list whose count and
  // ring disagree cannot overrun the table.
  BROWSE_LIST_LINK *Head = Entries > 0 ? &Rows->List->Link : nullptr;
  BROWSE_LIST_LINK *Link = Head;
  for (UINTN Seen = 0; Seen < Entries && Link != nullptr; ++Seen) {
    BROWSE_ENTRY *Entry = BROWSE_ENTRY_FROM_LINK(Link);
    Link = Link->Forward;
    if (!(Directory && IsDotEntry(Entry->Context))) Rows->Rows[Rows->RowCount++] = Entry;
    if (Link == Head) break;
  }
  if (Directory) SortEntries(Rows->Rows.Get() + First, Rows->RowCount - First);
  return EFI_SUCCESS;
}

// The volumes' roots, and a directory list's shared handle, are the
// browser's: none of a list's entries is ever listed. So every list closes
// the handles its entries hold when it goes.
EFI_STATUS Browser::ListVolumes() {
  EntryRows Fresh;
  Fresh.List = EntryList(Setup_.Protocol, EntryHandles::Close);
  EFI_STATUS Status = Setup_.Protocol->GetVolumeList(Setup_.Protocol, Fresh.List.Receive(), Fresh.List.ReceiveCount());
  if (EFI_ERROR(Status)) return Status;
  Status = MakeRows(&Fresh, false);
  UINTN Keep = Volumes_.Selected;
  Volumes_.TakeFrom(Fresh);
  if (EFI_ERROR(Status)) {
    // Without a row table nothing can be shown: let the new list go too.
    Volumes_.Clear();
    return Status;
  }
  if (Volumes_.RowCount > 0) MoveTo(Keep < Volumes_.RowCount ? Keep : Volumes_.RowCount - 1);
  return EFI_SUCCESS;
}

EFI_STATUS Browser::ListDirectory(const CHAR16 *Path, EntryRows *Out) {
  BROWSE_ENTRY *Volume = CurrentVolume();
  if (Volume == nullptr || Volume->Context.FileHandle == nullptr) return EFI_NOT_FOUND;
  // The volume entry's context with another Path: listed from the root
  // handle, which the driver leaves open.
  BROWSE_FILE_CONTEXT Context = Volume->Context;
  Context.Path = const_cast<CHAR16 *>(Path);
  Context.FileName = nullptr;
  Context.IsRoot = 1;
  Context.IsDirectory = 1;
  EntryRows Fresh;
  Fresh.List = EntryList(Setup_.Protocol, EntryHandles::Close);
  EFI_STATUS Status = Setup_.Protocol->GetDirectoryList(Setup_.Protocol, &Context, Fresh.List.Receive(), Fresh.List.ReceiveCount());
  if (EFI_ERROR(Status)) return Status;
  Status = MakeRows(&Fresh, true);
  if (EFI_ERROR(Status)) return Status;
  Out->TakeFrom(Fresh);
  return EFI_SUCCESS;
}

void Browser::ReleaseLevels() {
  ReleaseFile();
  while (Depth_ > 0) {
    --Depth_;
    Levels_[Depth_].Clear();
  }
}

void Browser::ReleaseFile() {
  FilePath_.Reset();
  FileLocation_.Reset();
  FileDevicePath_.Reset();
  FileNamedImage_ = false;
  Actions_ = FileActions{};
  Details_ = FileDetails{};
}

// --- Start and stop --------------------------------------------------------

EFI_STATUS Browser::Start(const BrowserSetup &Setup) {
  Stop();
  Setup_ = Setup;
  VolumeIndex_ = 0;
  if (Setup_.Columns > kMaxScreenColumns) Setup_.Columns = kMaxScreenColumns;
  if (Setup_.Rows > kMaxScreenRows) Setup_.Rows = kMaxScreenRows;
  View_ = BrowserView::Volumes;
  SuffixOn_ = false;
  HideOn_ = false;
  Message_.Clear();
  HelpShown_ = false;
  CloseSearch();
  ForgetTypedName();
  ApplyOptions();
  EFI_STATUS Status = ListVolumes();
  if (EFI_ERROR(Status)) {
    Message_.Add("Listing the volumes failed: ");
    AddStatus(Message_, Status);
  }
  return Status;
}

void Browser::Stop() {
  ReleaseLevels();
  Volumes_.Clear();
  View_ = BrowserView::Volumes;
}

// --- Moving ----------------------------------------------------------------

BROWSE_ENTRY *Browser::SelectedEntry() const {
  const EntryRows &Rows = Current();
  if (Rows.RowCount == 0) return nullptr;
  return Rows.Rows[Rows.Selected];
}

BROWSE_ENTRY *Browser::CurrentVolume() const {
  if (VolumeIndex_ >= Volumes_.RowCount) return nullptr;
  return Volumes_.Rows[VolumeIndex_];
}

// Rows between the three heading lines and the two lines at the bottom.
UINTN Browser::ListRows() const { return Setup_.Rows > 6 ? Setup_.Rows - 5 : 1; }

void Browser::MoveTo(UINTN Row) {
  EntryRows &Rows = Current();
  if (Rows.RowCount == 0) return;
  Rows.Selected = Row < Rows.RowCount ? Row : Rows.RowCount - 1;
  KeepInView(&Rows);
}

void Browser::KeepInView(EntryRows *Rows) {
  if (Rows->RowCount == 0) return;
  UINTN Visible = ListRows();
  if (Rows->Selected < Rows->Top) Rows->Top = Rows->Selected;
  if (Rows->Selected >= Rows->Top + Visible) Rows->Top = Rows->Selected - Visible + 1;
  // After a relist with fewer rows, or on a taller screen, fill the
  // screen rather than leave a gap.
  if (Rows->Top + Visible > Rows->RowCount) Rows->Top = Rows->RowCount > Visible ? Rows->RowCount - Visible : 0;
}

void Browser::Resize(UINTN Columns, UINTN Rows) {
  Setup_.Columns = Columns < kMaxScreenColumns ? Columns : kMaxScreenColumns;
  Setup_.Rows = Rows < kMaxScreenRows ? Rows : kMaxScreenRows;
  KeepInView(&Volumes_);
  for (UINTN Level = 0; Level < Depth_; ++Level) KeepInView(&Levels_[Level].Entries);
}

void Browser::Move(INTN Step) {
  EntryRows &Rows = Current();
  if (Rows.RowCount == 0) return;
  if (Step < 0) {
    UINTN Up = static_cast<UINTN>(-Step);
    MoveTo(Rows.Selected > Up ? Rows.Selected - Up : 0);
  } else {
    MoveTo(Rows.Selected + static_cast<UINTN>(Step));
  }
}

// --- Walking ---------------------------------------------------------------

// Path may belong to a list released here: the message is written first.
void Browser::ShowListingFailure(const CHAR16 *Path, EFI_STATUS Status) {
  Message_.Clear();
  Message_.Add("Cannot list ");
  Message_.Add(Path);
  Message_.Add(": ");
  AddStatus(Message_, Status);
  // Back to the volume entry: the place every walk starts from.
  ReleaseLevels();
  View_ = BrowserView::Volumes;
  MoveTo(VolumeIndex_);
}

void Browser::Open() {
  BROWSE_ENTRY *Entry = SelectedEntry();
  if (Entry == nullptr) {
    if (Depth_ > 0 && Current().RowCount > 0) Back();  // the ".." row
    return;
  }
  if (Depth_ == 0) {
    OpenVolume(Entry->Context);
  } else if (Entry->Context.IsDirectory) {
    OpenDirectory(Entry->Context);
  } else {
    OpenFile(Entry->Context);
  }
}

// Lists Path into Level, the one below the directory shown, and shows it.
// FALSE: the listing failed, and the browser is back on the volume list
// saying why.
bool Browser::EnterLevel(DirectoryLevel *Level, const CHAR16 *Path) {
  EFI_STATUS Status = ListDirectory(Path, &Level->Entries);
  if (EFI_ERROR(Status)) {
    ShowListingFailure(Path, Status);
    return false;
  }
  Level->Path = Path;
  Level->ListedWithFilters = FilterChanges_;
  CountHidden(Level);
  ++Depth_;
  View_ = BrowserView::Directory;
  return true;
}

void Browser::OpenVolume(const BROWSE_FILE_CONTEXT &Volume) {
  VolumeIndex_ = Volumes_.Selected;
  if (Volume.FileHandle == nullptr) {
    Message_.Add("This volume's root directory did not open.");
    return;
  }
  EnterLevel(&Levels_[0], u"\\");
}

void Browser::OpenDirectory(const BROWSE_FILE_CONTEXT &Directory) {
  if (Directory.Path == nullptr) {
    Message_.Add("This directory has no path to list.");
    return;
  }
  if (Depth_ == kMaxBrowseDepth) {
    Message_.Add("Too deep: the browser walks 64 levels at most.");
    return;
  }
  EnterLevel(&Levels_[Depth_], Directory.Path);
}

void Browser::OpenFile(const BROWSE_FILE_CONTEXT &File) {
  ReleaseFile();
  if (File.Path != nullptr) FilePath_.Reset(TextDuplicate(File.Path));
  BROWSE_ENTRY *Volume = CurrentVolume();
  FileDevicePath_.Reset(FileDevicePath(Volume != nullptr ? Volume->Context.DevicePath : nullptr, File.DevicePath));
  FileLocation_.Reset(DevicePathText(Setup_.PathToText, FileDevicePath_.Get()));
  FileNamedImage_ = HasImageSuffix(EntryOwnName(File));
  EFI_FILE_PROTOCOL *Root = Volume != nullptr ? Volume->Context.FileHandle : nullptr;
  // Its own headers say whether it is an image, whatever its name.
  Details_ = ReadFileDetails(Root, File.Path);
  if (FileDevicePath_) Actions_ = OfferedFileActions(Details_.Image, Setup_.Runtime != nullptr);
  View_ = BrowserView::File;
}

void Browser::Back() {
  if (View_ == BrowserView::File) {
    ReleaseFile();
    View_ = BrowserView::Directory;
    return;
  }
  if (Depth_ == 0) return;
  --Depth_;
  Levels_[Depth_].Clear();
  if (Depth_ == 0) {
    View_ = BrowserView::Volumes;
    return;
  }
  // Filters changed below: the level above was listed without them.
  if (Levels_[Depth_ - 1].ListedWithFilters != FilterChanges_) RelistTop();
}

// Lists the shown directory again and keeps the selection on the same name
// where it still is. FALSE: the listing failed and the browser went back to
// the volume list.
bool Browser::RelistTop() {
  DirectoryLevel &Top = Levels_[Depth_ - 1];
  EntryRows Fresh;
  EFI_STATUS Status = ListDirectory(Top.Path, &Fresh);
  if (EFI_ERROR(Status)) {
    ShowListingFailure(Top.Path, Status);
    return false;
  }
  UINTN Keep = Top.Entries.Selected;
  const CHAR16 *KeepName = nullptr;
  BROWSE_ENTRY *Was = SelectedEntry();
  if (Was != nullptr) KeepName = EntryOwnName(Was->Context);
  for (UINTN Row = 0; KeepName != nullptr && Row < Fresh.RowCount; ++Row) {
    const BROWSE_ENTRY *Entry = Fresh.Rows[Row];
    if (Entry != nullptr && SameText(EntryOwnName(Entry->Context), KeepName)) {
      Keep = Row;
      break;
    }
  }
  if (Fresh.RowCount > 0) Fresh.Top = Top.Entries.Top;
  Top.Entries.TakeFrom(Fresh);
  Top.ListedWithFilters = FilterChanges_;
  CountHidden(&Top);
  if (Top.Entries.RowCount > 0) MoveTo(Keep);
  return true;
}

// Says what it did: a person cannot tell a relisting that changed nothing
// from a key that did nothing.
void Browser::Refresh() {
  if (Depth_ == 0) {
    EFI_STATUS Status = ListVolumes();
    if (EFI_ERROR(Status)) {
      Message_.Add("Listing the volumes failed: ");
      AddStatus(Message_, Status);
      return;
    }
    Message_.Add("Listed the volumes again: ");
    Message_.AddDecimal(Volumes_.RowCount);
    Message_.Add(Volumes_.RowCount == 1 ? " volume." : " volumes.");
    return;
  }
  if (!RelistTop()) return;
  const DirectoryLevel &Top = Levels_[Depth_ - 1];
  UINTN Entries = Top.Entries.RowCount - 1;
  Message_.Add("Listed ");
  Message_.Add(Top.Path);
  Message_.Add(" again: ");
  Message_.AddDecimal(Entries);
  Message_.Add(Entries == 1 ? " entry." : " entries.");
}

// A listing that the filters left empty says how much they hid: the same
// directory is counted without them (and the filters set again).
void Browser::CountHidden(DirectoryLevel *Level) {
  Level->HiddenByFilters = 0;
  if (Level->Entries.RowCount > 1 || (!SuffixOn_ && !HideOn_)) return;
  FILE_BROWSE_PROTOCOL *Protocol = Setup_.Protocol;
  Protocol->SetBrowseOptions(Protocol, BROWSE_OPTION_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EntryRows All;
  EFI_STATUS Status = ListDirectory(Level->Path, &All);
  SetDriverOptions();
  if (EFI_ERROR(Status)) return;
  Level->HiddenByFilters = All.RowCount > 0 ? All.RowCount - 1 : 0;
}

// --- Options ---------------------------------------------------------------

// SetBrowseOptions only adds bits, or resets them all: turning one filter
// off is a reset and the others set again. TRUE when the driver took every
// filter asked for; the state follows what it took.
bool Browser::ApplyOptions() {
  ++FilterChanges_;
  return SetDriverOptions();
}

// The driver's options as the browser's filters say, whatever they were.
bool Browser::SetDriverOptions() {
  FILE_BROWSE_PROTOCOL *Protocol = Setup_.Protocol;
  Protocol->SetBrowseOptions(Protocol, BROWSE_OPTION_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  UINT32 Bits = (SuffixOn_ ? BROWSE_OPTION_FILE_SUFFIX : 0) | (HideOn_ ? BROWSE_OPTION_DIRECTORY_NAME : 0);
  if (Bits != 0) {
    Protocol->SetBrowseOptions(Protocol, Bits, nullptr, const_cast<CHAR16 *>(kBrowseSuffix), nullptr, nullptr, nullptr, HideName_);
  }
  bool Taken = (Protocol->Options & Bits) == Bits;
  SuffixOn_ = (Protocol->Options & BROWSE_OPTION_FILE_SUFFIX) != 0;
  HideOn_ = (Protocol->Options & BROWSE_OPTION_DIRECTORY_NAME) != 0;
  return Taken;
}

void Browser::ToggleSuffix() {
  SuffixOn_ = !SuffixOn_;
  if (!ApplyOptions()) Message_.Add("The driver did not take the suffix filter.");
  if (Depth_ > 0) RelistTop();
}

void Browser::ToggleHide() {
  if (!HideOn_) {
    BROWSE_ENTRY *Entry = Depth_ > 0 ? SelectedEntry() : nullptr;
    const CHAR16 *Name = Entry != nullptr && Entry->Context.IsDirectory ? EntryOwnName(Entry->Context) : nullptr;
    if (Name == nullptr) {
      Message_.Add("Select a directory to hide its name.");
      return;
    }
    UINTN Length = TextLength(Name);
    if (Length >= sizeof(HideName_) / sizeof(HideName_[0])) {
      Message_.Add("That name is too long to hide (47 units at most).");
      return;
    }
    for (UINTN I = 0; I <= Length; ++I) HideName_[I] = Name[I];
    HideOn_ = true;
  } else {
    HideOn_ = false;
  }
  if (!ApplyOptions()) Message_.Add("The driver did not take the name.");
  if (Depth_ > 0) RelistTop();
}

// --- Keys ------------------------------------------------------------------

BrowserAction Browser::HandleInput(EFI_INPUT_KEY Input) {
  BrowserKey Key = KeyFromInput(Input.ScanCode, Input.UnicodeChar);
  if (HelpShown_) {
    HelpShown_ = false;
    return Key == BrowserKey::Repaint ? BrowserAction::Repaint : BrowserAction::Stay;
  }
  if (Searching_) return HandleSearchInput(Key, Input);
  CHAR16 Unit = Input.ScanCode == SCAN_NULL ? Input.UnicodeChar : 0;
  if (TakesTypedUnit(Key, Unit)) {
    Message_.Clear();
    TypeNameUnit(Unit);
    return BrowserAction::Stay;
  }
  return HandleKey(Key);
}

BrowserAction Browser::HandleKey(BrowserKey Key) {
  if (Key == BrowserKey::Quit) return BrowserAction::Leave;
  // The screen as it is, message and all.
  if (Key == BrowserKey::Repaint) return BrowserAction::Repaint;
  Message_.Clear();
  ForgetTypedName();
  CloseSearch();
  HelpShown_ = false;
  if (View_ == BrowserView::File) return HandleFileKey(Key);
  if (Key == BrowserKey::Help) {
    HelpShown_ = true;
    return BrowserAction::Stay;
  }
  UINTN Page = ListRows();
  switch (Key) {
    case BrowserKey::Up:
      Move(-1);
      break;
    case BrowserKey::Down:
      Move(1);
      break;
    case BrowserKey::PageUp:
      Move(-static_cast<INTN>(Page));
      break;
    case BrowserKey::PageDown:
      Move(static_cast<INTN>(Page));
      break;
    case BrowserKey::Home:
      MoveTo(0);
      break;
    case BrowserKey::End:
      if (Current().RowCount > 0) MoveTo(Current().RowCount - 1);
      break;
    case BrowserKey::Open:
      Open();
      break;
    case BrowserKey::Back:
      Back();
      break;
    case BrowserKey::Refresh:
      Refresh();
      // What the console shows may have gone wrong too.
      return BrowserAction::Repaint;
    case BrowserKey::Search:
      OpenSearch();
      break;
    case BrowserKey::ToggleSuffix:
      ToggleSuffix();
      break;
    case BrowserKey::ToggleHide:
      ToggleHide();
      break;
    default:
      break;
  }
  return BrowserAction::Stay;
}

void Browser::ImageReturned(const ImageRun &Run) {
  // The message first: going back lets the file's texts go.
  Message_.Clear();
  Message_.Add(LastPathSegment(FilePath_.Get()));
  Message_.Add(Run.Loaded ? " ran and returned " : " did not load: ");
  AddStatus(Message_, Run.Status);
  if (View_ == BrowserView::File) Back();
  // A failed listing replaces the message with its own.
  if (Depth_ > 0) RelistTop();
}
