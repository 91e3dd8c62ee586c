#include "screen_console.h"

namespace {

bool SameRow(const CHAR16 *A, const CHAR16 *B) {
  UINTN I = 0;
  while (A[I] != 0 && A[I] == B[I]) ++I;
  return A[I] == B[I];
}

}  // namespace

void ConsoleScreen::Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out) {
  Out->SetAttribute(Out, kNormalAttribute);
  Out->ClearScreen(Out);
  Valid_ = false;
}

void ConsoleScreen::Present(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, const ScreenFrame &Frame) {
  bool Everything = !Valid_ || Frame.Rows != Shown_.Rows || Frame.Columns != Shown_.Columns;
  bool Written = false;
  for (UINTN Row = 0; Row < Frame.Rows; ++Row) {
    bool Selected = Row == Frame.Highlight;
    bool WasSelected = Row == Shown_.Highlight;
    if (!Everything && Selected == WasSelected && SameRow(Frame.Text[Row], Shown_.Text[Row])) continue;
    Out->SetAttribute(Out, Selected ? kSelectedAttribute : kNormalAttribute);
    Out->SetCursorPosition(Out, 0, Row);
    Out->OutputString(Out, const_cast<CHAR16 *>(Frame.Text[Row]));
    for (UINTN I = 0; I < kMaxScreenColumns; ++I) Shown_.Text[Row][I] = Frame.Text[Row][I];
    Written = true;
  }
  if (Written) Out->SetAttribute(Out, kNormalAttribute);
  Shown_.Columns = Frame.Columns;
  Shown_.Rows = Frame.Rows;
  Shown_.Highlight = Frame.Highlight;
  Valid_ = true;
}
