// The browser's model: what it shows, where the user is, and every list and
// handle it holds. Portable: it reaches the firmware only through the
// protocol, the file handles the protocol hands out, and the pool services
// of the support layer (gBootServices, which the image's entry point sets
// and the testbed sets on the host), so host tests drive it on the testbed
// key by key.
//
// Handle rules it keeps. Listing an entry of a directory list closes the
// handle that list shares, so the browser never lists an entry it got:
// every directory, the volume's root included, is listed through a context
// of its own with the volume's root handle, the directory's Path and IsRoot
// set, and the driver never closes a root handle. So every list the browser
// holds keeps its shared handle open until the browser closes it, when it
// lets go of the list (walking back up, relisting, leaving), and the lists
// above the current directory stay valid for walking back. The volumes'
// roots are closed when the volume list they came from is let go. Every
// list, its handles and every buffer are held by owners (support/owners.h),
// so whatever replaces or drops them lets them go.
#pragma once

#include "platform/uefi.h"
#include "platform/protocols/device_path_to_text.h"
#include "platform/protocols/simple_text_input.h"
#include "support/owners.h"

#include "browser_keys.h"
#include "entry_name.h"
#include "file_actions.h"
#include "file_details.h"
#include "image_start.h"
#include "screen_frame.h"
#include "text_line.h"

// Directories deeper than this below a volume's root are not entered.
constexpr UINTN kMaxBrowseDepth = 64;
// The suffix the filter key keeps.
constexpr const CHAR16 *kBrowseSuffix = u".efi";

struct BrowserSetup {
  FILE_BROWSE_PROTOCOL *Protocol = nullptr;
  // NULL: device paths are shown as hex bytes.
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *PathToText = nullptr;
  // The variable services a file is made a load option through; NULL: the
  // details screen offers Start alone.
  EFI_RUNTIME_SERVICES *Runtime = nullptr;
  UINTN Columns = 80;
  UINTN Rows = 25;
};

enum class BrowserView { Volumes, Directory, File };

// What the session does after a key.
enum class BrowserAction {
  Stay,        // draw and read the next key
  Leave,       // the user asked to leave (Stop has not run)
  StartImage,  // start ImagePath(), then tell ImageReturned
  Repaint,     // clear the console and draw every row
};

// What a directory's row shows of its entry besides the name. The driver's
// entries carry none of it: it is read from the file when the row first
// comes on the screen, and kept with the list.
struct EntryFacts {
  bool Known = false;  // read (all zero: not yet)
  EFI_STATUS Status = EFI_SUCCESS;  // ReadFileDetails's; the rest holds on success
  UINT64 Size = 0;
  EFI_TIME Modified{};
};

// One list as the driver handed it out, and the browser's place in it.
// The volumes are shown in list order. A directory's first row is the
// ".." row, which goes up as Back does: its entry is NULL. The driver's
// own "." and ".." are not shown, and the entries come sorted
// (entry_order.h). The list (with its count) and the row table are owned:
// the handles the list's entries hold are closed and the list goes back to
// FreeEntryList when the rows are cleared, replaced or destroyed.
struct EntryRows {
  EntryList List;
  PoolPointer<BROWSE_ENTRY *> Rows;  // the rows shown
  // One a row, made when a directory's rows first need theirs; NULL before.
  PoolPointer<EntryFacts> Facts;
  UINTN RowCount = 0;
  UINTN Selected = 0;
  UINTN Top = 0;  // first row on the screen

  constexpr EntryRows() = default;
  EntryRows(const EntryRows &) = delete;
  EntryRows &operator=(const EntryRows &) = delete;

  // Lets go of what is held and takes what Other holds; Other is left empty.
  void TakeFrom(EntryRows &Other);
  // Lets go of the list and the rows.
  void Clear();
};

struct DirectoryLevel {
  EntryRows Entries;
  const CHAR16 *Path = nullptr;  // the level above's entry's Path, or "\"
  UINTN ListedWithFilters = 0;   // the browser's FilterChanges when it was listed
  // When the filters left nothing to show: how many entries they hid.
  UINTN HiddenByFilters = 0;

  void Clear();
};

// How the volume screen shares its width out (browser_draw.cpp).
struct VolumeColumns;

class Browser {
 public:
  // Lists the volumes and shows them. Sets the options to the browser's
  // own (no filter). Errors: the status of GetVolumeList, also shown as
  // the message; the browser is still usable (R lists again).
  EFI_STATUS Start(const BrowserSetup &Setup);
  // Acts on one key as the console read it: a character goes to the search
  // line while it is open, and to the name being typed when it can be part
  // of a name and is no key of its own (or a name is being typed); any
  // other input acts as its key (KeyFromInput). The help screen goes on
  // any key.
  BrowserAction HandleInput(EFI_INPUT_KEY Input);
  // Acts on one key. Ctrl-L, R and F5 answer Repaint; Help shows the help
  // screen on the lists (on a file's screen it goes back, as any key does).
  BrowserAction HandleKey(BrowserKey Key);
  // A name is being typed: the session calls ForgetTypedName after a
  // second without keys, and the next unit typed starts a new name.
  bool TypingName() const { return TypedLength_ > 0; }
  void ForgetTypedName();
  // The console's size changed: draws in Columns x Rows from now on, each
  // list scrolled so that its selection stays on the screen.
  void Resize(UINTN Columns, UINTN Rows);
  // Reads the facts of the directory rows on the screen that have none
  // yet (a file opened and closed for each). TRUE when it read any: the
  // screen needs drawing again. Reading none that are shown costs nothing.
  bool ReadShownFacts();
  // After StartImage: back on the file's directory, listed again (the
  // image may have changed it), with what became of the image said.
  void ImageReturned(const ImageRun &Run);
  void Draw(ScreenFrame &Frame) const;
  bool HelpShown() const { return HelpShown_; }
  bool Searching() const { return Searching_; }
  // Closes every handle and releases every list and text the browser
  // holds. Safe to call twice.
  void Stop();

  BrowserView View() const { return View_; }
  UINTN Depth() const { return Depth_; }
  const EntryRows &Volumes() const { return Volumes_; }
  // The directory shown (Depth() > 0), the level that many steps below it.
  const DirectoryLevel &Level(UINTN Index) const { return Levels_[Index]; }
  const CHAR16 *Message() const { return Message_.Text(); }
  bool SuffixFilterOn() const { return SuffixOn_; }
  // The directory name hidden, or NULL.
  const CHAR16 *HiddenName() const { return HideOn_ ? HideName_ : nullptr; }
  // The chosen file's texts in the File view (location may be NULL).
  const CHAR16 *FilePath() const { return FilePath_.Get(); }
  const CHAR16 *FileLocation() const { return FileLocation_.Get(); }
  const FileDetails &Details() const { return Details_; }
  // The chosen file's whole device path when it is a UEFI image of this
  // machine in the File view, else NULL. Points into the browser.
  EFI_DEVICE_PATH_PROTOCOL *ImagePath() const { return View_ == BrowserView::File && Actions_.Count > 0 ? FileDevicePath_.Get() : nullptr; }

 private:
  EntryRows &Current() { return Depth_ > 0 ? Levels_[Depth_ - 1].Entries : Volumes_; }
  const EntryRows &Current() const { return Depth_ > 0 ? Levels_[Depth_ - 1].Entries : Volumes_; }
  BROWSE_ENTRY *SelectedEntry() const;
  BROWSE_ENTRY *CurrentVolume() const;
  UINTN ListRows() const;

  EFI_STATUS ListVolumes();
  EFI_STATUS ListDirectory(const CHAR16 *Path, EntryRows *Out);
  EFI_STATUS MakeRows(EntryRows *Rows, bool Directory);
  void ReleaseLevels();
  void ReleaseFile();

  void Move(INTN Step);
  void MoveTo(UINTN Row);
  void KeepInView(EntryRows *Rows);
  void Open();
  void OpenVolume(const BROWSE_FILE_CONTEXT &Volume);
  void OpenDirectory(const BROWSE_FILE_CONTEXT &Directory);
  void OpenFile(const BROWSE_FILE_CONTEXT &File);
  bool EnterLevel(DirectoryLevel *Level, const CHAR16 *Path);
  void Back();
  void Refresh();
  bool RelistTop();
  void ToggleSuffix();
  void ToggleHide();
  bool ApplyOptions();
  bool SetDriverOptions();
  void CountHidden(DirectoryLevel *Level);
  void ShowListingFailure(const CHAR16 *Path, EFI_STATUS Status);
  // The File view's keys: Up and Down choose an action, Enter does it, any
  // other key goes back (file_actions.cpp).
  BrowserAction HandleFileKey(BrowserKey Key);

  // Type to jump and the search line (browser_find.cpp).
  bool TakesTypedUnit(BrowserKey Key, CHAR16 Unit) const;
  void TypeNameUnit(CHAR16 Unit);
  BrowserAction HandleSearchInput(BrowserKey Key, EFI_INPUT_KEY Input);
  void OpenSearch();
  void CloseSearch() { Searching_ = false; }
  bool SelectMatch(UINTN From, bool Forward, const CHAR16 *Text, UINTN Length, bool Prefix);
  const CHAR16 *RowName(UINTN Row) const;

  void DrawVolumes(ScreenFrame &Frame) const;
  void DrawVolumeRow(ScreenFrame &Frame, UINTN Row, UINTN ScreenRow, const VolumeColumns &Widths) const;
  void DrawDirectory(ScreenFrame &Frame) const;
  void DrawDirectoryHeading(ScreenFrame &Frame, const DirectoryLevel &Top) const;
  void DrawEntryRow(ScreenFrame &Frame, const EntryRows &Rows, UINTN Row, UINTN ScreenRow) const;
  void DrawFile(ScreenFrame &Frame) const;
  UINTN DrawFileDetails(ScreenFrame &Frame, UINTN Row, UINTN Limit) const;
  void DrawHelp(ScreenFrame &Frame) const;
  UINTN DrawFileActions(ScreenFrame &Frame, UINTN Row, UINTN Limit) const;
  void DrawFrameLines(ScreenFrame &Frame) const;
  void DrawFilterState(ScreenFrame &Frame) const;
  void DrawKeys(ScreenFrame &Frame) const;
  void DrawStatus(ScreenFrame &Frame) const;

  BrowserSetup Setup_;
  BrowserView View_ = BrowserView::Volumes;
  EntryRows Volumes_;
  DirectoryLevel Levels_[kMaxBrowseDepth];
  UINTN Depth_ = 0;
  UINTN VolumeIndex_ = 0;  // row of the volume the levels belong to
  bool SuffixOn_ = false;
  bool HideOn_ = false;
  CHAR16 HideName_[48] = {};  // the longest name the driver takes
  // Counts every change of the filters: a level listed under an older
  // count is listed again when the user comes back to it. (Options alone
  // would miss a new name under the same bit.)
  UINTN FilterChanges_ = 0;
  PoolPointer<CHAR16> FilePath_;
  PoolPointer<CHAR16> FileLocation_;
  PoolPointer<EFI_DEVICE_PATH_PROTOCOL> FileDevicePath_;
  bool FileNamedImage_ = false;  // named *.efi: said so when it is no image
  FileActions Actions_;
  FileDetails Details_;
  TextLine<kMaxScreenColumns> Message_;
  bool HelpShown_ = false;
  // The name typed so far, and whether a row starts with it.
  static constexpr UINTN kMaxTyped = 48;
  CHAR16 Typed_[kMaxTyped] = {};
  UINTN TypedLength_ = 0;
  bool TypedFound_ = true;
  // The search line: its text, the row it started from (Esc goes back
  // there) and whether a row holds the text.
  bool Searching_ = false;
  CHAR16 Search_[kMaxTyped] = {};
  UINTN SearchLength_ = 0;
  UINTN SearchFrom_ = 0;
  bool SearchFound_ = true;
};

// The words the volume screen shows for a DeviceKind (at most 9 columns):
// the support layer's label, "other" for a code it does not know.
const char *DeviceKindLabel(UINT16 Kind);

