// What a key press means to the browser, whatever console it came from.
#pragma once

#include "platform/uefi_base.h"

enum class BrowserKey {
  None,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Open,          // Enter, Right: into a directory, or show a file
  Back,          // Backspace, Esc, Left: up one directory, or out of a file
  Refresh,       // R: list the current directory or the volumes again
  ToggleSuffix,  // F: only files ending in .efi, or all files
  ToggleHide,    // H: hide the chosen directory's name everywhere, or stop
  Quit,          // Q
  Repaint,       // Ctrl-L: draw every row again
  Help,          // ?, F1: the keys
  Search,        // /: the search line
};

// A key as the console's ReadKeyStroke reports it: a scan code for keys
// without a character, otherwise the character.
BrowserKey KeyFromInput(UINT16 ScanCode, CHAR16 UnicodeChar);
