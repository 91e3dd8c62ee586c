// A whole run of the browser on a system table: the console loop, or the
// scripted walk, as the image's load options choose. Portable: it calls
// only boot services, the console protocols, the loaded image and the
// protocol, so host tests run it on the testbed's console.
//
// Load options (LoadedImage LoadOptions, UCS-2, words separated by
// spaces; a shell's leading image name is skipped like any unknown word):
//
//   script          print the volumes and their trees (tree_dump.h) and return
//   depth=<N>       how deep the scripted walk goes (default 3)
//   size=<C>x<R>    the terminal has C columns and R rows (a serial
//                   terminal cannot tell the firmware): the browser takes
//                   the largest text mode that fits and draws in no more
//                   than that; without it, the largest mode the console
//                   offers (text_mode.h)
//   keepmode        browse in the console mode the firmware chose
//
// Without "script" the browser runs on the console until Q.
#pragma once

#include "platform/uefi.h"
#include "tree_dump.h"

struct BrowserLaunch {
  bool Script = false;
  UINTN Depth = kDefaultTreeDepth;
  bool KeepMode = false;
  UINTN Columns = 0;  // the terminal's size; 0: not known
  UINTN Rows = 0;
};

// Reads the options from Size bytes of UCS-2 text at Options (NULL: none).
// The text need not end with a zero unit within Size.
BrowserLaunch ParseBrowserOptions(const VOID *Options, UINTN Size);

struct BrowserEnvironment {
  EFI_HANDLE ImageHandle = nullptr;
  EFI_SYSTEM_TABLE *SystemTable = nullptr;
  // Also gets every line of the scripted mode (a host test's list), or NULL.
  TreeLinePrinter Mirror = nullptr;
  void *MirrorContext = nullptr;
};

// Runs one session; one at a time (the screen lives in static storage).
// Errors: EFI_NOT_FOUND when no FILE_BROWSE_PROTOCOL is installed (said on
// the console), EFI_UNSUPPORTED without a console in interactive mode, or
// the status of a failed console wait (the session ends, releasing all).
EFI_STATUS RunFileBrowser(const BrowserEnvironment &Environment);
