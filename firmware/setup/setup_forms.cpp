// The three forms as the model's state says, in one form set.
#include "setup_menu.h"

#include "support/device_kinds.h"
#include "support/text.h"

#include "entry_name.h"
#include "file_actions.h"
#include "hii_builder.h"

namespace {

// Room for the questions of one build: the volumes, a page, and the few
// fixed items of the three forms.
constexpr UINTN kMaxSlots = kMaxVolumesShown + kPageEntries + 16;
// The firmware's browser gives a prompt about half the screen: a name and
// its size fit in that on an 80-column terminal.
constexpr UINTN kNameColumns = 20;

class SlotTable {
 public:
  SlotTable(SetupSlot *Slots, EFI_QUESTION_ID Base) : Slots_(Slots), Base_(Base) {}
  EFI_QUESTION_ID Add(SetupQuestion Kind, EFI_FORM_ID Form, UINTN Index = 0) {
    Slots_[Count_] = SetupSlot{Kind, Form, Index};
    return static_cast<EFI_QUESTION_ID>(Base_ + Count_++);
  }
  UINTN Count() const { return Count_; }

 private:
  SetupSlot *Slots_;
  EFI_QUESTION_ID Base_;
  UINTN Count_ = 0;
};

EFI_STRING_ID Add(HiiStrings &Strings, const ScreenLine &Line) { return Strings.Add(Line.Text()); }

// A line that keeps every unit a name has: the form browser draws UCS-2.
ScreenLine NameLine() {
  ScreenLine Line;
  Line.KeepNonAscii();
  return Line;
}

const CHAR16 *VolumeLabel(const BROWSE_FILE_CONTEXT &Volume) {
  return Volume.VolumeLabel != nullptr ? static_cast<const EFI_FILE_SYSTEM_VOLUME_LABEL *>(Volume.VolumeLabel)->VolumeLabel : nullptr;
}

// "ZOO-SATA   hard disk   QEMU HARDDISK   QEMU": label, kind in words,
// device and product with their padding trimmed.
ScreenLine VolumeLine(const BROWSE_FILE_CONTEXT &Volume) {
  ScreenLine Line = NameLine();
  const CHAR16 *Label = VolumeLabel(Volume);
  AddField(Line, Label != nullptr && Label[0] != 0 ? Label : u"(no label)", 12);
  Line.Add("  ");
  const DEVICE_KIND_TEXT *Kind = FindDeviceKind(Volume.DeviceKind);
  AddAsciiField(Line, Kind != nullptr ? Kind->Label : "other", 9);
  CHAR16 Trimmed[96];
  Line.Add("  ");
  TrimPadding(Volume.DeviceName, Trimmed, sizeof(Trimmed) / sizeof(Trimmed[0]));
  // As the console browser says it: a name that is only a path is none.
  if (IsOnlyADevicePath(Trimmed)) Line.Add("unnamed device at ");
  AddHead(Line, Trimmed[0] != 0 ? Trimmed : u"-", 36);
  TrimPadding(Volume.ProductName, Trimmed, sizeof(Trimmed) / sizeof(Trimmed[0]));
  if (Trimmed[0] != 0) {
    Line.Add("  ");
    AddHead(Line, Trimmed, 36);
  }
  return Line;
}

void AddMessage(HiiStrings &Strings, IfrWriter &Forms, const CHAR16 *Message) {
  if (Message == nullptr || Message[0] == 0) return;
  Forms.Subtitle(Strings.AddAscii(""));
  Forms.Text(Strings.Add(Message), 0, 0);
}

}  // namespace

EFI_STATUS SetupMenu::Build(HiiStrings &Strings, IfrWriter &Forms) {
  PoolPointer<SetupSlot> Slots(static_cast<SetupSlot *>(PoolAllocate(kMaxSlots * sizeof(SetupSlot))));
  if (!Slots) return EFI_OUT_OF_RESOURCES;
  SlotTable Table(Slots.Get(), QuestionBase());

  EFI_STRING_ID Title = Strings.AddAscii("File Browser");
  Forms.FormSet(kSetupFormSetGuid, Title, Strings.AddAscii("Pick a file."),
                EFI_HII_PLATFORM_SETUP_FORMSET_GUID);
  EFI_STRING_ID FilterPrompt = Strings.AddAscii(FilterOn_ ? ".efi files only: on" : ".efi files only: off");

  // --- Volumes ---
  Forms.Form(kVolumesForm, Title);
  if (Protocol_ == nullptr) {
    EFI_STRING_ID Missing = Strings.AddAscii("The file-browse driver is not loaded");
    Forms.Text(Missing, 0, 0);
    Forms.Action(Strings.AddAscii("Look again"), 0,
                 Table.Add(SetupQuestion::LookAgain, kVolumesForm));
  } else {
    Forms.Subtitle(Strings.AddAscii("Volumes"));
    for (UINTN Row = 0; Row < VolumeCount_; ++Row) {
      Forms.Ref(Add(Strings, VolumeLine(VolumeRows_[Row]->Context)), 0, Table.Add(SetupQuestion::Volume, kVolumesForm, Row),
                kDirectoryForm);
    }
    if (VolumeCount_ == 0) {
      EFI_STRING_ID None = Strings.AddAscii("No volumes.");
      Forms.Text(None, 0, 0);
    }
    Forms.Subtitle(Strings.AddAscii(""));
    Forms.Action(Strings.AddAscii("List the volumes again"), 0,
                 Table.Add(SetupQuestion::ListAgain, kVolumesForm));
    Forms.Action(FilterPrompt, 0, Table.Add(SetupQuestion::Filter, kVolumesForm));
  }
  AddMessage(Strings, Forms, (!InDirectory()) ? Message_.Text() : nullptr);
  Forms.End();

  // --- Directory ---
  Forms.Form(kDirectoryForm, Strings.AddAscii("Directory"));
  if (InDirectory()) {
    BROWSE_ENTRY *Entry = Volume();
    ScreenLine Heading = NameLine();
    const CHAR16 *Label = Entry != nullptr ? VolumeLabel(Entry->Context) : nullptr;
    Heading.Add(Label != nullptr && Label[0] != 0 ? Label : u"(no label)");
    Heading.Add(" ");
    Heading.Add(DirectoryPath_.Get());
    Forms.Subtitle(Add(Strings, Heading));
    bool AtRoot = DirectoryPath_[0] == u'\\' && DirectoryPath_[1] == 0;
    Forms.Ref(Strings.AddAscii("<DIR> .."), 0, Table.Add(SetupQuestion::Up, kDirectoryForm), AtRoot ? kVolumesForm : kDirectoryForm);
    if (EFI_ERROR(DirectoryStatus_)) {
      ScreenLine Failed = NameLine();
      Failed.Add("Cannot list ");
      Failed.Add(DirectoryPath_.Get());
      Failed.Add(": ");
      AddStatus(Failed, DirectoryStatus_);
      EFI_STRING_ID Text = Add(Strings, Failed);
      Forms.Text(Text, 0, 0);
    } else {
      ScreenLine Count;
      Count.Add("Entries: ");
      Count.AddDecimal(RowCount_);
      if (PageCount() > 1) {
        Count.Add(", page ");
        Count.AddDecimal(Page_ + 1);
        Count.Add(" of ");
        Count.AddDecimal(PageCount());
      }
      Forms.Subtitle(Add(Strings, Count));
      if (Page_ > 0) Forms.Ref(Strings.AddAscii("Previous page"), 0, Table.Add(SetupQuestion::PreviousPage, kDirectoryForm), kDirectoryForm);
      UINTN First = Page_ * kPageEntries;
      for (UINTN I = 0; I < kPageEntries && First + I < RowCount_; ++I) {
        const BROWSE_FILE_CONTEXT &Listed = Rows_[First + I]->Context;
        ScreenLine Line = NameLine();
        Line.Add(Listed.IsDirectory ? "<DIR> " : "      ");
        if (Listed.IsDirectory) {
          AddHead(Line, EntryOwnName(Listed), kNameColumns + 14);
        } else {
          AddField(Line, EntryOwnName(Listed), kNameColumns);
          Line.Add(" ");
          if (PageSizeKnown_[I]) AddByteCount(Line, PageSizes_[I]);
        }
        Forms.Ref(Add(Strings, Line), 0, Table.Add(SetupQuestion::Entry, kDirectoryForm, First + I),
                  Listed.IsDirectory ? kDirectoryForm : kFileForm);
      }
      if (First + kPageEntries < RowCount_) {
        Forms.Ref(Strings.AddAscii("Next page"), 0, Table.Add(SetupQuestion::NextPage, kDirectoryForm), kDirectoryForm);
      }
    }
    Forms.Subtitle(Strings.AddAscii(""));
    Forms.Action(FilterPrompt, 0, Table.Add(SetupQuestion::Filter, kDirectoryForm));
    AddMessage(Strings, Forms, FileShown() ? nullptr : Message_.Text());
  } else {
    EFI_STRING_ID None = Strings.AddAscii("Nothing chosen.");
    Forms.Text(None, 0, 0);
  }
  Forms.End();

  // --- File ---
  Forms.Form(kFileForm, Strings.AddAscii("File"));
  if (FileShown()) {
    auto Item = [&](const char *Label, const ScreenLine &Value) {
      Forms.Text(Strings.AddAscii(Label), 0, Add(Strings, Value));
    };
    ScreenLine Value = NameLine();
    Value.Add(LastPathSegment(FilePath_.Get()));
    Item("Name", Value);
    Value = NameLine();
    Value.Add(FilePath_.Get());
    Item("Path", Value);
    if (EFI_ERROR(Details_.Status)) {
      Value.Clear();
      Value.Add("cannot be read: ");
      AddStatus(Value, Details_.Status);
      Item("Details", Value);
    } else {
      Value.Clear();
      AddByteCount(Value, Details_.Size);
      Item("Size", Value);
      Value.Clear();
      AddTime(Value, Details_.Modified);
      Item("Modified", Value);
      Value.Clear();
      AddTime(Value, Details_.Created);
      Item("Created", Value);
      Value.Clear();
      AddTime(Value, Details_.Accessed);
      Item("Last access", Value);
      Value.Clear();
      AddFileAttributes(Value, Details_.Attribute);
      Item("Attributes", Value);
    }
    Value = NameLine();
    Value.Add(FileLocation_.Get());
    Item("Device path", Value);
    if (!EFI_ERROR(Details_.Status)) {
      // What the headers say, in the console browser's words.
      Value.Clear();
      if (IsStartableImage(Image_)) {
        Value.Add("A ");
        AddImageKind(Value, Image_);
      } else {
        Value.Add("This file ");
        AddImageVerdict(Value, Image_);
      }
      Value.Add(".");
      Forms.Text(Add(Strings, Value), 0, 0);
    }
    FileActions Offered = OfferedFileActions(Image_, Environment_.SystemTable->RuntimeServices != nullptr);
    if (Offered.Count > 0 && FileDevicePath_.Get() != nullptr) Forms.Subtitle(Strings.AddAscii(""));
    for (UINTN I = 0; I < Offered.Count && FileDevicePath_.Get() != nullptr; ++I) {
      FileAction Action = Offered.Items[I];
      SetupQuestion Kind = Action == FileAction::Start           ? SetupQuestion::Start
                           : Action == FileAction::AddBootOption ? SetupQuestion::AddBoot
                                                                 : SetupQuestion::AddDriver;
      Forms.Action(Strings.AddAscii(FileActionLabel(Action)), 0, Table.Add(Kind, kFileForm));
    }
    AddMessage(Strings, Forms, Message_.Text());
    Forms.Subtitle(Strings.AddAscii(""));
    Forms.Ref(Strings.AddAscii("Back to the directory"), 0,
              Table.Add(SetupQuestion::BackToDirectory, kFileForm), kDirectoryForm);
  } else {
    EFI_STRING_ID None = Strings.AddAscii("Nothing chosen.");
    Forms.Text(None, 0, 0);
  }
  Forms.End();
  Forms.End();  // the form set

  if (Strings.Failed() || Forms.Failed()) return EFI_OUT_OF_RESOURCES;
  Slots_.Reset(Slots.Release());
  SlotCount_ = Table.Count();
  return EFI_SUCCESS;
}
