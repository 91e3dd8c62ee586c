// Zero-terminated UCS-2 texts: lengths in units, sizes in bytes.
#pragma once

#include "../platform/uefi_base.h"

// Units of Text before its zero unit.
UINTN TextLength(const CHAR16 *Text);

// Units of Text before its zero unit, reading no more than Limit units: a
// text that fills a fixed field without a terminator counts as Limit units.
UINTN TextLengthWithin(const CHAR16 *Text, UINTN Limit);

// The same units up to the terminator; two NULLs are the same (no text).
bool SameText(const CHAR16 *A, const CHAR16 *B);

// A pool copy of Text with its terminator (the buffer zero-filled first),
// or NULL when the pool runs out. Text must not be NULL. The caller owns
// the copy.
CHAR16 *TextDuplicate(const CHAR16 *Text);

// Writes exactly Count units into Destination: Source up to its terminator
// or Count units, then zero units. A Source of Count units or more leaves
// no terminator; units beyond Count are not touched. Returns Destination.
CHAR16 *TextCopyPadded(CHAR16 *Destination, const CHAR16 *Source, UINTN Count);

// Appends Source and a zero unit behind Destination's text, with no bound:
// the caller guarantees the room. Returns Destination.
CHAR16 *TextAppend(CHAR16 *Destination, const CHAR16 *Source);
