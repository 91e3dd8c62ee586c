// GetVolumeList on testbed machines that mix the three ways of describing a storage device.
//
//   build/bench/tests/bench/volume_bench
//
// Each run reports the time per call next to one bare walk of the same
// database (bare_walk.h), timed side by side in every iteration, and, per
// call, the handle walks made (each asks every handle for its protocols)
// next to the walks the design needs: one for a call that names a volume
// through its controller, none otherwise. The same machine is listed in
// the same iteration through fresh walks (ListVolumes with a table that
// keeps each snapshot for one question: a walk per relation question),
// so table and fresh walks come from one run; each figure is the median
// over the iterations. walk_floor_ratio is the call's time over that of as
// many bare walks as it made; list_walk_ratio and fresh_walk_ratio are each
// list's time over one bare walk.
// ControllerShare is the part of the call that the volumes described through their controller
// cost: the call is timed beside the same call with those volumes' file
// systems hidden (every handle, and so the walk's size, stays), and the
// share is the difference over the whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "driver/instance.h"
#include "testbed/storage_fixtures.h"
#include "naming/relation_table.h"
#include "volume/volume_list.h"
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

double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

// Walks the design needs for one call on M: one when some volume is named
// through its controller, none otherwise.
double FloorWalks(const Machine &M) { return M.Controller.empty() ? 0 : 1; }

// One list on M, through the call's own table (GetVolumeList) or through
// fresh walks, timed and released; Walks receives the walks it made.
double TimeList(Machine &M, bool FreshWalks, uint64_t *Walks) {
  const uint64_t Handles = M.Firmware.Handles().Handles().size();
  const uint64_t WalkedBefore = M.Firmware.Calls(Service::ProtocolsPerHandle);
  BROWSE_ENTRY *List = nullptr;
  UINTN Count = 0;
  auto Start = std::chrono::steady_clock::now();
  RelationTable OneQuestion(RelationTable::Keeping::OneQuestion);
  benchmark::DoNotOptimize(FreshWalks ? ListVolumes(&OneQuestion, &List, &Count) : GetVolumeList(nullptr, &List, &Count));
  const double Spent = Seconds(std::chrono::steady_clock::now() - Start);
  if (Walks != nullptr) *Walks += (M.Firmware.Calls(Service::ProtocolsPerHandle) - WalkedBefore) / Handles;
  ReleaseList(List);
  return Spent;
}

// The middle of the samples: a run that another process interrupted on
// this shared machine moves it less than it moves a mean.
double Median(std::vector<double> Samples) {
  if (Samples.empty()) return 0;
  std::sort(Samples.begin(), Samples.end());
  const size_t Middle = Samples.size() / 2;
  return Samples.size() % 2 != 0 ? Samples[Middle] : (Samples[Middle - 1] + Samples[Middle]) / 2;
}

void BM_GetVolumeList(benchmark::State &State) {
  Machine M(static_cast<unsigned>(State.range(0)), static_cast<unsigned>(State.range(1)));
  std::vector<double> List, Fresh, Other, Walk;
  uint64_t Walks = 0, FreshWalks = 0;
  // The same call with the file systems of the volumes described through their controller hidden.
  auto ListWithoutControllerVolumes = [&M] {
    for (FileSystem *Volume : M.Controller) {
      M.Firmware.Handles().Uninstall(Volume->Handle(), EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, Volume->Protocol());
    }
    const double Spent = TimeList(M, false, nullptr);
    for (FileSystem *Volume : M.Controller) {
      EFI_HANDLE Handle = Volume->Handle();
      M.Firmware.Handles().Install(&Handle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, Volume->Protocol());
    }
    return Spent;
  };
  // The four runs of an iteration in an order that turns with the
  // iterations, so that none always finds the pool and the caches as
  // another left them. Only the call through the table is timed by the
  // framework; every figure comes from the clocks here, as the median over
  // the iterations.
  uint64_t Iteration = 0;
  for (auto _ : State) {
    const uint64_t Turn = Iteration++ % 4;
    State.PauseTiming();
    for (uint64_t Run = 0; Run < 4; ++Run) {
      switch ((Run + Turn) % 4) {
        case 0:
          State.ResumeTiming();
          List.push_back(TimeList(M, false, &Walks));
          State.PauseTiming();
          break;
        case 1: Fresh.push_back(TimeList(M, true, &FreshWalks)); break;
        case 2: Other.push_back(ListWithoutControllerVolumes()); break;
        case 3: {
          auto Bare = std::chrono::steady_clock::now();
          bench::BareWalk(M.Firmware.BootServices());
          Walk.push_back(Seconds(std::chrono::steady_clock::now() - Bare));
          break;
        }
      }
    }
    State.ResumeTiming();
  }
  const double Iterations = static_cast<double>(State.iterations());
  const double ListSeconds = Median(List), FreshSeconds = Median(Fresh), WalkSeconds = Median(Walk);
  const double WalksPerCall = static_cast<double>(Walks) / Iterations;
  State.counters["walks"] = WalksPerCall;
  State.counters["fresh_walks"] = static_cast<double>(FreshWalks) / Iterations;
  State.counters["floor_walks"] = FloorWalks(M);
  State.counters["list_us"] = ListSeconds * 1e6;
  State.counters["fresh_us"] = FreshSeconds * 1e6;
  State.counters["walk_us"] = WalkSeconds * 1e6;
  // As many bare walks as the call made.
  State.counters["walks_us"] = WalkSeconds * 1e6 * WalksPerCall;
  State.counters["walk_floor_ratio"] = Walks > 0 ? ListSeconds / (WalkSeconds * WalksPerCall) : 0;
  State.counters["list_walk_ratio"] = WalkSeconds > 0 ? ListSeconds / WalkSeconds : 0;
  State.counters["fresh_walk_ratio"] = WalkSeconds > 0 ? FreshSeconds / WalkSeconds : 0;
  State.counters["volumes"] = static_cast<double>(State.range(0));
  State.counters["handles"] = static_cast<double>(M.Firmware.Handles().Handles().size());
  // Without volumes described through their controller there is nothing to take off.
  State.counters["ControllerShare"] = M.Controller.empty() ? 0 : 1 - Median(Other) / ListSeconds;
}

// Counters of one call, outside the timing loop: a ResetCalls per iteration
// would leave only the last iteration's counts.
void BM_GetVolumeListCalls(benchmark::State &State) {
  Machine M(static_cast<unsigned>(State.range(0)), static_cast<unsigned>(State.range(1)));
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
  State.counters["floor_LocateHandleBuffer"] = 2 + static_cast<double>(M.Sd.size()) + FloorWalks(M);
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
