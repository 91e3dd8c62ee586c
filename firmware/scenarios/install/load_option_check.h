// The check of the Driver#### load option of \FileBrowseDxe.efi on the
// boot volume, as the Shell's `bcfg driver add 0 fs0:\FileBrowseDxe.efi
// "FileBrowseDxe"` writes it and the support layer's AddLoadOption must:
// attributes LOAD_OPTION_ACTIVE, the description, the file's whole device
// path (the volume's nodes, one file-path node, the end node) and no
// optional data.
//
// The check reads an option back field by field at the offsets of
// EFI_LOAD_OPTION (platform/global_variable.h) rather than against bytes the
// writer made, and shares no code with the writer, since a writer and a
// check that share a mistake agree: a wrong FilePathListLength or a missing
// end node, which make the boot manager pass the option over, would go
// unseen.
#pragma once

#include "platform/uefi.h"

inline constexpr const CHAR16 *DriverOptionDescription = u"FileBrowseDxe";
inline constexpr const CHAR16 *DriverOptionFile = u"\\FileBrowseDxe.efi";

enum class LOAD_OPTION_FAULT {
  None,
  TooShort,                  // not even attributes and FilePathListLength
  NotActive,                 // attributes other than LOAD_OPTION_ACTIVE alone
  Description,               // not the description with its zero unit
  ListBeyondVariable,        // FilePathListLength reaches past the variable's end
  NodeTooShort,              // a node whose length is below its own header
  NodeBeyondList,            // a node reaching past FilePathListLength
  NoEndNode,                 // the list ends without the end-of-path node
  ListLongerThanPath,        // bytes between the end node and FilePathListLength
  NotTheVolume,              // the path does not start with the volume's nodes
  NotTheFile,                // not one file-path node of the file before the end
  OptionalData,              // bytes after the file path list
};

const CHAR16 *LoadOptionFaultName(LOAD_OPTION_FAULT Fault);

// The first fault of Option (Size bytes) against the option that installs
// File (a path on the volume, e.g. u"\\FileBrowseDxe.efi") of the volume
// whose device path is VolumePath, under Description; None when there is
// none.
LOAD_OPTION_FAULT CheckLoadOption(const UINT8 *Option, UINTN Size, const EFI_DEVICE_PATH_PROTOCOL *VolumePath,
                                  const CHAR16 *Description, const CHAR16 *File);
