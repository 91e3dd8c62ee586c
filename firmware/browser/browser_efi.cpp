// FileBrowser.efi: the entry point that firmware calls. Everything else is
// in the portable files; this adds what only a real machine has.
#include "browser_session.h"
#include "support/boot_services.h"

extern "C" EFI_STATUS EFIAPI efi_main(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  // The support layer's pool and owners reach the firmware through it.
  gBootServices = Boot;
  // A boot option runs under a five-minute watchdog; a person browsing
  // takes longer.
  Boot->SetWatchdogTimer(0, 0, 0, nullptr);

  BrowserEnvironment Environment;
  Environment.ImageHandle = ImageHandle;
  Environment.SystemTable = SystemTable;
  return RunFileBrowser(Environment);
}
