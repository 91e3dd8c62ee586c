// Finding a row by its name: typing a name's first units jumps to the next
// row whose name starts with them, and the search line (/) moves to a row
// whose name holds its text as it is typed. Both fold A-Z to a-z, as the
// order of the rows does; the ".." row has no name and is never found.
#include "browser.h"

namespace {

constexpr CHAR16 kDelete = 0x7F;

CHAR16 Folded(CHAR16 Unit) { return Unit >= u'A' && Unit <= u'Z' ? static_cast<CHAR16>(Unit + 0x20) : Unit; }

// A unit a person can see: no control, no blank.
bool IsVisible(CHAR16 Unit) { return Unit > u' ' && Unit != kDelete && !(Unit >= 0x80 && Unit < 0xA0); }

bool SameUnits(const CHAR16 *Name, const CHAR16 *Text, UINTN Length) {
  for (UINTN I = 0; I < Length; ++I) {
    if (Name[I] == 0 || Folded(Name[I]) != Folded(Text[I])) return false;
  }
  return true;
}

bool Matches(const CHAR16 *Name, const CHAR16 *Text, UINTN Length, bool Prefix) {
  if (Name == nullptr) return false;
  if (Prefix) return SameUnits(Name, Text, Length);
  for (UINTN At = 0; Name[At] != 0; ++At) {
    if (SameUnits(Name + At, Text, Length)) return true;
  }
  return false;
}

// Text of Length units, all the same unit.
bool OneUnitRepeated(const CHAR16 *Text, UINTN Length) {
  for (UINTN I = 1; I < Length; ++I) {
    if (Folded(Text[I]) != Folded(Text[0])) return false;
  }
  return true;
}

}  // namespace

const CHAR16 *Browser::RowName(UINTN Row) const {
  const EntryRows &Rows = Current();
  if (Row >= Rows.RowCount || Rows.Rows[Row] == nullptr) return nullptr;
  const BROWSE_FILE_CONTEXT &Context = Rows.Rows[Row]->Context;
  return Depth_ == 0 ? static_cast<const CHAR16 *>(Context.VolumeLabel) : EntryOwnName(Context);
}

// Every row once, from From on (or back), round the end of the list.
bool Browser::SelectMatch(UINTN From, bool Forward, const CHAR16 *Text, UINTN Length, bool Prefix) {
  UINTN Count = Current().RowCount;
  if (Count == 0 || Length == 0) return false;
  for (UINTN Step = 0; Step < Count; ++Step) {
    UINTN Row = Forward ? (From + Step) % Count : (From % Count + Count - Step) % Count;
    if (!Matches(RowName(Row), Text, Length, Prefix)) continue;
    MoveTo(Row);
    return true;
  }
  return false;
}

void Browser::ForgetTypedName() {
  TypedLength_ = 0;
  Typed_[0] = 0;
  TypedFound_ = true;
}

// A unit that is a key of its own (j, k, r, f, h, q) starts no name, but
// goes on one begun; a blank only goes on one.
bool Browser::TakesTypedUnit(BrowserKey Key, CHAR16 Unit) const {
  if (View_ == BrowserView::File || Unit == 0 || Unit == u'/' || Unit == u'?') return false;
  if (Unit == u' ') return TypedLength_ > 0;
  if (!IsVisible(Unit)) return false;
  return TypedLength_ > 0 || Key == BrowserKey::None;
}

// A new name is looked for from the row after the selection; a name going
// on from the selection itself, which may still match. Typing one unit
// again and again goes from one row it starts to the next.
void Browser::TypeNameUnit(CHAR16 Unit) {
  bool Fresh = TypedLength_ == 0;
  if (TypedLength_ + 1 < kMaxTyped) {
    Typed_[TypedLength_++] = Unit;
    Typed_[TypedLength_] = 0;
  }
  UINTN Selected = Current().Selected;
  TypedFound_ = SelectMatch(Fresh ? Selected + 1 : Selected, true, Typed_, TypedLength_, true);
  if (TypedFound_ || !OneUnitRepeated(Typed_, TypedLength_)) return;
  TypedLength_ = 1;
  Typed_[1] = 0;
  TypedFound_ = SelectMatch(Selected + 1, true, Typed_, 1, true);
}

void Browser::OpenSearch() {
  Searching_ = true;
  SearchLength_ = 0;
  Search_[0] = 0;
  SearchFrom_ = Current().Selected;
  SearchFound_ = true;
}

// Units go on the text and the selection goes to the first row from where
// the search began that holds it; Backspace takes the last unit off; Up
// and Down go to the match before or after the selection; Enter keeps the
// selection and Esc goes back to where the search began, both closing the
// line. Any other key closes it and acts.
BrowserAction Browser::HandleSearchInput(BrowserKey Key, EFI_INPUT_KEY Input) {
  CHAR16 Unit = Input.ScanCode == SCAN_NULL ? Input.UnicodeChar : 0;
  if (Unit == u' ' || IsVisible(Unit)) {
    if (SearchLength_ + 1 < kMaxTyped) {
      Search_[SearchLength_++] = Unit;
      Search_[SearchLength_] = 0;
    }
    SearchFound_ = SelectMatch(SearchFrom_, true, Search_, SearchLength_, false);
    return BrowserAction::Stay;
  }
  if (Unit == CHAR_BACKSPACE || Unit == kDelete || Input.ScanCode == SCAN_DELETE) {
    if (SearchLength_ > 0) Search_[--SearchLength_] = 0;
    SearchFound_ = SearchLength_ == 0 || SelectMatch(SearchFrom_, true, Search_, SearchLength_, false);
    if (SearchLength_ == 0) MoveTo(SearchFrom_);
    return BrowserAction::Stay;
  }
  UINTN Selected = Current().Selected;
  switch (Key) {
    case BrowserKey::Down:
      if (SearchLength_ == 0) {
        Move(1);
        return BrowserAction::Stay;
      }
      SearchFound_ = SelectMatch(Selected + 1, true, Search_, SearchLength_, false);
      return BrowserAction::Stay;
    case BrowserKey::Up:
      if (SearchLength_ == 0) {
        Move(-1);
        return BrowserAction::Stay;
      }
      SearchFound_ = SelectMatch(Selected + Current().RowCount - 1, false, Search_, SearchLength_, false);
      return BrowserAction::Stay;
    case BrowserKey::Repaint:
      return BrowserAction::Repaint;
    default:
      break;
  }
  CloseSearch();
  if (Input.ScanCode == SCAN_ESC) {
    MoveTo(SearchFrom_);
    return BrowserAction::Stay;
  }
  if (Unit == CHAR_CARRIAGE_RETURN || Unit == CHAR_LINEFEED) return BrowserAction::Stay;
  return HandleKey(Key);
}
