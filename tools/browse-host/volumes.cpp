#include "volumes.h"

#include "testbed/host_directory.h"

namespace browse_host {

std::string FolderLabel(const std::string &Folder) {
  std::string Path = Folder;
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  size_t Slash = Path.find_last_of('/');
  if (Slash == std::string::npos || Slash + 1 == Path.size()) return Path;
  return Path.substr(Slash + 1);
}

bool Volumes::Mount(const browse_host::Mount &Request, std::string &Error) {
  if (Request.Kind != VolumeKind::None) {
    Error = std::string("volumes of kind ") + KindName(Request.Kind) + " are not available in this build";
    return false;
  }
  auto Volume = std::make_unique<testbed::FileSystem>(Firmware_, testbed::Utf16FromUtf8(FolderLabel(Request.Folder)));
  if (testbed::AddHostDirectory(*Volume, Request.Folder) < 0) {
    Error = "not a folder: " + Request.Folder;
    return false;
  }
  Mounted_.push_back(std::move(Volume));
  return true;
}

size_t Volumes::OpenHandles() const {
  size_t Open = 0;
  for (const auto &Volume : Mounted_) Open += Volume->OpenCount();
  return Open;
}

}  // namespace browse_host
