#include "images.h"

namespace testbed {

EFI_HANDLE ImageRegistry::Create(HandleDatabase &Handles, EFI_SYSTEM_TABLE *Table, std::string Label) {
  EFI_HANDLE Image = Handles.CreateHandle(std::move(Label));
  auto Made = std::make_unique<Record>();
  Made->Protocol.Revision = 0x1000;
  Made->Protocol.SystemTable = Table;
  Made->Protocol.ImageCodeType = EfiLoaderCode;
  Made->Protocol.ImageDataType = EfiLoaderData;
  (void)Handles.Install(&Image, EFI_LOADED_IMAGE_PROTOCOL::Guid, &Made->Protocol);
  Records_[Image] = std::move(Made);
  return Image;
}

EFI_LOADED_IMAGE_PROTOCOL *ImageRegistry::LoadedImage(EFI_HANDLE Image) {
  auto It = Records_.find(Image);
  return It == Records_.end() ? nullptr : &It->second->Protocol;
}

bool ImageRegistry::SetLoadOptions(EFI_HANDLE Image, const std::u16string &Text) {
  std::vector<UINT8> Bytes((Text.size() + 1) * sizeof(CHAR16), 0);
  for (size_t I = 0; I < Text.size(); ++I) {
    Bytes[2 * I] = static_cast<UINT8>(Text[I] & 0xFF);
    Bytes[2 * I + 1] = static_cast<UINT8>(Text[I] >> 8);
  }
  return SetLoadOptions(Image, std::move(Bytes));
}

bool ImageRegistry::SetLoadOptions(EFI_HANDLE Image, std::vector<UINT8> Bytes) {
  auto It = Records_.find(Image);
  if (It == Records_.end()) return false;
  Record &Target = *It->second;
  Target.Options = std::move(Bytes);
  Target.Protocol.LoadOptionsSize = static_cast<UINT32>(Target.Options.size());
  Target.Protocol.LoadOptions = Target.Options.empty() ? nullptr : Target.Options.data();
  return true;
}

}  // namespace testbed
