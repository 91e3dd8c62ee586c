// FileBrowserSetup.efi: the entry point and the unload routine that the
// firmware calls. Everything else is in the portable files.
#include "platform/protocols/loaded_image.h"
#include "support/boot_services.h"
#include "support/lookups.h"

#include "setup_driver.h"

namespace {

// The one instance, for as long as the image stays loaded. Nothing runs
// static constructors in an image: it must be constant-initialised.
constinit SetupDriver gSetup;

EFI_STATUS EFIAPI SetupUnload(EFI_HANDLE) { return gSetup.Stop(); }

}  // namespace

extern "C" EFI_STATUS EFIAPI FileBrowserSetupEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gBootServices = SystemTable->BootServices;
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = GetHandleProtocol(ImageHandle, &Image);
  if (EFI_ERROR(Status)) return Status;
  Status = gSetup.Start(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) return Status;
  Image->Unload = SetupUnload;
  return EFI_SUCCESS;
}
