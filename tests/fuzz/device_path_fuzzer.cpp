// Device-path routines on arbitrary bytes.
//
// The input lies in a heap block of exactly its size, so the sanitizer
// catches any read past it. Inputs that run off their end without an End
// Entire node would be over-read by any walker (the routines trust the bytes
// up to the end node to be readable), so only those with a reachable end
// node are handed to them, and then they must:
// - read nothing beyond that end node,
// - agree: MeasureDevicePath is 0 exactly when CheckDevicePath fails, and
//   CopyDevicePath and JoinDevicePaths succeed exactly when it passes and
//   return what it measured.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devicepath/device_path.h"
#include "fuzz_support.h"

namespace {

// A plain walk of the input, stepping by Length. Readable is how many bytes
// the routines may read (the input is cut there): through the End Entire
// node, or through the header of a node shorter than 4 bytes, where every
// walk must stop. 0 when the input ends before either, so no walker could
// stay inside it.
struct Walk {
  size_t Readable = 0;
  bool Valid = false;
  size_t EndOffset = 0;  // just past the end node of a valid path
};

Walk PlainWalk(const uint8_t *Data, size_t Size) {
  Walk Result;
  size_t At = 0;
  bool FileNodesTerminated = true;
  while (At + 4 <= Size) {
    uint16_t Length = static_cast<uint16_t>(Data[At + 2] | (Data[At + 3] << 8));
    if (Data[At] == 0x7F && Data[At + 1] == 0xFF) {
      Result.Readable = At + 4;
      Result.Valid = Length == 4 && FileNodesTerminated;
      Result.EndOffset = At + 4;
      return Result;
    }
    if (Length < 4) {
      Result.Readable = At + 4;
      return Result;
    }
    if (At + Length > Size) return Result;
    if (Data[At] == 0x04 && Data[At + 1] == 0x04 && (Data[At + Length - 2] != 0 || Data[At + Length - 1] != 0)) {
      FileNodesTerminated = false;
    }
    At += Length;
  }
  return Result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  testbed::Testbed &Firmware = fuzz::Firmware();

  Walk Plain = PlainWalk(Data, Size);
  if (Plain.Readable == 0) return 0;
  size_t Given = Plain.Readable;
  bool Valid = Plain.Valid;
  size_t End = Plain.EndOffset;

  std::unique_ptr<uint8_t[]> Exact(new uint8_t[Given]);
  std::memcpy(Exact.get(), Data, Given);
  auto *Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Exact.get());

  BOOLEAN Checked = CheckDevicePath(Path);
  fuzz::Check((Checked != FALSE) == Valid, "CheckDevicePath disagrees with the plain walk");
  UINTN Measured = MeasureDevicePath(Path);
  fuzz::Check((Measured != 0) == (Checked != FALSE), "MeasureDevicePath disagrees with CheckDevicePath");
  if (Checked) fuzz::Check(Measured == End, "MeasureDevicePath is not the offset past the end node");

  EFI_DEVICE_PATH_PROTOCOL *Copy = CopyDevicePath(Path);
  fuzz::Check((Copy != nullptr) == (Checked != FALSE), "CopyDevicePath disagrees with CheckDevicePath");
  if (Copy != nullptr) {
    fuzz::Check(std::memcmp(Copy, Exact.get(), Measured) == 0, "copy differs");
    fuzz::Check(CheckDevicePath(Copy) != FALSE, "copy is not valid");
  }

  EFI_DEVICE_PATH_PROTOCOL *Joined = JoinDevicePaths(Path, Path);
  fuzz::Check((Joined != nullptr) == (Checked != FALSE), "JoinDevicePaths disagrees with CheckDevicePath");
  if (Joined != nullptr) {
    fuzz::Check(MeasureDevicePath(Joined) == 2 * Measured - 4, "joined size is not a + b - 4");
    fuzz::Check(std::memcmp(Joined, Exact.get(), Measured - 4) == 0, "joined head differs");
    fuzz::Check(std::memcmp(reinterpret_cast<uint8_t *>(Joined) + Measured - 4, Exact.get(), Measured) == 0, "joined tail differs");
  }
  EFI_DEVICE_PATH_PROTOCOL *HalfNull = JoinDevicePaths(nullptr, Path);
  fuzz::Check((HalfNull != nullptr) == (Checked != FALSE), "JoinDevicePaths(NULL, P) disagrees");

  FreePoolIfSet(Copy);
  FreePoolIfSet(Joined);
  FreePoolIfSet(HalfNull);
  fuzz::Check(Firmware.Pool().Leaks().empty(), "pool buffers left behind");
  return 0;
}
