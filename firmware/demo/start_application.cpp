#include "demo.h"
#include "owners.h"

#include "platform/protocols/loaded_image.h"

EFI_STATUS StartApplication(EFI_HANDLE ImageHandle, const CHAR16 *Path, const CHAR16 *Options) {
  EFI_LOADED_IMAGE_PROTOCOL *Self = nullptr;
  EFI_STATUS Status = gBootServices->HandleProtocol(ImageHandle, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(), reinterpret_cast<VOID **>(&Self));
  if (EFI_ERROR(Status)) {
    LogLine("demo: no loaded-image protocol on our own image: ", StatusText{Status});
    return Status;
  }
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> FilePath(FileDevicePath(Self->DeviceHandle, Path));
  if (FilePath.Get() == nullptr) {
    LogLine("demo: cannot build the device path of ", Path);
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Loaded = nullptr;
  Status = gBootServices->LoadImage(FALSE, ImageHandle, FilePath.Get(), nullptr, 0, &Loaded);
  FilePath.Reset();  // read only during LoadImage
  if (EFI_ERROR(Status)) {
    LogLine("demo: LoadImage of ", Path, " failed: ", StatusText{Status});
    return Status;
  }

  // Load options as a boot option or a shell passes them: UCS-2 text with
  // its zero unit. Ours stay valid until StartImage returns.
  EFI_LOADED_IMAGE_PROTOCOL *Child = nullptr;
  Status = gBootServices->HandleProtocol(Loaded, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(), reinterpret_cast<VOID **>(&Child));
  if (EFI_ERROR(Status)) {
    LogLine("demo: no loaded-image protocol on ", Path, ": ", StatusText{Status});
    gBootServices->UnloadImage(Loaded);
    return Status;
  }
  Child->LoadOptions = const_cast<CHAR16 *>(Options);
  Child->LoadOptionsSize = static_cast<UINT32>((TextUnits(Options) + 1) * sizeof(CHAR16));

  Status = gBootServices->StartImage(Loaded, nullptr, nullptr);
  if (EFI_ERROR(Status)) LogLine("demo: ", Path, " returned ", StatusText{Status});
  return Status;
}
