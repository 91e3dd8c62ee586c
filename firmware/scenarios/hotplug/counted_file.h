// A firmware file handle seen through a handle of the application's own,
// which passes every call on, counts the Reads and times the calls: how
// often a listing reads a directory, how long its first Read takes, and
// how long the Open and the other calls before it took. A handle
// opened through one comes back wrapped the same way, in the one slot its
// opener was given for it.
#pragma once

#include "platform/protocols/file.h"

struct COUNTED_FILE {
  EFI_FILE_PROTOCOL Protocol;  // first: callers are handed &Protocol
  EFI_FILE_PROTOCOL *Real;
  COUNTED_FILE *Opened;  // where a handle opened through this one goes; NULL: handed on unwrapped
  UINTN Reads;
  UINT64 FirstReadTicks;  // timestamp counter ticks of the first Read
  UINT64 OpenTicks;       // of the Opens made through this handle
  UINT64 InfoTicks;       // of its GetInfo and SetPosition calls
  bool Closed;
};
static_assert(__builtin_offsetof(COUNTED_FILE, Protocol) == 0);

// Makes Wrapper pass its calls on to Real. Opened, when not NULL, takes the
// first handle opened through Wrapper; later ones are handed on unwrapped.
void WrapFile(COUNTED_FILE *Wrapper, EFI_FILE_PROTOCOL *Real, COUNTED_FILE *Opened);
