// The browser's screens, drawn into a frame of text rows:
//
//   row 0       title: the volume list, the directory's full path, or File
//   row 1       the filters in force and the volume shown
//   row 2       the volumes' column headings, or a directory's count
//   rows 3..    the list, the selected row marked "> " and highlighted
//   row n-2     a message, the search line or the name being typed, or
//               where the selection is
//   row n-1     the keys
//
// A directory's rows show each file's size and, where the width leaves the
// name room, its modification date: what ReadShownFacts read, blank until
// it has (a row whose file could not be read shows "?").
//
// The "> " mark carries the selection on a terminal that shows no colours.
// When the list runs past the screen, the heading row ends with how many
// rows are above it and the row below the list with how many are below.
#include "browser.h"
#include "display_text.h"
#include "frame_rows.h"
#include "support/text.h"
#include "text_mode.h"

namespace {

using Line = ScreenLine;

// Mark in the last columns of Row, if the row leaves them blank with two
// blanks before: what is on the row matters more.
void SetRowEnd(ScreenFrame &Frame, UINTN Row, const Line &Mark) {
  UINTN Width = UsableColumns(Frame);
  UINTN Length = Mark.Length();
  if (Row >= Frame.Rows || Length + 2 > Width) return;
  CHAR16 *Cells = Frame.Text[Row];
  for (UINTN I = Width - Length - 2; I < Width; ++I) {
    if (Cells[I] != u' ') return;
  }
  for (UINTN I = 0; I < Length; ++I) Cells[Width - Length + I] = Mark.Text()[I];
}

void MarkScrolling(ScreenFrame &Frame, const EntryRows &Rows, UINTN Visible) {
  if (Rows.Top > 0) {
    Line Above;
    Above.Add("^ ");
    Above.AddDecimal(Rows.Top);
    Above.Add(" more above");
    SetRowEnd(Frame, 2, Above);
  }
  UINTN Shown = Rows.Top + Visible;
  if (Shown < Rows.RowCount) {
    Line Below;
    Below.Add("v ");
    Below.AddDecimal(Rows.RowCount - Shown);
    Below.Add(" more below");
    SetRowEnd(Frame, Frame.Rows - 2, Below);
  }
}

UINTN Digits(UINTN Value) {
  UINTN Count = 1;
  while (Value >= 10) {
    Value /= 10;
    ++Count;
  }
  return Count;
}

// Room for any text a field shows, with units to spare to know it was cut.
using TextBuffer = TextLine<kMaxScreenColumns + 16>;

// A device text as the screen shows it: without padding, and when the
// driver knew no name and gave where the device is, saying so.
void AddDeviceText(TextBuffer &Out, const CHAR16 *Text) {
  if (Text == nullptr) {
    Out.Add("-");
    return;
  }
  CHAR16 Trimmed[kMaxScreenColumns + 16];
  TrimPadding(Text, Trimmed, sizeof(Trimmed) / sizeof(Trimmed[0]));
  if (IsOnlyADevicePath(Trimmed)) Out.Add("unnamed device at ");
  Out.Add(Trimmed);
}

// The volume's label without padding; "-" when it has none to read.
template <UINTN Capacity>
void AddLabel(TextLine<Capacity> &Out, const BROWSE_FILE_CONTEXT &Volume) {
  const auto *Label = static_cast<const CHAR16 *>(Volume.VolumeLabel);
  if (Label == nullptr) {
    Out.Add("-");
    return;
  }
  CHAR16 Trimmed[kMaxScreenColumns + 16];
  TrimPadding(Label, Trimmed, sizeof(Trimmed) / sizeof(Trimmed[0]));
  Out.Add(Trimmed);
}

// Wraps Text over rows from Row on, stopping before Limit. Returns the row
// after the last one written.
UINTN DrawWrapped(ScreenFrame &Frame, UINTN Row, UINTN Limit, const CHAR16 *Text) {
  UINTN Width = UsableColumns(Frame) > 2 ? UsableColumns(Frame) - 2 : 1;
  if (Text == nullptr) Text = u"-";
  UINTN Length = TextLength(Text);
  UINTN Done = 0;
  do {
    if (Row >= Limit) return Row;
    Line Out;
    Out.AddSpaces(2);
    bool Last = Row + 1 == Limit && Length - Done > Width;
    UINTN Take = Length - Done < Width ? Length - Done : Width;
    if (Last) Take = Width - kCutMarkWidth;
    for (UINTN I = 0; I < Take; ++I) Out.Add(Text[Done + I]);
    if (Last) Out.Add(kCutMark);
    SetRow(Frame, Row++, Out);
    Done += Take;
  } while (Done < Length);
  return Row;
}

// Where a directory's row puts each part. The size fits any FAT file
// (4,294,967,295); a larger one takes the room before it.
constexpr UINTN kEntryMark = 2, kEntryKind = 6, kEntrySize = 13, kEntryDate = 19;
constexpr UINTN kMinNameWithDate = 24;

struct EntryColumns {
  UINTN Name;
  bool Date;
};

EntryColumns EntryColumnsFor(UINTN Width) {
  UINTN Fixed = kEntryMark + kEntryKind + 1 + kEntrySize;
  UINTN Rest = Width > Fixed ? Width - Fixed : 0;
  if (Rest >= kMinNameWithDate + 2 + kEntryDate) return EntryColumns{Rest - 2 - kEntryDate, true};
  return EntryColumns{Rest, false};
}

// The size right-aligned in its column: blank for a directory and for a
// file not read yet, "?" for one that could not be read.
void AddEntrySize(Line &Out, const BROWSE_FILE_CONTEXT &Entry, const EntryFacts *Facts) {
  Line Size;
  if (Facts != nullptr && Facts->Known && !Entry.IsDirectory) {
    if (EFI_ERROR(Facts->Status)) {
      Size.Add("?");
    } else {
      AddGroupedDecimal(Size, Facts->Size);
    }
  }
  if (Size.Length() < kEntrySize) Out.AddSpaces(kEntrySize - Size.Length());
  Out.Add(Size.Text());
}

// The keys of a screen in as many words as the width takes: the first of
// the three that fits.
struct KeyTexts {
  const char *Wide;
  const char *Medium;
  const char *Narrow;
};

constexpr KeyTexts kDirectoryKeys = {
    "Up/Down PgUp/PgDn  Enter:open  Bksp/Esc:back  /:search  R:relist  F:.efi  H:hide  ?:help  Q:quit",
    "Up/Down Enter:open Bksp:back /:search R:relist F:.efi H:hide ?:help Q:quit", "Arrows Enter Bksp / R F H ?:help Q:quit"};
constexpr KeyTexts kVolumeKeys = {"Up/Down PgUp/PgDn  Enter:open  /:search  R:relist  F:.efi  H:hide  ?:help  Q:quit",
                                  "Up/Down Enter:open /:search R:relist F:.efi H:hide ?:help Q:quit",
                                  "Arrows Enter / R F H ?:help Q:quit"};
constexpr KeyTexts kImageKeys = {"Up/Down: choose   Enter: do it   Any other key: back to the directory   Q: quit",
                                 "Up/Down: choose   Enter: do it   Any other key: back to the directory   Q: quit",
                                 "Up/Down Enter  Other: back  Q: quit"};
constexpr KeyTexts kFileKeys = {"Any key: back to the directory   Q: quit", "Any key: back to the directory   Q: quit",
                                "Any key: back  Q: quit"};
constexpr KeyTexts kHelpKeys = {"Any key: back", "Any key: back", "Any key: back"};

}  // namespace

void Browser::DrawFilterState(ScreenFrame &Frame) const {
  Line State;
  State.Add("Files: ");
  if (SuffixOn_) {
    State.Add(kBrowseSuffix);
    State.Add(" only");
  } else {
    State.Add("all");
  }
  State.Add("   Directories: ");
  if (HideOn_) {
    State.Add("all but ");
    State.Add(HideName_);
  } else {
    State.Add("all");
  }
  if (Depth_ > 0 && CurrentVolume() != nullptr) {
    State.Add("   Volume ");
    State.AddDecimal(VolumeIndex_ + 1);
    State.Add(": ");
    AddLabel(State, CurrentVolume()->Context);
  }
  SetRow(Frame, 1, State);
}

void Browser::DrawKeys(ScreenFrame &Frame) const {
  const KeyTexts *Keys = Depth_ == 0 ? &kVolumeKeys : &kDirectoryKeys;
  if (HelpShown_) {
    Keys = &kHelpKeys;
  } else if (View_ == BrowserView::File) {
    Keys = ImagePath() != nullptr ? &kImageKeys : &kFileKeys;
  }
  Line Bottom;
  const char *Choices[] = {Keys->Wide, Keys->Medium, Keys->Narrow};
  for (const char *Text : Choices) {
    Bottom.Clear();
    Bottom.Add(Text);
    if (Bottom.Length() <= UsableColumns(Frame)) break;
  }
  SetRow(Frame, Frame.Rows - 1, Bottom);
}

// The search line or the name being typed, else on an image's details what
// Enter would do, else the message, else where the selection is, counted
// as the heading counts: volumes, or a directory's entries without the
// ".." row.
void Browser::DrawStatus(ScreenFrame &Frame) const {
  Line Status;
  const EntryRows &Rows = Current();
  if (Searching_) {
    Status.Add("Search: ");
    for (UINTN I = 0; I < SearchLength_; ++I) Status.Add(Search_[I]);
    if (!SearchFound_) Status.Add("   (no name holds it)");
  } else if (TypedLength_ > 0) {
    Status.Add("Go to: ");
    Status.Add(Typed_);
    if (!TypedFound_) Status.Add("   (no name starts so)");
  } else if (ImagePath() != nullptr) {
    // An image's details show what an action did under the actions, wrapped.
    Status.Add(FileActionHint(Actions_.Items[Actions_.Selected]));
  } else if (Message_.Length() > 0) {
    Status.Add(Message_.Text());
  } else if (View_ == BrowserView::File && FileNamedImage_) {
    Status.Add(LastPathSegment(FilePath_.Get()));
    Status.Add(u' ');
    AddImageVerdict(Status, Details_.Image);
  } else if (View_ == BrowserView::Volumes && Rows.RowCount > 0) {
    Status.Add("Volume ");
    Status.AddDecimal(Rows.Selected + 1);
    Status.Add(" of ");
    Status.AddDecimal(Rows.RowCount);
  } else if (View_ == BrowserView::Directory && Rows.RowCount > 0 && Rows.Rows[Rows.Selected] == nullptr) {
    Status.Add("..: up one directory");
  } else if (View_ == BrowserView::Directory && Rows.RowCount > 0) {
    Status.Add("Entry ");
    Status.AddDecimal(Rows.Selected);
    Status.Add(" of ");
    Status.AddDecimal(Rows.RowCount - 1);
  }
  SetRow(Frame, Frame.Rows - 2, Status);
}

void Browser::DrawFrameLines(ScreenFrame &Frame) const {
  if (!HelpShown_) DrawFilterState(Frame);
  DrawKeys(Frame);
  if (HelpShown_) return;
  DrawStatus(Frame);
  if (View_ != BrowserView::File) MarkScrolling(Frame, Current(), ListRows());
}

// Number, label, kind, then the device and product texts share what is
// left: the product as much as its longest text needs, up to two fifths,
// the device the rest. The screen's width goes to them.
struct VolumeColumns {
  static constexpr UINTN kLabel = 12, kKind = 9, kProductHeading = 7;
  UINTN Number;
  UINTN Device;
  UINTN Product;
};

namespace {

VolumeColumns VolumeColumnsFor(const EntryRows &Volumes, UINTN Width) {
  VolumeColumns Widths{};
  Widths.Number = Digits(Volumes.RowCount);
  UINTN Fixed = 2 + Widths.Number + 2 + VolumeColumns::kLabel + 1 + VolumeColumns::kKind + 1;
  UINTN Rest = Width > Fixed + 3 ? Width - Fixed : 3;
  Widths.Product = VolumeColumns::kProductHeading;
  for (UINTN Row = 0; Row < Volumes.RowCount; ++Row) {
    TextBuffer Text;
    AddDeviceText(Text, Volumes.Rows[Row]->Context.ProductName);
    if (Text.Length() > Widths.Product) Widths.Product = Text.Length();
  }
  if (Widths.Product > Rest * 2 / 5) Widths.Product = Rest * 2 / 5;
  Widths.Device = Rest - Widths.Product - 1;
  return Widths;
}

}  // namespace

void Browser::DrawVolumeRow(ScreenFrame &Frame, UINTN Row, UINTN ScreenRow, const VolumeColumns &Widths) const {
  const BROWSE_FILE_CONTEXT &Volume = Volumes_.Rows[Row]->Context;
  Line Out;
  Out.Add(Row == Volumes_.Selected ? "> " : "  ");
  Out.AddSpaces(Widths.Number - Digits(Row + 1));
  Out.AddDecimal(Row + 1);
  Out.AddSpaces(2);
  TextBuffer Label;
  AddLabel(Label, Volume);
  AddField(Out, Label.Text(), VolumeColumns::kLabel);
  Out.Add(u' ');
  AddAsciiField(Out, DeviceKindLabel(Volume.DeviceKind), VolumeColumns::kKind + 1);
  TextBuffer DeviceText;
  AddDeviceText(DeviceText, Volume.DeviceName);
  AddField(Out, DeviceText.Text(), Widths.Device);
  Out.Add(u' ');
  TextBuffer ProductText;
  AddDeviceText(ProductText, Volume.ProductName);
  AddField(Out, ProductText.Text(), Widths.Product);
  SetRow(Frame, ScreenRow, Out);
  if (Row == Volumes_.Selected) Frame.Highlight = ScreenRow;
}

void Browser::DrawVolumes(ScreenFrame &Frame) const {
  UINTN Width = UsableColumns(Frame);
  Line Title;
  Title.Add("FileBrowser - volumes (");
  Title.AddDecimal(Volumes_.RowCount);
  Title.Add(")");
  SetRow(Frame, 0, Title);

  VolumeColumns Widths = VolumeColumnsFor(Volumes_, Width);
  Line Heading;
  Heading.AddSpaces(2 + Widths.Number - 1);
  Heading.Add("#  ");
  AddAsciiField(Heading, "Label", VolumeColumns::kLabel + 1);
  AddAsciiField(Heading, "Kind", VolumeColumns::kKind + 1);
  AddAsciiField(Heading, "Device", Widths.Device + 1);
  Heading.Add("Product");
  SetRow(Frame, 2, Heading);

  if (Volumes_.RowCount == 0) {
    Line Empty;
    Empty.Add("  (no volumes)");
    SetRow(Frame, 3, Empty);
    return;
  }
  UINTN Visible = ListRows();
  for (UINTN I = 0; I < Visible && Volumes_.Top + I < Volumes_.RowCount; ++I) DrawVolumeRow(Frame, Volumes_.Top + I, 3 + I, Widths);
}

// The ".." row is not an entry of the directory: the count leaves it out,
// as the status row does.
void Browser::DrawDirectoryHeading(ScreenFrame &Frame, const DirectoryLevel &Top) const {
  const EntryRows &Rows = Top.Entries;
  UINTN Entries = Rows.RowCount > 0 ? Rows.RowCount - 1 : 0;
  Line Heading;
  if (Entries == 0 && Top.HiddenByFilters > 0) {
    Heading.Add("  Nothing shown: the filters hide ");
    Heading.AddDecimal(Top.HiddenByFilters);
    Heading.Add(Top.HiddenByFilters == 1 ? " entry" : " entries");
  } else if (Entries == 0) {
    Heading.Add("  Empty directory");
  } else {
    Heading.Add("  Entries: ");
    Heading.AddDecimal(Entries);
  }
  SetRow(Frame, 2, Heading);
}

void Browser::DrawEntryRow(ScreenFrame &Frame, const EntryRows &Rows, UINTN Row, UINTN ScreenRow) const {
  const BROWSE_ENTRY *Entry = Rows.Rows[Row];
  Line Out;
  Out.Add(Row == Rows.Selected ? "> " : "  ");
  if (Entry == nullptr) {
    Out.Add("<DIR> ..");
  } else {
    const BROWSE_FILE_CONTEXT &Context = Entry->Context;
    const EntryFacts *Facts = Rows.Facts ? &Rows.Facts[Row] : nullptr;
    EntryColumns Columns = EntryColumnsFor(UsableColumns(Frame));
    Out.Add(Context.IsDirectory ? "<DIR> " : "      ");
    AddField(Out, EntryOwnName(Context), Columns.Name);
    Out.Add(u' ');
    AddEntrySize(Out, Context, Facts);
    if (Columns.Date && Facts != nullptr && Facts->Known && !EFI_ERROR(Facts->Status)) {
      Out.AddSpaces(2);
      AddTime(Out, Facts->Modified);
    }
  }
  SetRow(Frame, ScreenRow, Out);
  if (Row == Rows.Selected) Frame.Highlight = ScreenRow;
}

void Browser::DrawDirectory(ScreenFrame &Frame) const {
  const DirectoryLevel &Top = Levels_[Depth_ - 1];
  Line Title;
  AddTail(Title, Top.Path, UsableColumns(Frame));
  SetRow(Frame, 0, Title);
  DrawDirectoryHeading(Frame, Top);
  const EntryRows &Rows = Top.Entries;
  UINTN Visible = ListRows();
  for (UINTN I = 0; I < Visible && Rows.Top + I < Rows.RowCount; ++I) DrawEntryRow(Frame, Rows, Rows.Top + I, 3 + I);
}

// What the file itself says, or why it could not be asked, from Row on.
// Returns the row after the last one written.
UINTN Browser::DrawFileDetails(ScreenFrame &Frame, UINTN Row, UINTN Limit) const {
  struct Item {
    const char *Label;
    enum { Size, Modified, Created, Accessed, Attributes } What;
  } constexpr Items[] = {{"Size:", Item::Size},
                         {"Modified:", Item::Modified},
                         {"Created:", Item::Created},
                         {"Last access:", Item::Accessed},
                         {"Attributes:", Item::Attributes}};
  constexpr UINTN kLabelWidth = 14;
  if (EFI_ERROR(Details_.Status)) {
    Line Failed;
    AddAsciiField(Failed, "Details:", kLabelWidth);
    Failed.Add("not read: ");
    AddStatus(Failed, Details_.Status);
    if (Row < Limit) SetRow(Frame, Row++, Failed);
    return Row;
  }
  for (const Item &Each : Items) {
    if (Row >= Limit) break;
    Line Out;
    AddAsciiField(Out, Each.Label, kLabelWidth);
    switch (Each.What) {
      case Item::Size:
        AddByteCount(Out, Details_.Size);
        break;
      case Item::Modified:
        AddTime(Out, Details_.Modified);
        break;
      case Item::Created:
        AddTime(Out, Details_.Created);
        break;
      case Item::Accessed:
        AddTime(Out, Details_.Accessed);
        break;
      case Item::Attributes:
        AddFileAttributes(Out, Details_.Attribute);
        break;
    }
    SetRow(Frame, Row++, Out);
  }
  return Row;
}

void Browser::DrawFile(ScreenFrame &Frame) const {
  UINTN Width = UsableColumns(Frame);
  Line Title;
  Title.Add("File: ");
  AddTail(Title, LastPathSegment(FilePath_.Get()), Width > 6 ? Width - 6 : 0);
  SetRow(Frame, 0, Title);
  UINTN Limit = Frame.Rows - 2;
  Line Heading;
  Heading.Add("Path:");
  SetRow(Frame, 2, Heading);
  UINTN Row = DrawWrapped(Frame, 3, Limit, FilePath_.Get()) + 1;
  Row = DrawFileDetails(Frame, Row, Limit);
  Row = DrawFileActions(Frame, Row, Limit) + 1;
  if (Row < Limit) {
    Line Location;
    Location.Add("Device path:");
    SetRow(Frame, Row++, Location);
    DrawWrapped(Frame, Row, Limit, FileLocation_.Get());
  }
}

// What the headers say an image is, then the actions, the chosen one
// marked "> " and highlighted, and what the last one did. Returns the row
// after the last one written.
UINTN Browser::DrawFileActions(ScreenFrame &Frame, UINTN Row, UINTN Limit) const {
  if (Actions_.Count == 0) return Row;
  if (Row < Limit) {
    Line Kind;
    AddAsciiField(Kind, "Image:", 14);
    AddImageKind(Kind, Details_.Image);
    SetRow(Frame, Row++, Kind);
  }
  ++Row;
  for (UINTN I = 0; I < Actions_.Count && Row < Limit; ++I) {
    Line Item;
    Item.Add(I == Actions_.Selected ? "> " : "  ");
    Item.Add(FileActionLabel(Actions_.Items[I]));
    if (I == Actions_.Selected) Frame.Highlight = Row;
    SetRow(Frame, Row++, Item);
  }
  if (Message_.Length() > 0 && Row + 1 < Limit) Row = DrawWrapped(Frame, Row + 1, Limit, Message_.Text());
  return Row;
}

void Browser::Draw(ScreenFrame &Frame) const {
  Frame.Columns = Setup_.Columns;
  Frame.Rows = Setup_.Rows;
  Frame.Highlight = kNoHighlight;
  Line Blank;
  for (UINTN Row = 0; Row < Frame.Rows; ++Row) SetRow(Frame, Row, Blank);
  // Too small for the layout: say so rather than overlap the rows.
  if (Frame.Rows < 7 || Frame.Columns < kMinBrowserColumns) {
    Line Small;
    Small.Add("Console too small");
    SetRow(Frame, 0, Small);
    return;
  }
  if (HelpShown_) {
    DrawHelp(Frame);
  } else if (View_ == BrowserView::Volumes) {
    DrawVolumes(Frame);
  } else if (View_ == BrowserView::Directory) {
    DrawDirectory(Frame);
  } else {
    DrawFile(Frame);
  }
  DrawFrameLines(Frame);
}
