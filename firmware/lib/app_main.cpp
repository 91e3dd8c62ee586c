// The entry point of every test application. The runner judges the run by
// the banner line, the check lines and the closing count.
#include "scenario.h"

constinit EFI_HANDLE gDriverImageHandle = nullptr;

extern "C" EFI_STATUS EFIAPI efi_main(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  InitializeFirmwareLib(ImageHandle, SystemTable);
  // The boot manager arms a five-minute watchdog for boot options; a slow
  // benchmark under emulation must not be reset in the middle.
  gBootServices->SetWatchdogTimer(0, 0, 0, nullptr);

  LogLine("== scenario ", FirmwareScenarioName, " (firmware ", SystemTable->FirmwareVendor, " revision ",
          Hex{SystemTable->FirmwareRevision}, ")");
  // The runner passes the name of the scenario it means to run: a check that
  // this is that application, and that host parameters reach the guest.
  CHAR16 Booted[48];
  bool Named = HostParameter("scenario", Booted, sizeof(Booted) / sizeof(Booted[0]));
  UINTN I = 0;
  while (Named && FirmwareScenarioName[I] != 0 && Booted[I] == static_cast<UINT8>(FirmwareScenarioName[I])) ++I;
  if (!Check(Named && FirmwareScenarioName[I] == 0 && Booted[I] == 0, u"booted as the scenario the runner asked for")) {
    LogLine("    fw_cfg opt/scenario: ", Named ? static_cast<const CHAR16 *>(Booted) : u"(absent)");
  }

  // A scenario may bring a driver of its own that stands in for platform
  // firmware (fw_cfg opt/extra-driver names it). It looks for controllers
  // the boot manager left unconnected, so everything is connected first.
  CHAR16 ExtraDriver[64];
  if (HostParameter("extra-driver", ExtraDriver, sizeof(ExtraDriver) / sizeof(ExtraDriver[0]))) {
    ConnectAllControllers();
    CheckStatus(LoadDriverFromOwnVolume(ImageHandle, ExtraDriver, nullptr), EFI_SUCCESS, u"extra driver loaded and started");
  }

  EFI_STATUS Status = LoadDriverFromOwnVolume(ImageHandle, u"\\FileBrowseDxe.efi", &gDriverImageHandle);
  if (CheckStatus(Status, EFI_SUCCESS, u"FileBrowseDxe.efi loaded and started")) {
    Status = RunScenario(ImageHandle, SystemTable);
    if (EFI_ERROR(Status)) CheckStatus(Status, EFI_SUCCESS, u"scenario ran to its end");
  }

  LogCheckSummary();
  PowerOff();
}
