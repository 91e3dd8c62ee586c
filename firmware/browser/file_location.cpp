#include "file_location.h"

#include "devicepath/device_path.h"
#include "support/pool.h"

namespace {

constexpr UINTN kEndNodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);

CHAR16 *HexText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size) {
  auto *Text = static_cast<CHAR16 *>(PoolAllocate((3 * Size + 1) * sizeof(CHAR16)));
  if (Text == nullptr) return nullptr;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
  UINTN Out = 0;
  for (UINTN I = 0; I < Size; ++I) {
    if (I > 0) Text[Out++] = u' ';
    Text[Out++] = static_cast<CHAR16>("0123456789ABCDEF"[Bytes[I] >> 4]);
    Text[Out++] = static_cast<CHAR16>("0123456789ABCDEF"[Bytes[I] & 0xF]);
  }
  Text[Out] = 0;
  return Text;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *FileDevicePath(const EFI_DEVICE_PATH_PROTOCOL *VolumePath, const EFI_DEVICE_PATH_PROTOCOL *EntryPath) {
  UINTN EntrySize = MeasureDevicePath(EntryPath);
  if (EntrySize == 0) return nullptr;
  UINTN VolumeSize = MeasureDevicePath(VolumePath);
  bool FilePartOnly = EntryPath->Type == MEDIA_DEVICE_PATH && EntryPath->SubType == MEDIA_FILEPATH_DP;
  if (FilePartOnly && VolumeSize != 0) return AppendDevicePathNodes(VolumePath, EntryPath, EntrySize - kEndNodeSize);
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocateCopy(EntrySize, EntryPath));
}

CHAR16 *DevicePathText(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *PathToText, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN Size = MeasureDevicePath(Path);
  if (Size == 0) return nullptr;
  CHAR16 *Text = nullptr;
  if (PathToText != nullptr) Text = PathToText->ConvertDevicePathToText(Path, FALSE, FALSE);
  if (Text == nullptr) Text = HexText(Path, Size);
  return Text;
}

CHAR16 *FileLocationText(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *PathToText, const EFI_DEVICE_PATH_PROTOCOL *VolumePath,
                         const EFI_DEVICE_PATH_PROTOCOL *EntryPath) {
  EFI_DEVICE_PATH_PROTOCOL *Whole = FileDevicePath(VolumePath, EntryPath);
  if (Whole == nullptr) return nullptr;
  CHAR16 *Text = DevicePathText(PathToText, Whole);
  gBootServices->FreePool(Whole);
  return Text;
}
