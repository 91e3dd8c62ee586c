// Reading the boot manager's driver options back from the variable store:
// Driver#### (each an EFI_LOAD_OPTION) and DriverOrder (the numbers of the
// options to load, in order, as UINT16s), under EFI_GLOBAL_VARIABLE. They
// are written by the support layer's AddLoadOption alone.
#pragma once

#include "firmware.h"
#include "devicepath/load_option.h"
#include "support/owners.h"
#include "platform/uefi.h"

// GetVariable of Name under EFI_GLOBAL_VARIABLE into a pool buffer of the
// variable's size. Its status; *Data, *Size and *Attributes are set on
// success only.
EFI_STATUS ReadGlobalVariable(const CHAR16 *Name, PoolPointer<UINT8> *Data, UINTN *Size, UINT32 *Attributes);

// Deletes Name under EFI_GLOBAL_VARIABLE (as `bcfg driver rm` does), or
// writes Order as DriverOrder; SetVariable's status.
EFI_STATUS DeleteGlobalVariable(const CHAR16 *Name);
EFI_STATUS WriteDriverOrder(const UINT16 *Order, UINTN Count);

// The numbers of every Driver#### variable in the store, by a walk of
// GetNextVariableName, at most Capacity of them; their count.
UINTN ListDriverOptions(UINT16 *Numbers, UINTN Capacity);

// DriverOrder's entries, at most Capacity; their count (0 when the variable
// is absent or unreadable).
UINTN ReadDriverOrder(UINT16 *Order, UINTN Capacity);
