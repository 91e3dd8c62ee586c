// Puts frames on a UEFI text console, rewriting only the rows that changed
// since the last frame: on a serial terminal every unit sent costs time,
// and a whole-screen clear flickers.
#pragma once

#include "platform/uefi.h"
#include "platform/protocols/simple_text_output.h"
#include "screen_frame.h"

class ConsoleScreen {
 public:
  // Clears the console and forgets what it showed: the next Present
  // writes every row.
  void Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out);
  // Writes each row of Frame that differs from the one shown (text or
  // highlight) whole, from its first column, in the highlight's colours
  // for the highlighted row.
  void Present(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, const ScreenFrame &Frame);

 private:
  ScreenFrame Shown_;
  bool Valid_ = false;
};

constexpr UINTN kNormalAttribute = EFI_LIGHTGRAY | EFI_BACKGROUND_BLACK;
constexpr UINTN kSelectedAttribute = EFI_BLACK | EFI_BACKGROUND_LIGHTGRAY;
