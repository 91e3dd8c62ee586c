// Loading a driver image that lies on the volume this application was
// booted from.
#pragma once

#include "platform/uefi.h"

// The device path of Path (e.g. u"\\FileBrowseDxe.efi") on the device
// DeviceHandle: the device's own path, one file-path node, the end node.
// Pool; the caller releases it. NULL when the device has no device path or
// the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL *FileDevicePath(EFI_HANDLE DeviceHandle, const CHAR16 *Path);

// LoadImage of Path on the volume of ImageHandle's own image, not started.
// Logs the step that failed. *Loaded receives the image's handle, NULL on
// failure.
EFI_STATUS LoadImageFromOwnVolume(EFI_HANDLE ImageHandle, const CHAR16 *Path, EFI_HANDLE *Loaded);

// LoadImage and StartImage of Path on the volume of ImageHandle's own image.
// Logs the step that failed. *DriverImage receives the loaded image's
// handle (NULL on failure) when it is not NULL.
EFI_STATUS LoadDriverFromOwnVolume(EFI_HANDLE ImageHandle, const CHAR16 *Path, EFI_HANDLE *DriverImage);
