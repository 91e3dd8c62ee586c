// The browser's screens, drawn into a frame of text rows:
//
//   row 0       title: the volume list, the directory's full path, or File
//   row 1       the filters in force and the volume shown
//   row 2       column headings
//   rows 3..    the list, the selected row marked "> " and highlighted
//   row n-2     a message, or where the selection is
//   row n-1     the keys
//
// The "> " mark carries the selection on a terminal that shows no colours.
// When the list runs past the screen, the heading row ends with how many
// rows are above it and the row below the list with how many are below.
#include "browser.h"
#include "display_text.h"
#include "support/text.h"

namespace {

using Line = ScreenLine;

// Columns the rows may fill: all but the last.
UINTN Usable(const ScreenFrame &Frame) { return Frame.Columns > 1 ? Frame.Columns - 1 : 0; }

void SetRow(ScreenFrame &Frame, UINTN Row, const Line &Text) {
  if (Row >= Frame.Rows) return;
  UINTN Width = Usable(Frame);
  CHAR16 *Cells = Frame.Text[Row];
  const CHAR16 *Units = Text.Text();
  UINTN I = 0;
  for (; I < Width && Units[I] != 0; ++I) Cells[I] = Units[I];
  for (; I < Width; ++I) Cells[I] = u' ';
  Cells[Width] = 0;
}

// Mark in the last columns of Row, if the row leaves them blank with two
// blanks before: what is on the row matters more.
void SetRowEnd(ScreenFrame &Frame, UINTN Row, const Line &Mark) {
  UINTN Width = Usable(Frame);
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
  UINTN Width = Usable(Frame) > 2 ? Usable(Frame) - 2 : 1;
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

}  // namespace

void Browser::DrawFrameLines(ScreenFrame &Frame) const {
  // The filters as the driver took them, in words.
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

  // The keys, in words where the console is wide enough.
  const char *Keys = "Up/Down PgUp/PgDn  Enter:open  Bksp/Esc:back  R:relist  F:.efi  H:hide  Q:quit";
  const char *Narrow = "Arrows Enter Bksp R F:.efi H:hide Q:quit";
  if (View_ == BrowserView::File && ImagePath() != nullptr) {
    Keys = "Up/Down: choose   Enter: do it   Any other key: back to the directory   Q: quit";
    Narrow = "Up/Down Enter  Other: back  Q: quit";
  } else if (View_ == BrowserView::File) {
    Keys = "Any key: back to the directory   Q: quit";
    Narrow = "Any key: back  Q: quit";
  } else if (Depth_ == 0) {
    Keys = "Up/Down PgUp/PgDn  Enter:open  R:relist  F:.efi  H:hide  Q:quit";
    Narrow = "Arrows Enter R F:.efi H:hide Q:quit";
  }
  Line Bottom;
  Bottom.Add(Keys);
  if (Bottom.Length() > Usable(Frame)) {
    Bottom.Clear();
    Bottom.Add(Narrow);
  }
  SetRow(Frame, Frame.Rows - 1, Bottom);

  Line Status;
  // An image's details show what an action did under the actions, wrapped.
  if (ImagePath() != nullptr) {
    Status.Add(FileActionHint(Actions_.Items[Actions_.Selected]));
  } else if (Message_.Length() > 0) {
    Status.Add(Message_.Text());
  } else if (View_ == BrowserView::File && FileNamedImage_) {
    Status.Add(LastPathSegment(FilePath_.Get()));
    Status.Add(u' ');
    AddImageVerdict(Status, Details_.Image);
  } else if (View_ != BrowserView::File) {
    const EntryRows &Rows = Current();
    if (Rows.RowCount > 0) {
      Status.Add("Row ");
      Status.AddDecimal(Rows.Selected + 1);
      Status.Add(" of ");
      Status.AddDecimal(Rows.RowCount);
    }
  }
  SetRow(Frame, Frame.Rows - 2, Status);
  if (View_ != BrowserView::File) MarkScrolling(Frame, Current(), ListRows());
}

void Browser::DrawVolumes(ScreenFrame &Frame) const {
  UINTN Width = Usable(Frame);
  Line Title;
  Title.Add("FileBrowser - volumes (");
  Title.AddDecimal(Volumes_.RowCount);
  Title.Add(")");
  SetRow(Frame, 0, Title);

  // Number, label, kind, then the device and product texts share what is
  // left: the product as much as its longest text needs, up to two fifths,
  // the device the rest. The screen's width goes to them.
  constexpr UINTN kLabel = 12, kKind = 9, kProductHeading = 7;
  UINTN Number = Digits(Volumes_.RowCount);
  UINTN Fixed = 2 + Number + 2 + kLabel + 1 + kKind + 1;
  UINTN Rest = Width > Fixed + 3 ? Width - Fixed : 3;
  UINTN Product = kProductHeading;
  for (UINTN Row = 0; Row < Volumes_.RowCount; ++Row) {
    TextBuffer Text;
    AddDeviceText(Text, Volumes_.Rows[Row]->Context.ProductName);
    if (Text.Length() > Product) Product = Text.Length();
  }
  if (Product > Rest * 2 / 5) Product = Rest * 2 / 5;
  UINTN Device = Rest - Product - 1;
  Line Heading;
  Heading.AddSpaces(2 + Number - 1);
  Heading.Add("#  ");
  AddAsciiField(Heading, "Label", kLabel + 1);
  AddAsciiField(Heading, "Kind", kKind + 1);
  AddAsciiField(Heading, "Device", Device + 1);
  Heading.Add("Product");
  SetRow(Frame, 2, Heading);

  UINTN Visible = ListRows();
  if (Volumes_.RowCount == 0) {
    Line Empty;
    Empty.Add("  (no volumes)");
    SetRow(Frame, 3, Empty);
    return;
  }
  for (UINTN I = 0; I < Visible && Volumes_.Top + I < Volumes_.RowCount; ++I) {
    UINTN Row = Volumes_.Top + I;
    const BROWSE_FILE_CONTEXT &Volume = Volumes_.Rows[Row]->Context;
    Line Out;
    Out.Add(Row == Volumes_.Selected ? "> " : "  ");
    Out.AddSpaces(Number - Digits(Row + 1));
    Out.AddDecimal(Row + 1);
    Out.AddSpaces(2);
    TextBuffer Label;
    AddLabel(Label, Volume);
    AddField(Out, Label.Text(), kLabel);
    Out.Add(u' ');
    AddAsciiField(Out, DeviceKindLabel(Volume.DeviceKind), kKind + 1);
    TextBuffer DeviceText;
    AddDeviceText(DeviceText, Volume.DeviceName);
    AddField(Out, DeviceText.Text(), Device);
    Out.Add(u' ');
    TextBuffer ProductText;
    AddDeviceText(ProductText, Volume.ProductName);
    AddField(Out, ProductText.Text(), Product);
    SetRow(Frame, 3 + I, Out);
    if (Row == Volumes_.Selected) Frame.Highlight = 3 + I;
  }
}

void Browser::DrawDirectory(ScreenFrame &Frame) const {
  UINTN Width = Usable(Frame);
  const DirectoryLevel &Top = Levels_[Depth_ - 1];
  Line Title;
  AddTail(Title, Top.Path, Width);
  SetRow(Frame, 0, Title);

  // The ".." row is not an entry of the directory.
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

  UINTN NameWidth = Width > 8 ? Width - 8 : 0;
  UINTN Visible = ListRows();
  for (UINTN I = 0; I < Visible && Rows.Top + I < Rows.RowCount; ++I) {
    UINTN Row = Rows.Top + I;
    const BROWSE_ENTRY *Entry = Rows.Rows[Row];
    Line Out;
    Out.Add(Row == Rows.Selected ? "> " : "  ");
    if (Entry == nullptr) {
      Out.Add("<DIR> ..");
    } else {
      Out.Add(Entry->Context.IsDirectory ? "<DIR> " : "      ");
      AddHead(Out, EntryOwnName(Entry->Context), NameWidth);
    }
    SetRow(Frame, 3 + I, Out);
    if (Row == Rows.Selected) Frame.Highlight = 3 + I;
  }
}

void Browser::DrawFile(ScreenFrame &Frame) const {
  UINTN Width = Usable(Frame);
  Line Title;
  Title.Add("File: ");
  AddTail(Title, LastPathSegment(FilePath_.Get()), Width > 6 ? Width - 6 : 0);
  SetRow(Frame, 0, Title);
  UINTN Limit = Frame.Rows - 2;
  Line Heading;
  Heading.Add("Path:");
  SetRow(Frame, 2, Heading);
  UINTN Row = DrawWrapped(Frame, 3, Limit, FilePath_.Get()) + 1;

  // What the file itself says, or why it could not be asked.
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
  } else {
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
  }
  Row = DrawFileActions(Frame, Row, Limit);
  ++Row;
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
  if (Frame.Rows < 7 || Frame.Columns < 40) {
    Line Small;
    Small.Add("Console too small");
    SetRow(Frame, 0, Small);
    return;
  }
  switch (View_) {
    case BrowserView::Volumes:
      DrawVolumes(Frame);
      break;
    case BrowserView::Directory:
      DrawDirectory(Frame);
      break;
    case BrowserView::File:
      DrawFile(Frame);
      break;
  }
  DrawFrameLines(Frame);
}
