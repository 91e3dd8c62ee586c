#include "block_io_probe.h"

#include "firmware.h"
#include "support/owners.h"

namespace {

EFI_STATUS EFIAPI ProbeReset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  (void)This;
  (void)ExtendedVerification;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProbeReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize, VOID *Buffer) {
  auto *Probe = reinterpret_cast<BLOCK_IO_PROBE *>(This);
  ++Probe->Reads;
  const UINTN Align = Probe->Media.IoAlign > 1 ? Probe->Media.IoAlign : 1;
  const bool Aligned = (reinterpret_cast<UINTN>(Buffer) & (Align - 1)) == 0;
  const bool BlockZero = Lba == 0 && MediaId == Probe->Media.MediaId && BufferSize == Probe->Media.BlockSize && Buffer != nullptr;
  if (BlockZero && Aligned) {
    ++Probe->ReadsOfBlockZero;
  } else {
    ++Probe->OtherReads;
    if (BlockZero) ++Probe->UnalignedReads;
  }
  // Only a well-formed read of one block is served: anything else could
  // write past the caller's buffer.
  if (BlockZero && Aligned && !EFI_ERROR(Probe->Answer)) __builtin_memset(Buffer, 0xA5, BufferSize);
  return BlockZero && Aligned ? Probe->Answer : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI ProbeWriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize, VOID *Buffer) {
  (void)MediaId;
  (void)Lba;
  (void)BufferSize;
  (void)Buffer;
  // A write counts as a stray access too.
  ++reinterpret_cast<BLOCK_IO_PROBE *>(This)->OtherReads;
  return EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI ProbeFlushBlocks(EFI_BLOCK_IO_PROTOCOL *This) {
  (void)This;
  return EFI_SUCCESS;
}

}  // namespace

BLOCK_IO_PROBE *InstallBlockIoProbe(bool Removable, bool MediaPresent, UINT32 BlockSize, UINT32 MediaId, UINT32 IoAlign, EFI_STATUS Answer) {
  PoolPointer<BLOCK_IO_PROBE> Probe(static_cast<BLOCK_IO_PROBE *>(PoolAllocateZeroed(sizeof(BLOCK_IO_PROBE))));
  if (Probe.Get() == nullptr) return nullptr;
  Probe->Media.MediaId = MediaId;
  Probe->Media.RemovableMedia = Removable;
  Probe->Media.MediaPresent = MediaPresent;
  Probe->Media.ReadOnly = TRUE;
  Probe->Media.BlockSize = BlockSize;
  Probe->Media.IoAlign = IoAlign;
  Probe->Media.LastBlock = MediaPresent ? 63 : 0;
  Probe->BlockIo.Revision = 0x00010000;
  Probe->BlockIo.Media = &Probe->Media;
  Probe->BlockIo.Reset = ProbeReset;
  Probe->BlockIo.ReadBlocks = ProbeReadBlocks;
  Probe->BlockIo.WriteBlocks = ProbeWriteBlocks;
  Probe->BlockIo.FlushBlocks = ProbeFlushBlocks;
  Probe->Answer = Answer;
  // No device path, and nobody connects the handle: only a caller that
  // searches the handle database for Block I/O reaches the probe.
  if (EFI_ERROR(gBootServices->InstallProtocolInterface(&Probe->Handle, ProtocolGuid<EFI_BLOCK_IO_PROTOCOL>(), EFI_NATIVE_INTERFACE,
                                                        &Probe->BlockIo))) {
    return nullptr;
  }
  // Installed: the caller owns it and gives it back with RemoveBlockIoProbe.
  return Probe.Release();
}

bool RemoveBlockIoProbe(BLOCK_IO_PROBE *Probe) {
  if (Probe == nullptr) return true;
  if (EFI_ERROR(gBootServices->UninstallProtocolInterface(Probe->Handle, ProtocolGuid<EFI_BLOCK_IO_PROTOCOL>(), &Probe->BlockIo))) {
    return false;
  }
  FreePoolIfSet(Probe);
  return true;
}

void ResetProbeCounts(BLOCK_IO_PROBE *Probe) {
  Probe->Reads = 0;
  Probe->ReadsOfBlockZero = 0;
  Probe->OtherReads = 0;
  Probe->UnalignedReads = 0;
}
