// FileBrowserSetup.efi: the entry point and the unload routine that the
// firmware calls. Everything else is in the portable files.
#include "platform/protocols/loaded_image.h"
#include "support/boot_services.h"
#include "support/lookups.h"
#include "support/pool.h"

#include "setup_driver.h"

// Constructing an object in memory of our own; the image has no C++
// library to declare it.
inline void *operator new(decltype(sizeof(0)), void *Where) noexcept { return Where; }

namespace {

// The one instance, in pool for as long as the image stays loaded: a
// global with a destructor would need the C library's atexit.
SetupDriver *gSetup = nullptr;

EFI_STATUS EFIAPI SetupUnload(EFI_HANDLE) {
  if (gSetup == nullptr) return EFI_SUCCESS;
  EFI_STATUS Status = gSetup->Stop();
  if (EFI_ERROR(Status)) return Status;
  gSetup->~SetupDriver();
  FreePoolIfSet(gSetup);
  gSetup = nullptr;
  return EFI_SUCCESS;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI FileBrowserSetupEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gBootServices = SystemTable->BootServices;
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = GetHandleProtocol(ImageHandle, &Image);
  if (EFI_ERROR(Status)) return Status;
  VOID *Memory = PoolAllocate(sizeof(SetupDriver));
  if (Memory == nullptr) return EFI_OUT_OF_RESOURCES;
  gSetup = new (Memory) SetupDriver();
  Status = gSetup->Start(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    gSetup->~SetupDriver();
    FreePoolIfSet(gSetup);
    gSetup = nullptr;
    return Status;
  }
  Image->Unload = SetupUnload;
  return EFI_SUCCESS;
}
