// Writing whole rows of a frame, for every screen of the browser.
#pragma once

#include "display_text.h"
#include "screen_frame.h"

// Columns the rows may fill: all but the last.
inline UINTN UsableColumns(const ScreenFrame &Frame) { return Frame.Columns > 1 ? Frame.Columns - 1 : 0; }

// Row becomes Text, cut or padded with blanks to the usable columns; a row
// beyond the frame is left alone.
inline void SetRow(ScreenFrame &Frame, UINTN Row, const ScreenLine &Text) {
  if (Row >= Frame.Rows) return;
  UINTN Width = UsableColumns(Frame);
  CHAR16 *Cells = Frame.Text[Row];
  const CHAR16 *Units = Text.Text();
  UINTN I = 0;
  for (; I < Width && Units[I] != 0; ++I) Cells[I] = Units[I];
  for (; I < Width; ++I) Cells[I] = u' ';
  Cells[Width] = 0;
}
