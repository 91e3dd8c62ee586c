#include "removable_pass.h"

#include "block_io_probe.h"
#include "listing.h"
#include "scenario.h"
#include "support/lookups.h"
#include "platform/protocols/block_io.h"

namespace {

struct MEDIA_RECORD {
  EFI_HANDLE Handle;
  EFI_BLOCK_IO_MEDIA Media;
};
constexpr UINTN MaxBlockDevices = 48;

// The removable Block I/O interfaces of the firmware, their media records
// copied. The probes are left out: they are not installed yet.
UINTN RemovableMedia(MEDIA_RECORD (&Records)[MaxBlockDevices]) {
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_BLOCK_IO_PROTOCOL>(&Handles))) return 0;
  UINTN Removable = 0;
  for (UINTN I = 0; I < Handles.Count() && Removable < MaxBlockDevices; ++I) {
    VOID *Interface = nullptr;
    if (EFI_ERROR(gBootServices->HandleProtocol(Handles[I], ProtocolGuid<EFI_BLOCK_IO_PROTOCOL>(), &Interface))) continue;
    const EFI_BLOCK_IO_MEDIA *Media = static_cast<EFI_BLOCK_IO_PROTOCOL *>(Interface)->Media;
    if (Media == nullptr || !Media->RemovableMedia) continue;
    Records[Removable].Handle = Handles[I];
    Records[Removable].Media = *Media;
    ++Removable;
  }
  return Removable;
}

void LogMedia(const char *When, const MEDIA_RECORD &Record) {
  PoolPointer<CHAR16> Path(DevicePathText(Record.Handle));
  LogLine("REMOVABLE ", When, " ", OrNone(Path.Get()), ": medium ", Record.Media.MediaPresent ? "present" : "absent", ", MediaId ",
          Dec{Record.Media.MediaId}, ", BlockSize ", Dec{Record.Media.BlockSize}, ", LastBlock ", Dec{Record.Media.LastBlock});
}

}  // namespace

void CheckRemovablePass(FILE_BROWSE_PROTOCOL *Browse, const VOLUME_VIEWS &Views) {
  CheckScope Scope(u"removable media");
  MEDIA_RECORD Before[MaxBlockDevices];
  const UINTN BeforeCount = RemovableMedia(Before);
  UINTN Empty = 0;
  for (UINTN I = 0; I < BeforeCount; ++I) {
    LogMedia("before", Before[I]);
    Empty += Before[I].Media.MediaPresent ? 0 : 1;
  }
  if (FirmwareIsUBoot()) {
    // U-Boot drives no optical drive under QEMU (disks.sh gives it none).
    CheckEqual(Empty, 0, u"U-Boot: no removable drive without a medium");
  } else {
    Check(Empty >= 1, u"a removable drive without a medium is there (an empty optical drive)");
  }

  struct PROBE_CASE {
    const CHAR16 *What;
    bool Removable, MediaPresent;
    UINT32 BlockSize, MediaId, IoAlign;
    EFI_STATUS Answer;
    bool Read;  // block 0 is read once per call
  };
  // No pool of this machine gives 2 GiB: that device is not read. A block
  // of 0 bytes is read with 0 bytes, the read some card readers wake their
  // medium with. Neither may take a volume off. The firmware's pool gives
  // 8-byte alignment: a drive that needs more is read all the same, into a
  // buffer on its IoAlign boundary.
  constexpr PROBE_CASE Cases[] = {
      {u"removable, no medium", true, false, 2048, 7, 0, EFI_NO_MEDIA, true},
      {u"removable, medium present", true, true, 512, 3, 0, EFI_SUCCESS, true},
      {u"removable, read fails", true, true, 4096, 11, 0, EFI_DEVICE_ERROR, true},
      {u"removable, 2 GiB blocks", true, true, 0x80000000u, 13, 0, EFI_SUCCESS, false},
      {u"removable, 0-byte blocks", true, true, 0, 17, 0, EFI_SUCCESS, true},
      {u"removable, IoAlign 4096", true, true, 512, 19, 4096, EFI_SUCCESS, true},
      {u"removable, no medium, IoAlign 512", true, false, 2048, 23, 512, EFI_NO_MEDIA, true},
      {u"fixed disk", false, true, 512, 5, 0, EFI_SUCCESS, false},
  };
  constexpr UINTN ProbeCount = sizeof(Cases) / sizeof(Cases[0]);
  BLOCK_IO_PROBE *Probes[ProbeCount] = {};
  bool Installed = true;
  for (UINTN I = 0; I < ProbeCount; ++I) {
    const PROBE_CASE &P = Cases[I];
    Probes[I] = InstallBlockIoProbe(P.Removable, P.MediaPresent, P.BlockSize, P.MediaId, P.IoAlign, P.Answer);
    Installed = Installed && Probes[I] != nullptr;
  }
  if (Check(Installed, u"probe Block I/O handles installed")) {
    for (BLOCK_IO_PROBE *Probe : Probes) ResetProbeCounts(Probe);
    // Two calls: nothing of the first may be remembered by the second.
    constexpr UINTN Calls = 2;
    UINTN Listed = 0;
    for (UINTN Call = 0; Call < Calls; ++Call) {
      ENTRY_LISTING List = ListVolumes(Browse);
      CheckStatus(List.Status, EFI_SUCCESS, u"GetVolumeList succeeds with the probes in place");
      Listed = List.Count;
    }
    UINTN Expected = 0;
    for (UINTN I = 0; I < Views.Count; ++I) Expected += Views.Items[I].Recovery ? 0 : 1;
    CheckEqual(Listed, Expected, u"failing, empty and odd drives take no volume off the list");
    for (UINTN I = 0; I < ProbeCount; ++I) {
      CheckScope Case(Cases[I].What);
      CheckEqual(Probes[I]->ReadsOfBlockZero, Cases[I].Read ? Calls : 0, Cases[I].Read ? u"block 0 read once per call" : u"no block read");
      CheckEqual(Probes[I]->UnalignedReads, 0, u"no buffer off the IoAlign boundary");
      CheckEqual(Probes[I]->OtherReads, 0, u"no other read or write");
    }
  }
  bool Removed = true;
  for (BLOCK_IO_PROBE *Probe : Probes) Removed = RemoveBlockIoProbe(Probe) && Removed;
  Check(Removed, u"probe handles removed");

  MEDIA_RECORD After[MaxBlockDevices];
  const UINTN AfterCount = RemovableMedia(After);
  bool Unchanged = AfterCount == BeforeCount;
  for (UINTN I = 0; Unchanged && I < AfterCount; ++I) {
    Unchanged = After[I].Handle == Before[I].Handle && After[I].Media.MediaPresent == Before[I].Media.MediaPresent &&
                After[I].Media.MediaId == Before[I].Media.MediaId && After[I].Media.BlockSize == Before[I].Media.BlockSize;
  }
  if (!Check(Unchanged, u"the real removable devices' media records as before")) {
    for (UINTN I = 0; I < AfterCount; ++I) LogMedia("after", After[I]);
  }
}
