#include "driver_loader.h"

#include "firmware.h"
#include "log.h"
#include "devicepath/device_path.h"
#include "support/lookups.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/loaded_image.h"

EFI_STATUS LoadImageFromOwnVolume(EFI_HANDLE ImageHandle, const CHAR16 *Path, EFI_HANDLE *Loaded) {
  *Loaded = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL *Self = nullptr;
  EFI_STATUS Status = gBootServices->HandleProtocol(ImageHandle, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(),
                                                     reinterpret_cast<VOID **>(&Self));
  if (EFI_ERROR(Status)) {
    LogLine("loader: no loaded-image protocol on our own image: ", StatusText{Status});
    return Status;
  }

  PoolPointer<EFI_DEVICE_PATH_PROTOCOL> ImagePath(BuildFileDevicePath(Self->DeviceHandle, Path));
  if (ImagePath.Get() == nullptr) {
    LogLine("loader: cannot build the device path of ", Path);
    return EFI_NOT_FOUND;
  }

  Status = gBootServices->LoadImage(FALSE, ImageHandle, ImagePath.Get(), nullptr, 0, Loaded);
  if (EFI_ERROR(Status)) {
    *Loaded = nullptr;
    LogLine("loader: LoadImage of ", Path, " failed: ", StatusText{Status});
  }
  return Status;
}

EFI_STATUS LoadDriverFromOwnVolume(EFI_HANDLE ImageHandle, const CHAR16 *Path, EFI_HANDLE *DriverImage) {
  if (DriverImage != nullptr) *DriverImage = nullptr;

  EFI_HANDLE Loaded = nullptr;
  EFI_STATUS Status = LoadImageFromOwnVolume(ImageHandle, Path, &Loaded);
  if (EFI_ERROR(Status)) return Status;

  Status = gBootServices->StartImage(Loaded, nullptr, nullptr);
  if (EFI_ERROR(Status)) {
    LogLine("loader: StartImage of ", Path, " failed: ", StatusText{Status});
    return Status;
  }
  if (DriverImage != nullptr) *DriverImage = Loaded;
  return Status;
}
