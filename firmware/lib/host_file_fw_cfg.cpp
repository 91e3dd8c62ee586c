// ReadHostFile through QEMU's firmware configuration device, on the boards
// that have one (its registers: arch.h).
#include "host_parameter.h"

#include "arch.h"

namespace {

// QEMU's firmware configuration device (its registers: arch.h).
constexpr UINT16 SignatureItem = 0x0000;
constexpr UINT16 FileDirectoryItem = 0x0019;

// Numbers in the file directory are big-endian.
UINT32 ReadBigEndian(UINTN Bytes) {
  UINT32 Value = 0;
  for (UINTN I = 0; I < Bytes; ++I) Value = (Value << 8) | FwCfgReadByte();
  return Value;
}

bool DevicePresent() {
  FwCfgSelect(SignatureItem);
  return FwCfgReadByte() == 'Q' && FwCfgReadByte() == 'E' && FwCfgReadByte() == 'M' && FwCfgReadByte() == 'U';
}

bool FindFile(const char *Name, UINT16 *Item, UINT32 *Size) {
  if (!DevicePresent()) return false;
  FwCfgSelect(FileDirectoryItem);
  UINT32 Count = ReadBigEndian(4);
  for (UINT32 Entry = 0; Entry < Count; ++Entry) {
    UINT32 EntrySize = ReadBigEndian(4);
    auto EntryItem = static_cast<UINT16>(ReadBigEndian(2));
    ReadBigEndian(2);
    // Every byte of the name is read, matching or not, to stay aligned on
    // the next entry.
    bool Matches = true;
    bool NameEnded = false;
    for (UINTN I = 0; I < HostFileNameBytes; ++I) {
      char Byte = static_cast<char>(FwCfgReadByte());
      if (NameEnded) continue;
      if (Byte != Name[I]) Matches = false;
      if (Byte == 0 || Name[I] == 0) NameEnded = true;
    }
    if (Matches && NameEnded) {
      *Item = EntryItem;
      *Size = EntrySize;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadHostFile(const char *Name, VOID *Buffer, UINTN BufferSize, UINTN *FileSize) {
  UINT16 Item = 0;
  UINT32 Size = 0;
  if (!FindFile(Name, &Item, &Size)) return false;
  FwCfgSelect(Item);
  auto *To = static_cast<UINT8 *>(Buffer);
  for (UINTN I = 0; I < Size && I < BufferSize; ++I) To[I] = FwCfgReadByte();
  *FileSize = Size;
  return true;
}
