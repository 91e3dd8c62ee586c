#include "file_details.h"

#include "support/owners.h"

namespace {

// The record's fixed part and a name of 1,024 units: FAT names have 255.
constexpr UINTN kInfoBytes = SIZE_OF_EFI_FILE_INFO + 1024 * sizeof(CHAR16);

}  // namespace

FileDetails ReadFileDetails(EFI_FILE_PROTOCOL *Root, const CHAR16 *Path, ImageHeaders Headers) {
  FileDetails Details;
  if (Root == nullptr || Path == nullptr) {
    Details.Status = EFI_INVALID_PARAMETER;
    return Details;
  }
  OpenFile File;
  Details.Status = Root->Open(Root, File.Receive(), const_cast<CHAR16 *>(Path), EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR(Details.Status) && File.Get() == nullptr) Details.Status = EFI_NOT_FOUND;
  Details.Image.Status = Details.Status;
  if (EFI_ERROR(Details.Status)) return Details;
  if (Headers == ImageHeaders::Check) Details.Image = CheckPeImage(File.Get());
  UINT64 Buffer[kInfoBytes / sizeof(UINT64)];
  UINTN Size = sizeof(Buffer);
  EFI_GUID Guid = EFI_FILE_INFO::Guid;
  Details.Status = File->GetInfo(File.Get(), &Guid, &Size, Buffer);
  if (EFI_ERROR(Details.Status)) return Details;
  if (Size < SIZE_OF_EFI_FILE_INFO) {
    Details.Status = EFI_VOLUME_CORRUPTED;
    return Details;
  }
  const auto *Info = reinterpret_cast<const EFI_FILE_INFO *>(Buffer);
  Details.Size = Info->FileSize;
  Details.Attribute = Info->Attribute;
  Details.Created = Info->CreateTime;
  Details.Modified = Info->ModificationTime;
  Details.Accessed = Info->LastAccessTime;
  return Details;
}
