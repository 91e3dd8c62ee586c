// Boot#### and Driver#### load options, written as the boot manager reads
// them: the one writer that every front end and test application uses,
// so that an option made from a setup menu, from the console browser or by
// the install test is the same option.
//
// An option is an EFI_LOAD_OPTION (platform/global_variable.h) under
// EFI_GLOBAL_VARIABLE: attributes LOAD_OPTION_ACTIVE, FilePathListLength,
// the description, the image's whole device path ending in an end node,
// and no optional data. Its number goes first in BootOrder or DriverOrder,
// as `bcfg boot add 0` and `efibootmgr -c` put it.
#pragma once

#include "../platform/global_variable.h"
#include "../platform/protocols/device_path.h"
#include "../platform/uefi.h"

enum class LoadOptionKind { Boot, Driver };

// As the boot manager keeps its options and their order: non-volatile,
// reachable from boot services and at run time (efibootmgr reads them from
// a running system).
inline constexpr UINT32 LoadOptionVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// "Boot0003", "Driver001A": the prefix and four upper-case hexadecimal
// digits, with its zero unit.
struct LOAD_OPTION_NAME {
  CHAR16 Text[11];
};
LOAD_OPTION_NAME LoadOptionName(LoadOptionKind Kind, UINT16 Number);

// "BootOrder" or "DriverOrder".
const CHAR16 *LoadOptionOrderName(LoadOptionKind Kind);

// The number of Name when it is an option of Kind ("Boot" and exactly four
// upper-case hexadecimal digits, as the specification spells them);
// FALSE for any other name.
bool LoadOptionNumber(LoadOptionKind Kind, const CHAR16 *Name, UINT16 *Number);

// The option's bytes for FilePath (measured up to its end node) under
// Description: new pool of *Size bytes, which the caller owns. NULL when a
// pointer is NULL, the path is malformed or longer than FilePathListLength
// can say (65,535 bytes), or the pool runs out.
UINT8 *BuildLoadOption(const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN *Size);

// The bytes of the first device path of Option's FilePathList (with its
// end node) when Option (Size bytes) holds a description with its zero
// unit and a FilePathList whose first path lies whole within
// FilePathListLength and the variable; 0 otherwise. *PathOffset is where
// that path starts.
UINTN LoadOptionFirstPath(const UINT8 *Option, UINTN Size, UINTN *PathOffset);

struct LoadOptionOutcome {
  EFI_STATUS Status;
  // The option written, or the one that already holds the path.
  UINT16 Number;
  bool AlreadyPresent;
};

// Writes Boot#### or Driver#### (the lowest number no variable of that
// kind holds) for the image at FilePath, its whole device path, under
// Description, and puts the number first in the order variable (which is
// made when there is none; the number is dropped from where else it
// stood). When an option of the kind already holds the same device path,
// byte for byte, nothing is written: AlreadyPresent with its number.
//
// Status is EFI_SUCCESS, or the first failure, and then the store is as it
// was: EFI_INVALID_PARAMETER for a NULL pointer or a malformed path, the
// status of GetNextVariableName or GetVariable while the store is read,
// EFI_OUT_OF_RESOURCES when every number is taken or the pool runs out,
// the status of the SetVariable that wrote the option, or of the one that
// wrote the order (and then the option is deleted again; should that
// delete fail too, the option stays outside the order, where the boot
// manager never boots it).
LoadOptionOutcome AddLoadOption(EFI_RUNTIME_SERVICES *Runtime, LoadOptionKind Kind, const CHAR16 *Description,
                                const EFI_DEVICE_PATH_PROTOCOL *FilePath);
