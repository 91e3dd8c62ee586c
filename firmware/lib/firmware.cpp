#include "firmware.h"

#include "arch.h"
#include "support/text.h"

constinit EFI_HANDLE gImageHandle = nullptr;
constinit EFI_SYSTEM_TABLE *gSystemTable = nullptr;
constinit EFI_RUNTIME_SERVICES *gRuntimeServices = nullptr;

void InitializeFirmwareLib(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  gSystemTable = SystemTable;
  gBootServices = SystemTable->BootServices;
  gRuntimeServices = SystemTable->RuntimeServices;
}

void PowerOff() {
  gRuntimeServices->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  // ResetSystem does not return; should a firmware get it wrong, stop here
  // rather than fall back into the boot manager and run the menu.
  HaltForever();
}

void ResetMachine(EFI_RESET_TYPE ResetType) {
  gRuntimeServices->ResetSystem(ResetType, EFI_SUCCESS, 0, nullptr);
  PowerOff();
}

bool FirmwareIsUBoot() { return gSystemTable != nullptr && SameText(gSystemTable->FirmwareVendor, u"Das U-Boot"); }
