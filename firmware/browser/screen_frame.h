// The browser's picture of the console: one line of text per row, and the
// row that is highlighted. The model draws into it; the console glue copies
// the rows that changed onto the screen.
#pragma once

#include "platform/uefi_base.h"

constexpr UINTN kMaxScreenColumns = 240;
constexpr UINTN kMaxScreenRows = 100;
constexpr UINTN kNoHighlight = ~static_cast<UINTN>(0);

struct ScreenFrame {
  UINTN Columns = 0;  // console size, at most the maxima above
  UINTN Rows = 0;
  // Each row holds exactly Columns - 1 units and a zero unit: the last
  // column stays unwritten, so that printing the bottom row never scrolls
  // the console.
  CHAR16 Text[kMaxScreenRows][kMaxScreenColumns] = {};
  UINTN Highlight = kNoHighlight;
};
