#include "driver_loader.h"

#include "firmware.h"
#include "log.h"
#include "owners.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/loaded_image.h"

namespace {

UINTN DevicePathBytesBeforeEnd(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const auto *Node = reinterpret_cast<const UINT8 *>(Path);
  UINTN Size = 0;
  for (;;) {
    const auto *Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node + Size);
    if (Header->Type == END_DEVICE_PATH_TYPE && Header->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) return Size;
    UINT16 Length = DevicePathNodeLength(Header);
    // A malformed node would otherwise keep this walk going for ever.
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return Size;
    Size += Length;
  }
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *FileDevicePath(EFI_HANDLE DeviceHandle, const CHAR16 *Path) {
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr;
  EFI_STATUS Status = gBootServices->HandleProtocol(DeviceHandle, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(),
                                                     reinterpret_cast<VOID **>(&DevicePath));
  if (EFI_ERROR(Status) || DevicePath == nullptr) return nullptr;

  UINTN PathUnits = 0;
  while (Path[PathUnits] != 0) ++PathUnits;
  UINTN DeviceBytes = DevicePathBytesBeforeEnd(DevicePath);
  UINTN FileNodeBytes = sizeof(EFI_DEVICE_PATH_PROTOCOL) + (PathUnits + 1) * sizeof(CHAR16);
  if (FileNodeBytes > 0xFFFF) return nullptr;

  auto *Result = static_cast<UINT8 *>(AllocateZeroedPool(DeviceBytes + FileNodeBytes + sizeof(EFI_DEVICE_PATH_PROTOCOL)));
  if (Result == nullptr) return nullptr;
  __builtin_memcpy(Result, DevicePath, DeviceBytes);

  auto *FileNode = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Result + DeviceBytes);
  FileNode->Type = MEDIA_DEVICE_PATH;
  FileNode->SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(FileNode, static_cast<UINT16>(FileNodeBytes));
  // The node's path may sit at an odd address: copy bytes, not CHAR16s.
  __builtin_memcpy(Result + DeviceBytes + sizeof(EFI_DEVICE_PATH_PROTOCOL), Path, (PathUnits + 1) * sizeof(CHAR16));

  auto *End = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Result + DeviceBytes + FileNodeBytes);
  End->Type = END_DEVICE_PATH_TYPE;
  End->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(End, sizeof(EFI_DEVICE_PATH_PROTOCOL));
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Result);
}

EFI_STATUS LoadImageFromOwnVolume(EFI_HANDLE ImageHandle, const CHAR16 *Path, EFI_HANDLE *Loaded) {
  *Loaded = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL *Self = nullptr;
  EFI_STATUS Status = gBootServices->HandleProtocol(ImageHandle, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(),
                                                     reinterpret_cast<VOID **>(&Self));
  if (EFI_ERROR(Status)) {
    LogLine("loader: no loaded-image protocol on our own image: ", StatusText{Status});
    return Status;
  }

  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> ImagePath(FileDevicePath(Self->DeviceHandle, Path));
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
