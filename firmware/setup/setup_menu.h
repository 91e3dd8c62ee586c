// The setup front end's model: what its three forms show and what each of
// their questions does, driven by the firmware's form browser through
// Callback. Portable: it reaches the firmware through the protocol, the
// file handles the protocol hands out, and the boot and runtime services
// it is given, so host tests drive it on the testbed with a fake browser.
//
// The forms, in one form set:
//   Volumes (1)    the volumes, an item that lists them again, the .efi
//                  filter; or, without the driver, that it is not loaded
//   Directory (2)  one page of a directory: "..", its directories and
//                  files in the console browser's order, "Next page" and
//                  "Previous page" around at most kPageEntries entries
//   File (3)       a file's details and, for an image of this machine,
//                  the actions Start, Add as a boot option and, for a
//                  driver, Add as a driver option
//
// The browser's callbacks, as the firmware makes them: FORM_OPEN and
// RETRIEVE for every callback question of a form it opens, CHANGING for a
// REF chosen (the model moves there and rebuilds the forms before the
// browser shows them), CHANGING then CHANGED for an ACTION, FORM_CLOSE for
// every question of a form it leaves.
//
// Question ids: each listing (a volume list, a directory page, a file)
// takes ids from the next of kQuestionBlocks blocks in turn, so the
// browser, which puts the selection back on the question id it had, never
// lands on an item of the listings just before; a callback with an id outside the current block is an
// earlier listing's and is ignored.
//
// What it holds: the volume list (its roots open) while any form is shown,
// the listed directory while the directory or file form is shown, the
// file's texts while the file form is. Leaving the file form lets go of
// the file; leaving a directory (Esc) lists the one above it instead, and
// leaving a volume's root lets go of the directory; leaving the volume
// form (the form set) lets go of everything. Stop lets go of all.
#pragma once

#include "platform/uefi.h"
#include "platform/hii.h"
#include "platform/protocols/device_path_to_text.h"
#include "platform/protocols/hii_config_access.h"
#include "support/owners.h"
#include "devicepath/load_option.h"
#include "support/pe_image.h"

#include "file_details.h"
#include "display_text.h"

class HiiStrings;
class IfrWriter;

inline constexpr EFI_FORM_ID kVolumesForm = 1;
inline constexpr EFI_FORM_ID kDirectoryForm = 2;
inline constexpr EFI_FORM_ID kFileForm = 3;

// Entries on one directory page: the firmware's browser slows down worse
// than linearly with the questions on one form.
inline constexpr UINTN kPageEntries = 200;
// Volumes shown on the volume form at most.
inline constexpr UINTN kMaxVolumesShown = 200;
// Question ids: block B (1..kQuestionBlocks) holds B * kQuestionBlockSize
// and up.
inline constexpr UINTN kQuestionBlockSize = 0x1000;
inline constexpr UINTN kQuestionBlocks = 14;

// The form set's own GUID.
inline constexpr EFI_GUID kSetupFormSetGuid = {0x5A2C7E41, 0x3B9D, 0x4F62, {0x9C, 0x1E, 0x7D, 0x40, 0x8B, 0x2F, 0x6A, 0x13}};

enum class SetupQuestion : UINT8 {
  Volume,        // Index: the volume's row
  ListAgain,     // the volumes listed afresh
  LookAgain,     // the driver looked for again
  Filter,        // the .efi filter toggled
  Up,            // ".." (or back to the volumes from a volume's root)
  Entry,         // Index: the row in the directory
  NextPage,
  PreviousPage,
  Start,
  AddBoot,
  AddDriver,
  BackToDirectory,
};

struct SetupSlot {
  SetupQuestion Kind;
  EFI_FORM_ID Form;
  UINTN Index;
};

struct SetupEnvironment {
  EFI_HANDLE ImageHandle = nullptr;  // the parent of an image started
  EFI_SYSTEM_TABLE *SystemTable = nullptr;
  // NULL: device paths are shown as hex bytes.
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *PathToText = nullptr;
};

// What a callback asks of the one who publishes the forms.
enum class SetupChange {
  None,     // the forms are as they were
  Rebuilt,  // build and publish them again
};

class SetupMenu {
 public:
  void Start(const SetupEnvironment &Environment, FILE_BROWSE_PROTOCOL *Protocol);
  // The driver arrived (or was looked for again): the volume form lists.
  void ProtocolArrived(FILE_BROWSE_PROTOCOL *Protocol);
  // Lets go of every list, handle and text. Safe to call twice.
  void Stop();

  // One call of the browser's Callback. Errors: EFI_UNSUPPORTED for an
  // action the model does not take (the browser then does what it does by
  // default); every failure of the work itself is shown on the form and
  // answered EFI_SUCCESS.
  EFI_STATUS Callback(EFI_BROWSER_ACTION Action, EFI_QUESTION_ID Question, SetupChange *Change);

  // Writes the form set: strings into Strings, opcodes into Forms. Also
  // fills the question table the next callbacks are read against.
  // Errors: EFI_OUT_OF_RESOURCES (nothing of the table changes).
  EFI_STATUS Build(HiiStrings &Strings, IfrWriter &Forms);

  // For tests and the entry point: what is shown.
  FILE_BROWSE_PROTOCOL *Protocol() const { return Protocol_; }
  const CHAR16 *Message() const { return Message_.Text(); }
  UINTN VolumeCount() const { return VolumeCount_; }
  bool InDirectory() const { return DirectoryPath_.Get() != nullptr; }
  const CHAR16 *DirectoryPath() const { return DirectoryPath_.Get(); }
  UINTN EntryCount() const { return RowCount_; }
  UINTN Page() const { return Page_; }
  UINTN PageCount() const;
  bool FileShown() const { return FilePath_.Get() != nullptr; }
  bool FilterOn() const { return FilterOn_; }
  // The first question id of the current listing.
  EFI_QUESTION_ID QuestionBase() const;
  // The question id of a slot of the table Build filled; 0 when none.
  EFI_QUESTION_ID FindQuestion(SetupQuestion Kind, UINTN Index = 0) const;

 private:
  const SetupSlot *Slot(EFI_QUESTION_ID Question) const;
  void NewListing();

  EFI_STATUS ListVolumes();
  void ReleaseVolumes();
  void ReleaseDirectory();
  void ReleaseFile();
  BROWSE_ENTRY *Volume() const;

  // Moves and what they show on failure.
  void OpenVolume(UINTN Row);
  void OpenDirectory(const CHAR16 *Path);
  bool ListDirectory(const CHAR16 *Path, UINTN Page);
  void ShowPage(UINTN Page);
  void GoUp();
  void OpenFile(UINTN Row);
  void ToggleFilter();
  void SetDriverOptions();

  void StartImage();
  void AddOption(LoadOptionKind Kind);

  EFI_STATUS BuildVolumes(HiiStrings &Strings, IfrWriter &Forms, SetupSlot *Slots, UINTN *Count);
  EFI_STATUS BuildDirectory(HiiStrings &Strings, IfrWriter &Forms, SetupSlot *Slots, UINTN *Count);
  EFI_STATUS BuildFile(HiiStrings &Strings, IfrWriter &Forms, SetupSlot *Slots, UINTN *Count);

  SetupEnvironment Environment_;
  FILE_BROWSE_PROTOCOL *Protocol_ = nullptr;

  EntryList Volumes_;
  UINTN VolumeCount_ = 0;
  PoolPointer<BROWSE_ENTRY *> VolumeRows_;
  bool VolumesStale_ = true;
  UINTN VolumeIndex_ = 0;

  EntryList Directory_;
  PoolPointer<BROWSE_ENTRY *> Rows_;  // sorted, without "." and ".."
  UINTN RowCount_ = 0;
  UINTN Page_ = 0;
  PoolPointer<CHAR16> DirectoryPath_;
  EFI_STATUS DirectoryStatus_ = EFI_SUCCESS;  // of a listing that failed

  PoolPointer<CHAR16> FilePath_;
  PoolPointer<EFI_DEVICE_PATH_PROTOCOL> FileDevicePath_;
  PoolPointer<CHAR16> FileLocation_;
  FileDetails Details_;
  PeImageCheck Image_;

  bool FilterOn_ = false;
  // Set by a move that rebuilt the forms, until the browser opens the
  // form it goes to: the FORM_CLOSE of the form it leaves is no going back.
  bool Moving_ = false;
  UINTN Listing_ = 0;  // the question block is 1 + Listing_ % kQuestionBlocks
  PoolPointer<SetupSlot> Slots_;
  UINTN SlotCount_ = 0;
  ScreenLine Message_;
  UINT64 PageSizes_[kPageEntries] = {};
  bool PageSizeKnown_[kPageEntries] = {};
};
