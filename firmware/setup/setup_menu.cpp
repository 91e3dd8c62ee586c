#include "setup_menu.h"

#include "platform/protocols/simple_text_output.h"
#include "devicepath/load_option.h"
#include "support/text.h"

#include "entry_name.h"
#include "entry_order.h"
#include "file_actions.h"
#include "file_location.h"
#include "image_start.h"

namespace {

constexpr const CHAR16 *kImageSuffix = u".efi";
constexpr EFI_GUID kFileBrowseGuid = FILE_BROWSE_PROTOCOL_GUID;

// The path one level up: "\\EFI\\BOOT" of "\\EFI\\BOOT\\x", "\\" of
// "\\EFI". Pool, the caller's; NULL when the pool runs out.
CHAR16 *ParentPath(const CHAR16 *Path) {
  UINTN Length = TextLength(Path);
  UINTN Cut = Length;
  while (Cut > 0 && Path[Cut - 1] != u'\\') --Cut;
  // The separator goes too, unless it is the root's.
  if (Cut > 1) --Cut;
  auto *Parent = static_cast<CHAR16 *>(PoolAllocate((Cut + 1) * sizeof(CHAR16)));
  if (Parent == nullptr) return nullptr;
  for (UINTN I = 0; I < Cut; ++I) Parent[I] = Path[I];
  if (Cut == 0) Parent[Cut++] = u'\\';
  Parent[Cut] = 0;
  return Parent;
}

}  // namespace

// --- Start and stop ------------------------------------------------------------

void SetupMenu::Start(const SetupEnvironment &Environment, FILE_BROWSE_PROTOCOL *Protocol) {
  Stop();
  Environment_ = Environment;
  Protocol_ = Protocol;
  VolumesStale_ = true;
  FilterOn_ = false;
  Message_.Clear();
  if (Protocol_ != nullptr) SetDriverOptions();
}

void SetupMenu::ProtocolArrived(FILE_BROWSE_PROTOCOL *Protocol) {
  if (Protocol == nullptr || Protocol == Protocol_) return;
  Protocol_ = Protocol;
  Message_.Clear();
  SetDriverOptions();
  // The form may be on the screen already: it shows the volumes as soon
  // as the browser draws it again.
  EFI_STATUS Status = ListVolumes();
  if (EFI_ERROR(Status)) {
    Message_.Add("Listing the volumes failed: ");
    AddStatus(Message_, Status);
  }
  // Loaded early in boot (a Driver#### option), it lists before the boot
  // manager has connected the devices: the form lists afresh when it opens.
  VolumesStale_ = true;
  NewListing();
}

void SetupMenu::Stop() {
  ReleaseVolumes();
  Slots_.Reset();
  SlotCount_ = 0;
  Moving_ = false;
}

// --- Questions -----------------------------------------------------------------

EFI_QUESTION_ID SetupMenu::QuestionBase() const {
  return static_cast<EFI_QUESTION_ID>((1 + Listing_ % kQuestionBlocks) * kQuestionBlockSize);
}

void SetupMenu::NewListing() { ++Listing_; }

const SetupSlot *SetupMenu::Slot(EFI_QUESTION_ID Question) const {
  EFI_QUESTION_ID Base = QuestionBase();
  if (Question < Base || Question - Base >= SlotCount_) return nullptr;
  return &Slots_[Question - Base];
}

EFI_QUESTION_ID SetupMenu::FindQuestion(SetupQuestion Kind, UINTN Index) const {
  for (UINTN I = 0; I < SlotCount_; ++I) {
    if (Slots_[I].Kind == Kind && Slots_[I].Index == Index) return static_cast<EFI_QUESTION_ID>(QuestionBase() + I);
  }
  return 0;
}

UINTN SetupMenu::PageCount() const { return RowCount_ == 0 ? 1 : (RowCount_ + kPageEntries - 1) / kPageEntries; }

// --- Lists -------------------------------------------------------------------------

BROWSE_ENTRY *SetupMenu::Volume() const { return VolumeIndex_ < VolumeCount_ ? VolumeRows_[VolumeIndex_] : nullptr; }

// The volumes' roots are ours: no entry of the list is ever listed, so the
// roots close when the list goes.
EFI_STATUS SetupMenu::ListVolumes() {
  ReleaseVolumes();
  VolumesStale_ = false;
  if (Protocol_ == nullptr) return EFI_NOT_FOUND;
  Volumes_ = EntryList(Protocol_, EntryHandles::Close);
  EFI_STATUS Status = Protocol_->GetVolumeList(Protocol_, Volumes_.Receive(), Volumes_.ReceiveCount());
  if (EFI_ERROR(Status)) {
    Volumes_.Reset();
    return Status;
  }
  UINTN Count = Volumes_.Get() != nullptr ? Volumes_.Count() : 0;
  if (Count > kMaxVolumesShown) Count = kMaxVolumesShown;
  if (Count == 0) return EFI_SUCCESS;
  VolumeRows_.Reset(static_cast<BROWSE_ENTRY **>(PoolAllocate(Count * sizeof(BROWSE_ENTRY *))));
  if (!VolumeRows_) {
    Volumes_.Reset();
    return EFI_OUT_OF_RESOURCES;
  }
  // The count bounds the walk as well as the ring.
  BROWSE_LIST_LINK *Head = &Volumes_->Link;
  BROWSE_LIST_LINK *Link = Head;
  while (VolumeCount_ < Count && Link != nullptr) {
    VolumeRows_[VolumeCount_++] = BROWSE_ENTRY_FROM_LINK(Link);
    Link = Link->Forward;
    if (Link == Head) break;
  }
  return EFI_SUCCESS;
}

void SetupMenu::ReleaseVolumes() {
  ReleaseDirectory();
  VolumeRows_.Reset();
  VolumeCount_ = 0;
  VolumeIndex_ = 0;
  Volumes_.Reset();
}

void SetupMenu::ReleaseDirectory() {
  ReleaseFile();
  Rows_.Reset();
  RowCount_ = 0;
  Page_ = 0;
  Directory_.Reset();
  DirectoryPath_.Reset();
  DirectoryStatus_ = EFI_SUCCESS;
}

void SetupMenu::ReleaseFile() {
  FilePath_.Reset();
  FileDevicePath_.Reset();
  FileLocation_.Reset();
  Details_ = FileDetails{};
  Image_ = PeImageCheck{};
}

// Lists Path of the current volume into the directory state, through a
// context of our own with the volume's root handle (which the driver never
// closes), and shows Page. FALSE when the listing failed: the directory
// form then shows the status and the way back, and holds no list.
bool SetupMenu::ListDirectory(const CHAR16 *Path, UINTN Page) {
  PoolPointer<CHAR16> Kept(TextDuplicate(Path));
  ReleaseDirectory();
  if (!Kept) {
    AddStatus(Message_, EFI_OUT_OF_RESOURCES);
    return false;
  }
  DirectoryPath_.Reset(Kept.Release());
  BROWSE_ENTRY *Entry = Volume();
  if (Entry == nullptr || Entry->Context.FileHandle == nullptr) {
    DirectoryStatus_ = EFI_NOT_FOUND;
    return false;
  }
  BROWSE_FILE_CONTEXT Context = Entry->Context;
  Context.Path = DirectoryPath_.Get();
  Context.FileName = nullptr;
  Context.IsRoot = 1;
  Context.IsDirectory = 1;
  Directory_ = EntryList(Protocol_, EntryHandles::Close);
  DirectoryStatus_ = Protocol_->GetDirectoryList(Protocol_, &Context, Directory_.Receive(), Directory_.ReceiveCount());
  if (EFI_ERROR(DirectoryStatus_)) {
    Directory_.Reset();
    return false;
  }
  UINTN Count = Directory_.Get() != nullptr ? Directory_.Count() : 0;
  if (Count > 0) {
    Rows_.Reset(static_cast<BROWSE_ENTRY **>(PoolAllocate(Count * sizeof(BROWSE_ENTRY *))));
    if (!Rows_) {
      Directory_.Reset();
      DirectoryStatus_ = EFI_OUT_OF_RESOURCES;
      return false;
    }
    BROWSE_LIST_LINK *Head = &Directory_->Link;
    BROWSE_LIST_LINK *Link = Head;
    for (UINTN Seen = 0; Seen < Count && Link != nullptr; ++Seen) {
      BROWSE_ENTRY *Listed = BROWSE_ENTRY_FROM_LINK(Link);
      Link = Link->Forward;
      if (!IsDotEntry(Listed->Context)) Rows_[RowCount_++] = Listed;
      if (Link == Head) break;
    }
    SortEntries(Rows_.Get(), RowCount_);
  }
  ShowPage(Page);
  return true;
}

// Reads the sizes of the page's files: the entries carry none.
void SetupMenu::ShowPage(UINTN Page) {
  Page_ = Page < PageCount() ? Page : PageCount() - 1;
  BROWSE_ENTRY *Entry = Volume();
  EFI_FILE_PROTOCOL *Root = Entry != nullptr ? Entry->Context.FileHandle : nullptr;
  for (UINTN I = 0; I < kPageEntries; ++I) {
    UINTN Row = Page_ * kPageEntries + I;
    PageSizeKnown_[I] = false;
    if (Row >= RowCount_ || Rows_[Row]->Context.IsDirectory) continue;
    FileDetails Details = ReadFileDetails(Root, Rows_[Row]->Context.Path);
    PageSizeKnown_[I] = !EFI_ERROR(Details.Status);
    PageSizes_[I] = Details.Size;
  }
}

// --- Moves -------------------------------------------------------------------------

void SetupMenu::OpenVolume(UINTN Row) {
  if (Row >= VolumeCount_) return;
  VolumeIndex_ = Row;
  ListDirectory(u"\\", 0);
}

// An entry without a path (the driver could not copy it) lists as the
// empty path, which the driver refuses: the form says so.
void SetupMenu::OpenDirectory(const CHAR16 *Path) { ListDirectory(Path != nullptr ? Path : u"", 0); }

void SetupMenu::GoUp() {
  if (!InDirectory()) return;
  const CHAR16 *Path = DirectoryPath_.Get();
  if (Path[0] == u'\\' && Path[1] == 0) {
    ReleaseDirectory();
    VolumesStale_ = true;
    return;
  }
  PoolPointer<CHAR16> Parent(ParentPath(Path));
  if (!Parent) {
    AddStatus(Message_, EFI_OUT_OF_RESOURCES);
    return;
  }
  ListDirectory(Parent.Get(), 0);
}

void SetupMenu::OpenFile(UINTN Row) {
  ReleaseFile();
  if (Row >= RowCount_) return;
  const BROWSE_FILE_CONTEXT &Chosen = Rows_[Row]->Context;
  BROWSE_ENTRY *Entry = Volume();
  FilePath_.Reset(TextDuplicate(Chosen.Path != nullptr ? Chosen.Path : u""));
  if (!FilePath_) {
    AddStatus(Message_, EFI_OUT_OF_RESOURCES);
    return;
  }
  EFI_FILE_PROTOCOL *Root = Entry != nullptr ? Entry->Context.FileHandle : nullptr;
  FileDevicePath_.Reset(FileDevicePath(Entry != nullptr ? Entry->Context.DevicePath : nullptr, Chosen.DevicePath));
  FileLocation_.Reset(DevicePathText(Environment_.PathToText, FileDevicePath_.Get()));
  Details_ = ReadFileDetails(Root, Chosen.Path);  // the image headers come with the details, from the same open
  if (!EFI_ERROR(Details_.Status)) Image_ = Details_.Image;
}

void SetupMenu::SetDriverOptions() {
  Protocol_->SetBrowseOptions(Protocol_, BROWSE_OPTION_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (FilterOn_) {
    Protocol_->SetBrowseOptions(Protocol_, BROWSE_OPTION_FILE_SUFFIX, nullptr, const_cast<CHAR16 *>(kImageSuffix), nullptr, nullptr,
                                nullptr, nullptr);
  }
  FilterOn_ = (Protocol_->Options & BROWSE_OPTION_FILE_SUFFIX) != 0;
}

void SetupMenu::ToggleFilter() {
  // What the driver took shows in the item's "on" or "off".
  FilterOn_ = !FilterOn_;
  SetDriverOptions();
  if (InDirectory() && !FileShown()) {
    PoolPointer<CHAR16> Path(TextDuplicate(DirectoryPath_.Get()));
    if (Path) ListDirectory(Path.Get(), 0);
  }
}

// --- Actions -------------------------------------------------------------------------

// The firmware's browser repaints only its form area after an image has
// used the screen, so the rest is cleared here.
void SetupMenu::StartImage() {
  if (FileDevicePath_.Get() == nullptr || !IsStartableImage(Image_)) return;
  ImageRun Run = RunImage(Environment_.SystemTable->BootServices, Environment_.ImageHandle, FileDevicePath_.Get());
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Environment_.SystemTable->ConOut;
  if (Out != nullptr) Out->ClearScreen(Out);
  Message_.Add(LastPathSegment(FilePath_.Get()));
  Message_.Add(Run.Loaded ? " ran and returned " : " did not load: ");
  AddStatus(Message_, Run.Status);
}

void SetupMenu::AddOption(LoadOptionKind Kind) {
  if (FileDevicePath_.Get() == nullptr || !IsStartableImage(Image_)) return;
  if (Kind == LoadOptionKind::Driver && Image_.Verdict != PE_IMAGE_VERDICT::Driver) return;
  const CHAR16 *Name = LastPathSegment(FilePath_.Get());
  LoadOptionOutcome Outcome = AddLoadOption(Environment_.SystemTable->RuntimeServices, Kind, Name, FileDevicePath_.Get());
  AddLoadOptionOutcome(Message_, Kind, Name, Outcome);
}

// --- Callbacks -------------------------------------------------------------------------

EFI_STATUS SetupMenu::Callback(EFI_BROWSER_ACTION Action, EFI_QUESTION_ID Question, SetupChange *Change) {
  *Change = SetupChange::None;
  const SetupSlot *Found = Slot(Question);
  switch (Action) {
    case EFI_BROWSER_ACTION_FORM_OPEN:
      Moving_ = false;
      if (Found == nullptr || Found->Form != kVolumesForm) return EFI_SUCCESS;
      // The volume form lists afresh each time it opens, once: the
      // update below makes the browser open it again, and then nothing
      // is stale and the bytes it would publish are the same.
      if (Protocol_ == nullptr) {
        FILE_BROWSE_PROTOCOL *Located = nullptr;
        if (!EFI_ERROR(Environment_.SystemTable->BootServices->LocateProtocol(GuidPointer(kFileBrowseGuid), nullptr,
                                                                              reinterpret_cast<VOID **>(&Located))) &&
            Located != nullptr) {
          ProtocolArrived(Located);
        }
      }
      if (Protocol_ == nullptr || !VolumesStale_) return EFI_SUCCESS;
      {
        EFI_STATUS Status = ListVolumes();
        if (EFI_ERROR(Status)) {
          Message_.Clear();
          Message_.Add("Listing the volumes failed: ");
          AddStatus(Message_, Status);
        }
      }
      *Change = SetupChange::Rebuilt;
      return EFI_SUCCESS;

    case EFI_BROWSER_ACTION_RETRIEVE:
      Moving_ = false;
      return EFI_SUCCESS;

    case EFI_BROWSER_ACTION_FORM_CLOSE:
      // Leaving a form for the one above it, or the form set: what the form
      // held goes, and the volume form lists afresh when it opens next.
      // Esc on a directory goes up one level: the browser may come back to
      // the directory form (it does when it had opened it from itself).
      if (Moving_ || Found == nullptr) return EFI_SUCCESS;
      VolumesStale_ = true;
      Message_.Clear();
      if (Found->Form == kVolumesForm) ReleaseVolumes();
      if (Found->Form == kFileForm) ReleaseFile();
      if (Found->Form == kDirectoryForm && InDirectory()) {
        GoUp();
        NewListing();
        Moving_ = true;
        *Change = SetupChange::Rebuilt;
      }
      return EFI_SUCCESS;

    case EFI_BROWSER_ACTION_CHANGING:
      Moving_ = false;
      if (Found == nullptr) return EFI_SUCCESS;
      break;

    case EFI_BROWSER_ACTION_CHANGED:
      if (Found == nullptr) return EFI_SUCCESS;
      break;

    default:
      return EFI_UNSUPPORTED;
  }

  // A REF moves on CHANGING, before the browser goes to its form; an ACTION
  // acts on CHANGED.
  bool IsRef = Found->Kind == SetupQuestion::Volume || Found->Kind == SetupQuestion::Up || Found->Kind == SetupQuestion::Entry ||
               Found->Kind == SetupQuestion::NextPage || Found->Kind == SetupQuestion::PreviousPage ||
               Found->Kind == SetupQuestion::BackToDirectory;
  if (IsRef != (Action == EFI_BROWSER_ACTION_CHANGING)) return EFI_SUCCESS;
  Message_.Clear();
  switch (Found->Kind) {
    case SetupQuestion::Volume:
      OpenVolume(Found->Index);
      break;
    case SetupQuestion::Up:
      GoUp();
      break;
    case SetupQuestion::Entry:
      if (Found->Index < RowCount_ && Rows_[Found->Index]->Context.IsDirectory) {
        PoolPointer<CHAR16> Path(TextDuplicate(Rows_[Found->Index]->Context.Path));
        OpenDirectory(Path.Get());
      } else {
        OpenFile(Found->Index);
      }
      break;
    case SetupQuestion::NextPage:
      ShowPage(Page_ + 1);
      break;
    case SetupQuestion::PreviousPage:
      ShowPage(Page_ > 0 ? Page_ - 1 : 0);
      break;
    case SetupQuestion::BackToDirectory:
      ReleaseFile();
      break;
    case SetupQuestion::ListAgain:
      if (EFI_STATUS Status = ListVolumes(); EFI_ERROR(Status)) {
        Message_.Add("Listing the volumes failed: ");
        AddStatus(Message_, Status);
      }
      break;
    case SetupQuestion::LookAgain:
      // FORM_OPEN looks; the form says what it found.
      break;
    case SetupQuestion::Filter:
      ToggleFilter();
      break;
    case SetupQuestion::Start:
      StartImage();
      break;
    case SetupQuestion::AddBoot:
      AddOption(LoadOptionKind::Boot);
      break;
    case SetupQuestion::AddDriver:
      AddOption(LoadOptionKind::Driver);
      break;
  }
  // A move, a relisting: a listing of its own, whose ids the browser has
  // not seen. An action on a file keeps its ids, so the selection stays.
  bool NewIds = IsRef || Found->Kind == SetupQuestion::ListAgain || Found->Kind == SetupQuestion::Filter;
  if (NewIds) NewListing();
  Moving_ = IsRef;
  *Change = SetupChange::Rebuilt;
  return EFI_SUCCESS;
}
