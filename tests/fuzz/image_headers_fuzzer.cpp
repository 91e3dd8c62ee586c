// The PE header check and the load-option reader on arbitrary bytes: what a
// volume's files and a variable store may hold.
//
// The input lies in a heap block of exactly its size, behind a file
// protocol of its own that answers a read starting past the end with
// EFI_DEVICE_ERROR, as the specification has it, so the sanitizer catches
// any read past the block and a read the check should not have made shows.
// Then:
// - an image the check takes has "MZ", "PE\0\0" at e_lfanew, the machine
//   and magic of the machine type asked for, and headers within the input;
// - no read of the check fails (it never reads past the end);
// - a path LoadOptionFirstPath finds lies within the input, is whole
//   nodes, and ends with its first End Entire node.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "devicepath/load_option.h"
#include "support/pe_image.h"

namespace {

struct BYTE_FILE {
  EFI_FILE_PROTOCOL Protocol;  // first: the member functions get it back
  const uint8_t *Data;
  size_t Size;
  uint64_t Position;
};

BYTE_FILE *Of(EFI_FILE_PROTOCOL *This) { return reinterpret_cast<BYTE_FILE *>(This); }

EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  BYTE_FILE *File = Of(This);
  if (File->Position > File->Size) return EFI_DEVICE_ERROR;
  const size_t Count = *BufferSize < File->Size - File->Position ? *BufferSize : File->Size - File->Position;
  if (Count != 0) std::memcpy(Buffer, File->Data + File->Position, Count);
  File->Position += Count;
  *BufferSize = Count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  Of(This)->Position = Position == ~static_cast<UINT64>(0) ? Of(This)->Size : Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  *Position = Of(This)->Position;
  return EFI_SUCCESS;
}

uint16_t Read16(const uint8_t *Bytes) { return static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8)); }
uint32_t Read32(const uint8_t *Bytes) { return Read16(Bytes) | (static_cast<uint32_t>(Read16(Bytes + 2)) << 16); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Firmware();
  std::unique_ptr<uint8_t[]> Copy(new uint8_t[Size == 0 ? 1 : Size]);
  if (Size != 0) std::memcpy(Copy.get(), Data, Size);

  for (const PE_MACHINE_TYPE &Machine : PeMachineTypes) {
    BYTE_FILE File{};
    File.Protocol.Read = Read;
    File.Protocol.SetPosition = SetPosition;
    File.Protocol.GetPosition = GetPosition;
    File.Data = Copy.get();
    File.Size = Size;
    const PeImageCheck Check = CheckPeImage(&File.Protocol, Machine);
    fuzz::Check(Check.Status == EFI_SUCCESS && Check.Verdict != PE_IMAGE_VERDICT::ReadFailed, "no read of the check fails");
    if (!IsStartableImage(Check)) continue;
    fuzz::Check(Size >= 0x40 && Read16(Copy.get()) == PE_DOS_SIGNATURE, "an image starts with MZ");
    const uint32_t Pe = Read32(Copy.get() + 0x3C);
    fuzz::Check(Pe <= Size && Size - Pe >= 4 + 20 + 70, "an image's headers lie within the file");
    fuzz::Check(Read32(Copy.get() + Pe) == PE_SIGNATURE, "an image has the PE signature at e_lfanew");
    const uint16_t Type = Read16(Copy.get() + Pe + 4);
    fuzz::Check(Type == Machine.Machine || Type == Machine.AlsoMachine, "an image of the machine asked for");
    fuzz::Check(Read16(Copy.get() + Pe + 24) == Machine.Magic, "an image of the machine's optional header form");
  }

  UINTN Offset = 0;
  const UINTN PathBytes = LoadOptionFirstPath(Copy.get(), Size, &Offset);
  if (PathBytes != 0) {
    fuzz::Check(Offset + PathBytes <= Size, "the first path lies within the option");
    // A plain walk by Length: whole nodes, the last of them the first End
    // Entire node (whose length counts, as MeasureDevicePath counts it).
    size_t At = 0, Last = 0;
    bool EndSeen = false;
    while (At < PathBytes && !EndSeen) {
      const uint8_t *Node = Copy.get() + Offset + At;
      EndSeen = Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
      Last = At;
      fuzz::Check(Read16(Node + 2) >= 4, "no node shorter than its header");
      At += Read16(Node + 2);
    }
    fuzz::Check(EndSeen && At == PathBytes && Last < PathBytes, "the first path ends with its first End Entire node");
  }
  return 0;
}
