// Which text mode of the console the browser draws in, and how much of it.
//
// A console offers its modes through QueryMode; on a serial line they are
// the terminal driver's guesses, since the terminal on the other end cannot
// tell the firmware its size. When the size is known (the load option
// size=, which make demo passes from the terminal, and the size reports
// the key relay sends when the terminal is resized), the browser draws in
// no more columns and rows than the terminal has, and takes the mode that
// shows the most list rows within them: the most rows, then the most
// columns, and of equals the smallest mode; a mode narrower than the
// screens need (kMinBrowserColumns) only when no mode is wide enough. So
// a 100x30 terminal gets OVMF's 100x31 mode drawn in 30 rows, an 80x24 one
// the 80x25 mode drawn in 24, and a 200x60 one the 80x50 mode.
// Portable: it calls only the text output protocol.
#pragma once

#include "platform/uefi.h"
#include "platform/protocols/simple_text_output.h"

// The fewest columns the browser's screens are drawn in.
constexpr UINTN kMinBrowserColumns = 40;

struct TextMode {
  UINTN Number = 0;
  UINTN Columns = 0;  // the mode's size
  UINTN Rows = 0;
};

// What to draw in of a mode's extent: no more than Bound (0: no bound).
inline UINTN DrawnExtent(UINTN ModeExtent, UINTN Bound) { return Bound != 0 && Bound < ModeExtent ? Bound : ModeExtent; }

// The mode that shows the most rows within MaxColumns x MaxRows (see
// above). FALSE when QueryMode answers for no mode at all.
bool ChooseTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN MaxColumns, UINTN MaxRows, TextMode *Chosen);

// The mode the console is in; FALSE when QueryMode does not answer for it.
bool CurrentTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, TextMode *Current);
