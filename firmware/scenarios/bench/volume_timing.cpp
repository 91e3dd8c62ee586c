#include "volume_timing.h"

#include "bench_figures.h"
#include "driver_walk.h"
#include "scenario.h"
// After the UEFI environment, whose base types the public header takes.
#include "listing.h"
#include "support/io_buffer.h"
#include "support/lookups.h"
#include "support/owners.h"
#include "platform/protocols/block_io.h"
#include "platform/protocols/file.h"
#include "platform/protocols/simple_file_system.h"
#include "firmware/scenarios/volumes/call_parts.h"

namespace {

constexpr UINTN MaxRounds = 9;
constexpr UINTN FirstLabelSize = 200;

void ReadRemovableMedia() {
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_BLOCK_IO_PROTOCOL>(&Handles))) return;
  for (UINTN I = 0; I < Handles.Count(); ++I) {
    EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
    if (EFI_ERROR(GetHandleProtocol(Handles[I], &BlockIo)) || BlockIo->Media == nullptr || !BlockIo->Media->RemovableMedia) continue;
    IoBuffer Block(BlockIo->Media->BlockSize, BlockIo->Media->IoAlign);
    if (Block.Get() != nullptr) BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, 0, BlockIo->Media->BlockSize, Block.Get());
  }
}

UINTN BareWalk() {
  HandleSnapshot Db;
  for (UINTN I = 0; I < Db.Count; ++I) ForEachOpenRecord(Db.Handles[I], [](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &) {});
  return Db.Count;
}

// What the floor opened and asked for, kept until its timed stretch is
// over, as the call's list keeps its roots and labels.
struct OPENED_VOLUMES {
  OpenFile Roots[MaxVolumes];
  PoolPointer<VOID> Labels[MaxVolumes];
  UINTN Count = 0;
};

void OpenVolumes(OPENED_VOLUMES *Opened) {
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(&Handles))) return;
  for (UINTN I = 0; I < Handles.Count() && Opened->Count < MaxVolumes; ++I) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = nullptr;
    if (EFI_ERROR(GetHandleProtocol(Handles[I], &FileSystem))) continue;
    const UINTN V = Opened->Count++;
    if (EFI_ERROR(FileSystem->OpenVolume(FileSystem, Opened->Roots[V].Receive()))) {
      Opened->Roots[V].Release();
      continue;
    }
    EFI_FILE_PROTOCOL *Root = Opened->Roots[V].Get();
    Opened->Labels[V].Reset(PoolAllocateZeroed(FirstLabelSize));
    UINTN Size = FirstLabelSize;
    if (Opened->Labels[V].Get() != nullptr) {
      Root->GetInfo(Root, ProtocolGuid<EFI_FILE_SYSTEM_VOLUME_LABEL>(), &Size, Opened->Labels[V].Get());
    }
  }
}

struct FLOOR_TICKS {
  UINT64 Removable, Walk, Volumes;
  UINTN Handles, Opened;
};

FLOOR_TICKS RunFloor() {
  FLOOR_TICKS Ticks{};
  OPENED_VOLUMES Opened;
  UINT64 Start = ReadTimestampCounter();
  ReadRemovableMedia();
  UINT64 Now = ReadTimestampCounter();
  Ticks.Removable = Now - Start;
  Start = Now;
  Ticks.Handles = BareWalk();
  Now = ReadTimestampCounter();
  Ticks.Walk = Now - Start;
  Start = Now;
  OpenVolumes(&Opened);
  Ticks.Volumes = ReadTimestampCounter() - Start;
  Ticks.Opened = Opened.Count;
  return Ticks;
}

}  // namespace

VOLUME_TIMES TimeVolumesAgainstFloor(FILE_BROWSE_PROTOCOL *Browse, UINTN Rounds) {
  VOLUME_TIMES Times;
  if (Rounds > MaxRounds) Rounds = MaxRounds;
  // The warm-up's list and roots go back at the end of the statement.
  bool Ok = !EFI_ERROR(ListVolumes(Browse).Status);
  RunFloor();

  UINT64 Ratios[MaxRounds] = {};
  for (UINTN Round = 0; Round < Rounds; ++Round) {
    UINT64 ListTicks = 0;
    {
      ENTRY_LISTING List(Browse);
      const UINT64 Start = ReadTimestampCounter();
      List.Status = Browse->GetVolumeList(Browse, List.Entries.Receive(), List.Entries.ReceiveCount());
      ListTicks = ReadTimestampCounter() - Start;
      List.Count = List.Entries.Count();
      Ok = Ok && !EFI_ERROR(List.Status);
      Times.Volumes = List.Count;
    }
    const FLOOR_TICKS Floor = RunFloor();
    const UINT64 FloorTicks = Floor.Removable + Floor.Walk + Floor.Volumes;
    // No volume of the bench machine is a recovery partition: the call
    // lists every file system the floor opened.
    Ok = Ok && Floor.Opened == Times.Volumes;
    Times.Handles = Floor.Handles;
    KeepFastest(&Times.ListTicks, ListTicks);
    KeepFastest(&Times.FloorTicks, FloorTicks);
    KeepFastest(&Times.RemovableTicks, Floor.Removable);
    KeepFastest(&Times.WalkTicks, Floor.Walk);
    KeepFastest(&Times.VolumeTicks, Floor.Volumes);
    Ratios[Round] = Thousandths(ListTicks, FloorTicks);
  }
  Times.FloorRatio = Median(Ratios, Rounds);

  VOLUME_VIEWS Views;
  ReadVolumeViews(&Views);
  CALL_PARTS Parts{};
  TimeCallParts(Views, Rounds, &Parts);
  Times.PciTicks = Parts.Pci;
  Times.UsbTicks = Parts.Usb;
  Times.InquiryTicks = Parts.Inquiry;
  Times.NameTicks = Parts.Names;
  Times.Ok = Ok && !EFI_ERROR(Views.Status);
  return Times;
}

void LogVolumeTimes(const char *Label, const VOLUME_TIMES &Times) {
  Log("BENCH GetVolumeList ", Label, " volumes=", Dec{Times.Volumes}, " handles=", Dec{Times.Handles}, " list=", Dec{Times.ListTicks},
      " floor=", Dec{Times.FloorTicks});
  LogThousandths("ratio_floor", Times.FloorRatio);
  LogLine(" removable=", Dec{Times.RemovableTicks}, " walk=", Dec{Times.WalkTicks}, " volumes_floor=", Dec{Times.VolumeTicks},
          " pci=", Dec{Times.PciTicks}, " usb=", Dec{Times.UsbTicks}, " inquiry=", Dec{Times.InquiryTicks}, " names=",
          Dec{Times.NameTicks}, " ok=", Dec{Times.Ok ? 1u : 0u});
}
