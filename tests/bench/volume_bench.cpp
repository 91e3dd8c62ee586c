// GetVolumeList on testbed machines that mix the three description roads.
//
//   build/bench/tests/bench/volume_bench
//
// Each run reports the time per call and, per call, the handle walks made
// (LocateHandleBuffer of all handles) next to the walks the design needs:
// one for the parents of each volume on the controller road, plus the ones
// its name lookup needs, measured by looking up that parent's name alone on
// the same machine. ControllerShare is the part of the call that the
// controller-road volumes cost: the call is timed side by side with the same
// call on the same machine while those volumes' file systems are hidden
// (every handle, and so every walk's size, stays), and the share is the
// difference over the whole. walk_floor_ratio
// is the call's time over that of as many bare walks of the database as it
// made (bare_walk.h), timed right after it: on a large machine the walks
// are the bulk of the call, so the ratio says what the driver adds to them.
#include <benchmark/benchmark.h>

#include <chrono>

#include "driver/instance.h"
#include "naming/controller_name.h"
#include "naming/handle_relations.h"
#include "testbed/storage_fixtures.h"
#include "volume/storage_description.h"
#include "bare_walk.h"

namespace {

using namespace testbed;

struct Machine {
  Machine(unsigned Volumes, unsigned Handles) : Topo(Firmware), Storage(Topo) {
    gBootServices = Firmware.BootServices();
    gRuntimeServices = Firmware.RuntimeServices();
    for (unsigned I = 0; I < Volumes; ++I) {
      switch (I % 6) {
        case 0: Usb.push_back(Storage.AddUsbStick({.DeviceName = "Stick"}).Volume); break;
        case 1: Sd.push_back(Storage.AddSdCard().Volume); break;
        case 2: Controller.push_back(Storage.AddSataHardDisk().Volume); break;
        case 3: Controller.push_back(Storage.AddNvmeDisk().Volume); break;
        case 4: Controller.push_back(Storage.AddSataOptical().Volume); break;
        case 5: Usb.push_back(Storage.AddUsbStick().Volume); break;
      }
    }
    // The rest of a firmware: driver images and platform handles.
    for (unsigned I = 0; Firmware.Handles().Handles().size() < Handles; ++I) {
      if (I % 4 == 0) {
        Topo.AddDriver({.Label = "driver", .ComponentName = true});
      } else {
        Topo.AddDevice("platform", PciRootNode(1000 + I), {TopologyGuid::DiskIo});
      }
    }
    // FileBrowse's entry point keeps the tables; the benchmarks call in
    // directly.
    Instance.Protocol.Options = BROWSE_OPTION_DEFAULT;
    DriverInstance = &Instance;
  }

  Testbed Firmware;
  Topology Topo;
  StorageMachine Storage;
  std::vector<FileSystem *> Usb, Sd, Controller;
  BROWSE_INSTANCE Instance{};
};

void ReleaseList(BROWSE_ENTRY *List) {
  if (List == nullptr) return;
  BROWSE_LIST_LINK *Link = &List->Link;
  do {
    EFI_FILE_PROTOCOL *Root = BROWSE_ENTRY_FROM_LINK(Link)->Context.FileHandle;
    if (Root != nullptr) Root->Close(Root);
    Link = Link->Forward;
  } while (Link != &List->Link);
  FreeEntryList(nullptr, &List);
}

// Walks one name lookup of the first parent of Volume makes.
double LookupWalks(Machine &M, FileSystem *Volume) {
  UINTN Count = 0;
  EFI_HANDLE *Parents = nullptr;
  if (EFI_ERROR(FindRelatedHandles(nullptr, Volume->Handle(), RELATION_PARENT, &Count, &Parents))) return 0;
  uint64_t Before = M.Firmware.Calls(Service::LocateHandleBuffer);
  CHAR16 *Name = nullptr;
  LookUpControllerName(Parents[0], &Name);
  double Walks = static_cast<double>(M.Firmware.Calls(Service::LocateHandleBuffer) - Before);
  if (Name != nullptr) M.Firmware.BootServices()->FreePool(Name);
  M.Firmware.BootServices()->FreePool(Parents);
  return Walks;
}

double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

void BM_GetVolumeList(benchmark::State &State) {
  Machine M(static_cast<unsigned>(State.range(0)), static_cast<unsigned>(State.range(1)));
  double FloorWalks = 0;
  for (FileSystem *Volume : M.Controller) FloorWalks += 1 + LookupWalks(M, Volume);

  M.Firmware.ResetCalls();
  const uint64_t Handles = M.Firmware.Handles().Handles().size();
  double ListSeconds = 0, OtherSeconds = 0, WalkSeconds = 0;
  uint64_t Walks = 0;
  // The same call with the controller-road volumes' file systems hidden.
  // It runs before the full call in every other iteration, so that neither
  // side always finds the pool and caches as the other left them.
  auto ListWithoutControllerRoad = [&M] {
    for (FileSystem *Volume : M.Controller) {
      M.Firmware.Handles().Uninstall(Volume->Handle(), EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, Volume->Protocol());
    }
    auto Start = std::chrono::steady_clock::now();
    BROWSE_ENTRY *List = nullptr;
    UINTN Count = 0;
    benchmark::DoNotOptimize(GetVolumeList(nullptr, &List, &Count));
    const double Spent = Seconds(std::chrono::steady_clock::now() - Start);
    ReleaseList(List);
    for (FileSystem *Volume : M.Controller) {
      EFI_HANDLE Handle = Volume->Handle();
      M.Firmware.Handles().Install(&Handle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, Volume->Protocol());
    }
    return Spent;
  };
  uint64_t Iteration = 0;
  for (auto _ : State) {
    const bool HiddenFirst = (Iteration++ & 1) != 0;
    if (HiddenFirst) {
      State.PauseTiming();
      OtherSeconds += ListWithoutControllerRoad();
      State.ResumeTiming();
    }
    const uint64_t WalkedBefore = M.Firmware.Calls(Service::ProtocolsPerHandle);
    auto Start = std::chrono::steady_clock::now();
    BROWSE_ENTRY *List = nullptr;
    UINTN Count = 0;
    benchmark::DoNotOptimize(GetVolumeList(nullptr, &List, &Count));
    auto Listed = std::chrono::steady_clock::now();
    ListSeconds += Seconds(Listed - Start);
    // Every walk asks each handle for its protocols once.
    const uint64_t CallWalks = (M.Firmware.Calls(Service::ProtocolsPerHandle) - WalkedBefore) / Handles;

    State.PauseTiming();
    ReleaseList(List);
    if (!HiddenFirst) OtherSeconds += ListWithoutControllerRoad();
    auto Bare = std::chrono::steady_clock::now();
    for (uint64_t W = 0; W < CallWalks; ++W) bench::BareWalk(M.Firmware.BootServices());
    WalkSeconds += Seconds(std::chrono::steady_clock::now() - Bare);
    Walks += CallWalks;
    State.ResumeTiming();
  }
  const double Iterations = static_cast<double>(State.iterations());
  State.counters["walks"] = static_cast<double>(Walks) / Iterations;
  State.counters["walk_floor_ratio"] = WalkSeconds > 0 ? ListSeconds / WalkSeconds : 0;
  State.counters["list_us"] = ListSeconds * 1e6 / Iterations;
  State.counters["walks_us"] = WalkSeconds * 1e6 / Iterations;
  State.counters["volumes"] = static_cast<double>(State.range(0));
  State.counters["handles"] = static_cast<double>(M.Firmware.Handles().Handles().size());
  // Without controller-road volumes there is nothing to take off.
  State.counters["ControllerShare"] = M.Controller.empty() ? 0 : 1 - OtherSeconds / ListSeconds;
  State.counters["floor_walks"] = FloorWalks;
}

// Counters of one call, outside the timing loop: a ResetCalls per iteration
// would leave only the last iteration's counts.
void BM_GetVolumeListCalls(benchmark::State &State) {
  Machine M(static_cast<unsigned>(State.range(0)), static_cast<unsigned>(State.range(1)));
  double FloorWalks = 0;
  for (FileSystem *Volume : M.Controller) FloorWalks += 1 + LookupWalks(M, Volume);
  M.Firmware.ResetCalls();
  for (auto _ : State) {
    BROWSE_ENTRY *List = nullptr;
    UINTN Count = 0;
    benchmark::DoNotOptimize(GetVolumeList(nullptr, &List, &Count));
    ReleaseList(List);
  }
  const double Calls = static_cast<double>(State.iterations());
  auto PerCall = [&](Service Which) { return static_cast<double>(M.Firmware.Calls(Which)) / Calls; };
  // Two searches of the list itself (Block I/O, file systems) and one per
  // SD volume are by protocol; the rest are walks of every handle.
  State.counters["LocateHandleBuffer"] = PerCall(Service::LocateHandleBuffer);
  State.counters["floor_LocateHandleBuffer"] = 2 + static_cast<double>(M.Sd.size()) + FloorWalks;
  State.counters["ProtocolsPerHandle"] = PerCall(Service::ProtocolsPerHandle);
  State.counters["OpenProtocolInfo"] = PerCall(Service::OpenProtocolInformation);
  State.counters["LocateDevicePath"] = PerCall(Service::LocateDevicePath);
  State.counters["AllocatePool"] = PerCall(Service::AllocatePool);
  State.counters["handles"] = static_cast<double>(M.Firmware.Handles().Handles().size());
}

// Volumes, handles: 1, 4 and 16 volumes on a small firmware; 12 volumes on
// one of about 600 handles.
#define VOLUME_ARGS ->Args({1, 150})->Args({4, 150})->Args({16, 150})->Args({12, 600})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_GetVolumeList) VOLUME_ARGS;
BENCHMARK(BM_GetVolumeListCalls) VOLUME_ARGS;

}  // namespace

BENCHMARK_MAIN();
