// What a person can do with the file on the details screen: start it, and
// make it a boot option or a driver option. Only a UEFI image of this
// machine's processor, by its own PE/COFF headers (support/pe_image.h), is
// offered any of them: a text file named *.efi or an image of another
// processor is said to be no image for this machine instead. The options
// come from the device-path library's one writer (devicepath/load_option.h), with
// the setup front end's rules and words. Portable.
#pragma once

#include "platform/uefi.h"
#include "devicepath/load_option.h"
#include "support/pe_image.h"
#include "display_text.h"

enum class FileAction { Start, AddBootOption, AddDriverOption };

// The actions offered for a file, in the order the screen lists them.
struct FileActions {
  FileAction Items[3] = {};
  UINTN Count = 0;
  UINTN Selected = 0;
};

// Start and Add as a boot option for an application or a driver, and Add
// as a driver option for a driver (subsystem 11 or 12); the adds only when
// CanWriteOptions (the firmware's variable services are at hand). Nothing
// for anything else.
FileActions OfferedFileActions(const PeImageCheck &Check, bool CanWriteOptions);

// "Start this image", "Add as a boot option", "Add as a driver option".
const char *FileActionLabel(FileAction Action);

// What the status row says while the action is selected.
const char *FileActionHint(FileAction Action);

// What became of adding the file Name, in the setup front end's words:
// "Added Boot0004 for hello.efi, first in BootOrder.", "hello.efi is
// already Boot0003.", or "Adding a boot option failed: " with the status in
// words and "Nothing was changed.". Longer than a row of 80 columns may
// hold: the details screen wraps it.
void AddLoadOptionOutcome(ScreenLine &Out, LoadOptionKind Kind, const CHAR16 *Name, const LoadOptionOutcome &Outcome);

// What an image is, by its subsystem, and for which processor: "UEFI
// application for x64", "UEFI boot-service driver for AArch64".
void AddImageKind(ScreenLine &Out, const PeImageCheck &Check);

// What the headers say of a file that is offered nothing, after its name:
// "is not a UEFI image for this machine: it has no PE/COFF headers", or
// "could not be read: " and the status in words.
void AddImageVerdict(ScreenLine &Out, const PeImageCheck &Check);
