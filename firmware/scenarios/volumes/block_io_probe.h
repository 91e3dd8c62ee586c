// Block I/O interfaces that this application produces itself, on handles of
// their own, to see what the volume list's removable-media pass does with
// them: the firmware's own ReadBlocks cannot be watched, these can.
#pragma once

#include "platform/uefi.h"
#include "platform/protocols/block_io.h"

struct BLOCK_IO_PROBE {
  EFI_BLOCK_IO_PROTOCOL BlockIo;  // first: ReadBlocks finds its probe from This
  EFI_BLOCK_IO_MEDIA Media;
  EFI_HANDLE Handle;
  EFI_STATUS Answer;  // what ReadBlocks returns
  // Every ReadBlocks call since the last ResetProbeCounts.
  UINTN Reads;
  UINTN ReadsOfBlockZero;  // LBA 0, the media's MediaId, BufferSize = BlockSize, a buffer on the IoAlign boundary
  UINTN OtherReads;
  UINTN UnalignedReads;  // of OtherReads, those refused only for a buffer off the IoAlign boundary
};

// Installs a probe on a new handle. Answer: EFI_NO_MEDIA for a drive without
// a medium, EFI_SUCCESS (the block filled with 0xA5), or any error. IoAlign
// goes into the media record; a buffer off it is refused as a disk driver
// refuses it, with EFI_INVALID_PARAMETER. NULL when the pool or the
// installation fails.
BLOCK_IO_PROBE *InstallBlockIoProbe(bool Removable, bool MediaPresent, UINT32 BlockSize, UINT32 MediaId, UINT32 IoAlign, EFI_STATUS Answer);

// Uninstalls the probe's interface and releases it. FALSE when the
// firmware refused; the probe then stays installed (and allocated).
bool RemoveBlockIoProbe(BLOCK_IO_PROBE *Probe);

void ResetProbeCounts(BLOCK_IO_PROBE *Probe);
