#include "volume_by_label.h"

#include "controllers.h"
#include "support/io_buffer.h"
#include "support/lookups.h"
#include "support/owners.h"
#include "platform/protocols/block_io.h"
#include "platform/protocols/simple_file_system.h"
#include "text.h"

namespace {

// The FAT boot sector (the FAT specification's BPB): the label field sits
// after the extended boot signature 0x29, at 0x2B on FAT12/16 and at 0x47
// on FAT32, whose 16-bit FAT size (at 0x16) is 0.
constexpr UINTN LabelBytes = 11;
constexpr UINTN Fat16SizeOffset = 0x16;
constexpr UINTN Fat16SignatureOffset = 0x26;
constexpr UINTN Fat16LabelOffset = 0x2B;
constexpr UINTN Fat32SignatureOffset = 0x42;
constexpr UINTN Fat32LabelOffset = 0x47;
constexpr UINT8 ExtendedBootSignature = 0x29;

}  // namespace

bool BootSectorLabel(EFI_HANDLE Handle, CHAR16 *Text, UINTN Units) {
  if (Units <= LabelBytes) return false;
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  if (EFI_ERROR(GetHandleProtocol(Handle, &BlockIo)) || BlockIo->Media == nullptr) return false;
  const UINT32 BlockSize = BlockIo->Media->BlockSize;
  if (BlockSize < 512) return false;
  // U-Boot answered a plain pool buffer EFI_INVALID_PARAMETER: its media
  // ask for more alignment than pool memory has.
  IoBuffer Buffer(BlockSize, BlockIo->Media->IoAlign);
  auto *Sector = static_cast<UINT8 *>(Buffer.Get());
  if (Sector == nullptr) return false;
  if (EFI_ERROR(BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, 0, BlockSize, Sector))) return false;
  if (Sector[510] != 0x55 || Sector[511] != 0xAA) return false;
  const bool Fat32 = Sector[Fat16SizeOffset] == 0 && Sector[Fat16SizeOffset + 1] == 0;
  if (Sector[Fat32 ? Fat32SignatureOffset : Fat16SignatureOffset] != ExtendedBootSignature) return false;
  const UINT8 *Field = Sector + (Fat32 ? Fat32LabelOffset : Fat16LabelOffset);
  UINTN Length = LabelBytes;
  while (Length > 0 && Field[Length - 1] == ' ') --Length;
  for (UINTN I = 0; I < Length; ++I) Text[I] = static_cast<CHAR16>(Field[I]);
  Text[Length] = 0;
  return true;
}

EFI_FILE_PROTOCOL *OpenVolumeLabelled(const CHAR16 *Label) {
  ConnectAllControllers();
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(&Handles))) return nullptr;
  for (UINTN I = 0; I < Handles.Count(); ++I) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume = nullptr;
    if (EFI_ERROR(GetHandleProtocol(Handles[I], &Volume))) continue;
    OpenFile Root;
    if (EFI_ERROR(Volume->OpenVolume(Volume, Root.Receive()))) continue;
    // The scenarios' labels are short: a longer one is not theirs.
    CHAR16 Own[64];
    UINTN Size = sizeof(Own);
    EFI_STATUS Status = Root->GetInfo(Root.Get(), const_cast<EFI_GUID *>(&EFI_FILE_SYSTEM_VOLUME_LABEL::Guid), &Size, Own);
    if (EFI_ERROR(Status)) Own[0] = 0;
    if (Own[0] == 0 && !BootSectorLabel(Handles[I], Own, sizeof(Own) / sizeof(Own[0]))) continue;
    if (SameText(Own, Label)) return Root.Release();
  }
  return nullptr;
}
