#include "display_text.h"

#include "platform/protocols/file.h"
#include "support/status_names.h"
#include "support/text.h"

namespace {

bool IsLetter(CHAR16 Unit) { return (Unit >= u'A' && Unit <= u'Z') || (Unit >= u'a' && Unit <= u'z'); }
bool IsDigit(CHAR16 Unit) { return Unit >= u'0' && Unit <= u'9'; }

}  // namespace

void TrimPadding(const CHAR16 *Text, CHAR16 *Out, UINTN Capacity) {
  if (Capacity == 0) return;
  UINTN Length = 0;
  UINTN Blanks = 0;  // blanks seen since the last unit copied
  for (UINTN I = 0; Text != nullptr && Text[I] != 0 && Length + 1 < Capacity; ++I) {
    CHAR16 Unit = Text[I];
    if (Unit == u' ') {
      ++Blanks;
      continue;
    }
    bool Padding = Blanks > 1 && Unit == u'-';
    if (Blanks > 0 && Length > 0 && !Padding) {
      if (Length + 2 >= Capacity) break;
      Out[Length++] = u' ';
    }
    Blanks = 0;
    Out[Length++] = Unit;
  }
  Out[Length] = 0;
}

void AddField(ScreenLine &Out, const CHAR16 *Text, UINTN Width) {
  UINTN Before = Out.Length();
  AddHead(Out, Text, Width);
  Out.AddSpaces(Width - (Out.Length() - Before));
}

namespace {

// Text in a place of Width columns: the units kept, and whether the mark
// shows that the rest was cut (not when the place is too narrow for it).
struct Cut {
  const CHAR16 *Text;
  UINTN Length;
  UINTN Keep;
  bool Marked;
};

Cut CutToWidth(const CHAR16 *Text, UINTN Width) {
  if (Text == nullptr) Text = u"-";
  UINTN Length = TextLength(Text);
  if (Length <= Width) return Cut{Text, Length, Length, false};
  if (Width <= kCutMarkWidth) return Cut{Text, Length, Width, false};
  return Cut{Text, Length, Width - kCutMarkWidth, true};
}

}  // namespace

void AddHead(ScreenLine &Out, const CHAR16 *Text, UINTN Width) {
  Cut Shown = CutToWidth(Text, Width);
  for (UINTN I = 0; I < Shown.Keep; ++I) Out.Add(Shown.Text[I]);
  if (Shown.Marked) Out.Add(kCutMark);
}

void AddTail(ScreenLine &Out, const CHAR16 *Text, UINTN Width) {
  Cut Shown = CutToWidth(Text, Width);
  if (Shown.Marked) Out.Add(kCutMark);
  Out.Add(Shown.Text + Shown.Length - Shown.Keep);
}

void AddAsciiField(ScreenLine &Out, const char *Text, UINTN Width) {
  UINTN I = 0;
  for (; Text[I] != 0 && I < Width; ++I) Out.Add(static_cast<CHAR16>(Text[I]));
  Out.AddSpaces(Width - I);
}

void AddGroupedDecimal(ScreenLine &Out, UINT64 Value) {
  char Digits[32];
  UINTN Count = 0;
  do {
    if (Count % 4 == 3) Digits[Count++] = ',';
    Digits[Count++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count > 0) Out.Add(static_cast<CHAR16>(Digits[--Count]));
}

void AddByteCount(ScreenLine &Out, UINT64 Bytes) {
  AddGroupedDecimal(Out, Bytes);
  Out.Add(" bytes");
}

namespace {

void AddTwoDigits(ScreenLine &Out, UINTN Value) {
  Out.Add(static_cast<CHAR16>(u'0' + Value / 10 % 10));
  Out.Add(static_cast<CHAR16>(u'0' + Value % 10));
}

}  // namespace

void AddTime(ScreenLine &Out, const EFI_TIME &Time) {
  if (Time.Year == 0 && Time.Month == 0 && Time.Day == 0 && Time.Hour == 0 && Time.Minute == 0 && Time.Second == 0) {
    Out.Add("-");
    return;
  }
  Out.AddDecimal(Time.Year);
  Out.Add(u'-');
  AddTwoDigits(Out, Time.Month);
  Out.Add(u'-');
  AddTwoDigits(Out, Time.Day);
  if (Time.Hour == 0 && Time.Minute == 0 && Time.Second == 0) return;
  Out.Add(u' ');
  AddTwoDigits(Out, Time.Hour);
  Out.Add(u':');
  AddTwoDigits(Out, Time.Minute);
  Out.Add(u':');
  AddTwoDigits(Out, Time.Second);
}

void AddFileAttributes(ScreenLine &Out, UINT64 Attribute) {
  struct Word {
    UINT64 Bit;
    const char *Text;
  } constexpr Words[] = {{EFI_FILE_READ_ONLY, "read-only"}, {EFI_FILE_HIDDEN, "hidden"}, {EFI_FILE_SYSTEM, "system"}, {EFI_FILE_ARCHIVE, "archive"}};
  bool Any = false;
  for (const Word &Each : Words) {
    if ((Attribute & Each.Bit) == 0) continue;
    if (Any) Out.Add(", ");
    Out.Add(Each.Text);
    Any = true;
  }
  if (!Any) Out.Add("none");
}

void AddStatus(ScreenLine &Out, EFI_STATUS Status) {
  const char *Name = StatusName(Status);
  if (Name == nullptr) {
    Out.Add("status ");
    Out.AddHex(Status, 16);
    return;
  }
  Out.Add(StatusWords(Status));
  Out.Add(" (");
  Out.Add(Name);
  Out.Add(")");
}

// Node names are a letter and more letters or digits ("IPv4"), each
// followed by a bracketed part; nodes are joined by '/'. No blank anywhere.
bool IsOnlyADevicePath(const CHAR16 *Text) {
  if (Text == nullptr) return false;
  UINTN I = 0;
  for (;;) {
    if (!IsLetter(Text[I])) return false;
    while (IsLetter(Text[I]) || IsDigit(Text[I])) ++I;
    if (Text[I] != u'(') return false;
    while (Text[I] != 0 && Text[I] != u')' && Text[I] != u' ') ++I;
    if (Text[I] != u')') return false;
    ++I;
    if (Text[I] == 0) return true;
    if (Text[I] != u'/') return false;
    ++I;
  }
}
