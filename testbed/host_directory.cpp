#include "host_directory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testbed {

std::u16string Utf16FromUtf8(const std::string &Text) {
  std::u16string Out;
  size_t I = 0;
  while (I < Text.size()) {
    auto Byte = static_cast<unsigned char>(Text[I]);
    unsigned Extra = Byte < 0x80 ? 0 : (Byte >> 5) == 0x6 ? 1 : (Byte >> 4) == 0xE ? 2 : (Byte >> 3) == 0x1E ? 3 : 4;
    if (Extra == 4 || I + Extra >= Text.size()) {
      Out.push_back(u'\uFFFD');
      ++I;
      continue;
    }
    char32_t Code = Extra == 0 ? Byte : Byte & (0x3F >> Extra);
    bool Good = true;
    for (unsigned K = 1; K <= Extra; ++K) {
      auto Next = static_cast<unsigned char>(Text[I + K]);
      if ((Next & 0xC0) != 0x80) Good = false;
      Code = (Code << 6) | (Next & 0x3F);
    }
    if (!Good || Code > 0x10FFFF) {
      Out.push_back(u'\uFFFD');
      ++I;
      continue;
    }
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
      Out.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
    } else {
      Out.push_back(static_cast<char16_t>(Code));
    }
    I += Extra + 1;
  }
  return Out;
}

namespace {

long AddBelow(FileSystem &Volume, const std::filesystem::path &Folder, const std::u16string &At) {
  std::error_code Error;
  std::vector<std::filesystem::directory_entry> Entries;
  for (const auto &Entry : std::filesystem::directory_iterator(Folder, Error)) Entries.push_back(Entry);
  // Directory order on the host is arbitrary; a sorted one keeps runs alike.
  std::sort(Entries.begin(), Entries.end(), [](const auto &A, const auto &B) { return A.path().filename() < B.path().filename(); });
  long Added = 0;
  for (const auto &Entry : Entries) {
    std::string Name = Entry.path().filename().string();
    std::u16string Path = (At == u"\\" ? At : At + u"\\") + Utf16FromUtf8(Name);
    UINT64 Attribute = Name[0] == '.' ? EFI_FILE_HIDDEN : 0;
    if (Entry.is_directory(Error)) {
      Volume.AddDirectory(Path, Attribute);
      Added += 1 + AddBelow(Volume, Entry.path(), Path);
    } else if (Entry.is_regular_file(Error)) {
      auto Permissions = Entry.status(Error).permissions();
      if ((Permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none) Attribute |= EFI_FILE_READ_ONLY;
      std::ifstream In(Entry.path(), std::ios::binary);
      std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      Volume.AddFile(Path, Attribute | EFI_FILE_ARCHIVE, std::move(Data));
      ++Added;
    }
  }
  return Added;
}

}  // namespace

long AddHostDirectory(FileSystem &Volume, const std::string &HostPath, const std::u16string &At) {
  std::error_code Error;
  if (!std::filesystem::is_directory(HostPath, Error)) return -1;
  FileNode *Below = Volume.Find(At);
  if (Below == nullptr || !Below->IsDirectory()) return -1;
  return AddBelow(Volume, HostPath, At);
}

}  // namespace testbed
