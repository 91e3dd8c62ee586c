// The command line of browse-host:
//
//   browse-host [--depth N] [--kind usb|sd|optical|disk] FOLDER [[--kind K] FOLDER ...]
//
// --depth may stand anywhere and sets the walk's maximum depth (default 3).
// --kind names the device kind of the next FOLDER only; a folder without
// one is a volume on a plain handle, behind no storage device.
#pragma once

#include <string>
#include <vector>

namespace browse_host {

enum class VolumeKind { None, Usb, Sd, Optical, Disk };

struct Mount {
  VolumeKind Kind;
  std::string Folder;
};

struct CommandLine {
  unsigned long Depth = 3;
  std::vector<Mount> Mounts;
};

// Parses Arguments (without the program name). On a mistake returns false
// and says why in Error.
bool ParseCommandLine(const std::vector<std::string> &Arguments, CommandLine &Parsed, std::string &Error);

const char *KindName(VolumeKind Kind);

extern const char kUsage[];

}  // namespace browse_host
