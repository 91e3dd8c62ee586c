// Device-path bytes that GoogleTest prints node by node, so a failed
// comparison shows where two paths part:
//   [04/04 len 22: 5C 00 61 00 ... 00 00] [7F/FF len 4]
// A node whose length is below 4 or runs past the bytes ends the walk; the
// rest is shown as raw hex.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/protocols/device_path.h"

struct DevicePathBytes : std::vector<UINT8> {
  using std::vector<UINT8>::vector;
  DevicePathBytes() = default;
  DevicePathBytes(std::vector<UINT8> Bytes) : std::vector<UINT8>(std::move(Bytes)) {}
  // The first Size bytes at Path (none for NULL).
  DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path, size_t Size) {
    if (Path != nullptr) assign(reinterpret_cast<const UINT8 *>(Path), reinterpret_cast<const UINT8 *>(Path) + Size);
  }
};

inline std::string DescribeDevicePathBytes(const UINT8 *Bytes, size_t Size) {
  std::string Out;
  char Hex[24];
  auto Raw = [&](size_t From, size_t To) {
    for (size_t I = From; I < To; ++I) {
      std::snprintf(Hex, sizeof(Hex), " %02X", Bytes[I]);
      Out += Hex;
    }
  };
  size_t At = 0;
  while (At + 4 <= Size) {
    const size_t Length = Bytes[At + 2] | (Bytes[At + 3] << 8);
    if (Length < 4 || At + Length > Size) break;
    std::snprintf(Hex, sizeof(Hex), "%s[%02X/%02X len %zu", At ? " " : "", Bytes[At], Bytes[At + 1], Length);
    Out += Hex;
    if (Length > 4) {
      Out += ":";
      Raw(At + 4, At + Length);
    }
    Out += "]";
    At += Length;
  }
  if (At < Size) {
    Out += At ? " | not a node:" : "not a node:";
    Raw(At, Size);
  }
  if (Size == 0) Out = "(no bytes)";
  return Out;
}

inline void PrintTo(const DevicePathBytes &Path, std::ostream *Out) { *Out << DescribeDevicePathBytes(Path.data(), Path.size()); }
