// Loading a driver image that lies on the volume this application was
// booted from.
#pragma once

#include "platform/uefi.h"
// BuildFileDevicePath, for the device path of a file on the boot volume.
#include "devicepath/device_path.h"

// LoadImage of Path on the volume of ImageHandle's own image, not started.
// Logs the step that failed. *Loaded receives the image's handle, NULL on
// failure.
EFI_STATUS LoadImageFromOwnVolume(EFI_HANDLE ImageHandle, const CHAR16 *Path, EFI_HANDLE *Loaded);

// LoadImage and StartImage of Path on the volume of ImageHandle's own image.
// Logs the step that failed. *DriverImage receives the loaded image's
// handle (NULL on failure) when it is not NULL.
EFI_STATUS LoadDriverFromOwnVolume(EFI_HANDLE ImageHandle, const CHAR16 *Path, EFI_HANDLE *DriverImage);
