#include "text_mode.h"

namespace {

bool Query(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN Number, TextMode *Mode) {
  UINTN Columns = 0;
  UINTN Rows = 0;
  if (EFI_ERROR(Out->QueryMode(Out, Number, &Columns, &Rows)) || Columns == 0 || Rows == 0) return false;
  *Mode = TextMode{Number, Columns, Rows};
  return true;
}

// TRUE when A shows more list rows within the bounds than B, or as many
// and more columns, or as much from a smaller mode. A mode too narrow for
// the browser's screens shows no rows at all.
bool Better(const TextMode &A, const TextMode &B, UINTN MaxColumns, UINTN MaxRows) {
  UINTN ColumnsA = DrawnExtent(A.Columns, MaxColumns);
  UINTN ColumnsB = DrawnExtent(B.Columns, MaxColumns);
  bool WideA = ColumnsA >= kMinBrowserColumns;
  bool WideB = ColumnsB >= kMinBrowserColumns;
  if (WideA != WideB) return WideA;
  UINTN RowsA = DrawnExtent(A.Rows, MaxRows);
  UINTN RowsB = DrawnExtent(B.Rows, MaxRows);
  if (RowsA != RowsB) return RowsA > RowsB;
  if (ColumnsA != ColumnsB) return ColumnsA > ColumnsB;
  return A.Columns * A.Rows < B.Columns * B.Rows;
}

}  // namespace

bool ChooseTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN MaxColumns, UINTN MaxRows, TextMode *Chosen) {
  // UEFI guarantees mode 0; MaxMode may still be missing or wrong.
  UINTN Count = Out->Mode != nullptr && Out->Mode->MaxMode > 0 ? static_cast<UINTN>(Out->Mode->MaxMode) : 1;
  bool Any = false;
  TextMode Best;
  for (UINTN Number = 0; Number < Count; ++Number) {
    TextMode Mode;
    if (!Query(Out, Number, &Mode)) continue;
    if (!Any || Better(Mode, Best, MaxColumns, MaxRows)) Best = Mode;
    Any = true;
  }
  if (!Any) return false;
  *Chosen = Best;
  return true;
}

bool CurrentTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, TextMode *Current) {
  if (Out->Mode == nullptr || Out->Mode->Mode < 0) return false;
  return Query(Out, static_cast<UINTN>(Out->Mode->Mode), Current);
}
