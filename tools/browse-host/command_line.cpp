#include "command_line.h"

#include <cstdlib>

namespace browse_host {

const char kUsage[] = "usage: browse-host [--depth N] [--kind usb|sd|optical|disk] FOLDER [[--kind K] FOLDER ...]\n";

namespace {

bool KindFromWord(const std::string &Word, VolumeKind &Kind) {
  static const struct {
    const char *Word;
    VolumeKind Kind;
  } Words[] = {{"usb", VolumeKind::Usb}, {"sd", VolumeKind::Sd}, {"optical", VolumeKind::Optical}, {"disk", VolumeKind::Disk}};
  for (const auto &Each : Words) {
    if (Word == Each.Word) {
      Kind = Each.Kind;
      return true;
    }
  }
  return false;
}

bool DepthFromWord(const std::string &Word, unsigned long &Depth) {
  if (Word.empty() || Word.find_first_not_of("0123456789") != std::string::npos || Word.size() > 6) return false;
  Depth = std::strtoul(Word.c_str(), nullptr, 10);
  return true;
}

}  // namespace

const char *KindName(VolumeKind Kind) {
  switch (Kind) {
    case VolumeKind::Usb:
      return "usb";
    case VolumeKind::Sd:
      return "sd";
    case VolumeKind::Optical:
      return "optical";
    case VolumeKind::Disk:
      return "disk";
    case VolumeKind::None:
      break;
  }
  return "none";
}

bool ParseCommandLine(const std::vector<std::string> &Arguments, CommandLine &Parsed, std::string &Error) {
  Parsed = CommandLine{};
  bool KindPending = false;
  VolumeKind Kind = VolumeKind::None;
  for (size_t I = 0; I < Arguments.size(); ++I) {
    const std::string &Argument = Arguments[I];
    if (Argument == "--depth" || Argument == "--kind") {
      if (I + 1 == Arguments.size()) {
        Error = Argument + " needs a value";
        return false;
      }
      const std::string &Value = Arguments[++I];
      if (Argument == "--depth") {
        if (!DepthFromWord(Value, Parsed.Depth)) {
          Error = "--depth wants a number, not \"" + Value + "\"";
          return false;
        }
        continue;
      }
      if (KindPending) {
        Error = "two --kind for one folder";
        return false;
      }
      if (!KindFromWord(Value, Kind)) {
        Error = "unknown kind \"" + Value + "\" (usb, sd, optical or disk)";
        return false;
      }
      KindPending = true;
      continue;
    }
    if (Argument.size() > 1 && Argument[0] == '-') {
      Error = "unknown option " + Argument;
      return false;
    }
    Parsed.Mounts.push_back(Mount{KindPending ? Kind : VolumeKind::None, Argument});
    KindPending = false;
  }
  if (KindPending) {
    Error = "--kind without a folder after it";
    return false;
  }
  if (Parsed.Mounts.empty()) {
    Error = "no folder to mount";
    return false;
  }
  return true;
}

}  // namespace browse_host
