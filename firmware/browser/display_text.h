// Texts as a person reads them on the browser's screens.
//
// Firmware gives device names as its drivers keep them, padded with blanks
// to the width of the field they came from ("QEMU HARDDISK" and 27 blanks,
// an NVMe name of serial, model and namespace each padded). The screens
// show them without the padding; the driver's texts stay as they are.
//
// A text cut to fit its place always shows that with the same mark, "...":
// at the end of a name, at the start of a path (whose end says where one
// is). Portable.
#pragma once

#include "platform/uefi.h"
#include "screen_frame.h"
#include "text_line.h"

using ScreenLine = TextLine<kMaxScreenColumns>;

// The mark of a cut text, and its width.
constexpr const char *kCutMark = "...";
constexpr UINTN kCutMarkWidth = 3;

// Text without padding: no blanks at either end, a run of blanks before a
// '-' (the firmware's field separator) dropped, any other run of blanks one
// blank. At most Capacity - 1 units go into Out, which always ends with a
// zero unit. NULL gives the empty text.
void TrimPadding(const CHAR16 *Text, CHAR16 *Out, UINTN Capacity);

// Exactly Width columns: Text padded with blanks, or its first units and
// the mark. NULL shows as "-".
void AddField(ScreenLine &Out, const CHAR16 *Text, UINTN Width);
// At most Width columns: Text whole, or its first units and the mark.
void AddHead(ScreenLine &Out, const CHAR16 *Text, UINTN Width);
// At most Width columns: Text whole, or the mark and its last units.
void AddTail(ScreenLine &Out, const CHAR16 *Text, UINTN Width);
// Exactly Width columns of ASCII, padded (the screens' own words).
void AddAsciiField(ScreenLine &Out, const char *Text, UINTN Width);

// 12,345: digits in groups of three.
void AddGroupedDecimal(ScreenLine &Out, UINT64 Value);
// 12,345 bytes: the grouped digits and the unit.
void AddByteCount(ScreenLine &Out, UINT64 Bytes);
// 2024-05-01 12:30:05; the date alone when the time of day is 00:00:00
// (a FAT volume keeps no time for the last access); "-" for a time the
// file system did not record (all zero).
void AddTime(ScreenLine &Out, const EFI_TIME &Time);
// "read-only, hidden, system, archive" as the bits are set, or "none".
void AddFileAttributes(ScreenLine &Out, UINT64 Attribute);

// The status in words and by name ("not found (EFI_NOT_FOUND)"), or
// "status " and its value in hex for a code without a name.
void AddStatus(ScreenLine &Out, EFI_STATUS Status);

// A device text that is only a device path ("PciRoot(0x0)/Pci(0x3,0x0)"):
// what a driver that knows no name for a controller may give instead.
bool IsOnlyADevicePath(const CHAR16 *Text);
