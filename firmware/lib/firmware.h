// What every test application keeps from the firmware, and how it ends.
#pragma once

#include "platform/uefi.h"
#include "support/boot_services.h"
#include "support/pool.h"

// constinit, set once by the common entry point before anything else runs,
// with the support layer's gBootServices.
extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gSystemTable;
extern EFI_RUNTIME_SERVICES *gRuntimeServices;

void InitializeFirmwareLib(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// ResetSystem(EfiResetShutdown): QEMU then exits with status 0, so the
// runner judges the run by the log alone.
[[noreturn]] void PowerOff();

// ResetSystem(ResetType). Under QEMU's -no-reboot a cold or warm reset ends
// the run too; the next boot is a new QEMU on the same variable store.
[[noreturn]] void ResetMachine(EFI_RESET_TYPE ResetType);

// TRUE in U-Boot's UEFI (its FirmwareVendor is "Das U-Boot"). The
// scenarios ask only where that firmware is shown to answer otherwise than
// the UEFI specification or EDK2 do, and say why at the check.
bool FirmwareIsUBoot();
