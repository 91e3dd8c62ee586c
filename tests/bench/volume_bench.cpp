// GetVolumeList on testbed machines of 1, 4 and 16 volumes (SATA disks,
// NVMe disks, USB sticks and SD cards in turn), and on a machine of 12
// volumes among about 600 handles.
//
//   build/bench/tests/bench/volume_bench
//
// Counters per call: the firmware calls made, and next to them the floor
// of the walks over the handle database that describing the volumes makes
// (each walk: one LocateHandleBuffer, one ProtocolsPerHandle per handle,
// one OpenProtocolInformation per protocol and a FreePool for each array
// handed out). walk_floor_ratio is the call's time over that many bare
// walks, timed side by side in the same run; the walks are the bulk of the
// call on a large machine, so it says how much the driver adds to them.
#include <benchmark/benchmark.h>

#include "driver/instance.h"
#include "platform/protocols/file.h"
#include "testbed/storage_fixtures.h"
#include "testbed/testbed.h"
#include "bare_walk.h"

namespace {

using testbed::Service;

constexpr EFI_GUID kFiller[] = {testbed::TopologyGuid::PciIo, testbed::TopologyGuid::BlockIo, testbed::TopologyGuid::DiskIo,
                                testbed::TopologyGuid::DiskInfo};

struct Machine {
  Machine(unsigned Volumes, unsigned PadToHandles) : Topology(Firmware), Storage(Topology) {
    EFI_HANDLE Image = Firmware.CreateImageHandle("FileBrowseDxe");
    Started = FileBrowseEntryPoint(Image, Firmware.SystemTable()) == EFI_SUCCESS;
    for (unsigned I = 0; I < Volumes; ++I) {
      switch (I % 4) {
        case 0: Storage.AddSataHardDisk(); break;
        case 1: Storage.AddNvmeDisk(); break;
        case 2: Storage.AddUsbStick({.DeviceName = "Stick"}); break;
        default: Storage.AddSdCard(); break;
      }
    }
    // Platform handles around the storage: driver images and devices,
    // each device opened by one of the drivers.
    std::vector<EFI_HANDLE> Drivers;
    for (unsigned I = 0; Handles() < PadToHandles && I < PadToHandles / 20; ++I) {
      Drivers.push_back(Topology.AddDriver({.Label = "platform driver", .ComponentName = true}).Handle());
    }
    for (unsigned I = 0; Handles() < PadToHandles; ++I) {
      EFI_HANDLE Device = Topology.AddDevice("platform", testbed::PciRootNode(200 + I), {kFiller[I % 4]});
      if (!Drivers.empty()) Topology.Open(Drivers[I % Drivers.size()], Device, kFiller[I % 4], Device, EFI_OPEN_PROTOCOL_BY_DRIVER);
    }
  }
  size_t Handles() { return Firmware.Handles().Handles().size(); }

  testbed::Testbed Firmware;
  testbed::Topology Topology;
  testbed::StorageMachine Storage;
  bool Started = false;
};

void BM_GetVolumeList(benchmark::State &State) {
  Machine M(static_cast<unsigned>(State.range(0)), static_cast<unsigned>(State.range(1)));
  if (!M.Started) {
    State.SkipWithError("driver did not start");
    return;
  }
  FILE_BROWSE_PROTOCOL *Protocol = &DriverInstance->Protocol;
  EFI_BOOT_SERVICES *Boot = M.Firmware.BootServices();
  const Service Counted[] = {Service::LocateHandleBuffer, Service::HandleProtocol, Service::ProtocolsPerHandle,
                             Service::OpenProtocolInformation, Service::OpenProtocol, Service::AllocatePool, Service::FreePool};
  uint64_t Calls[std::size(Counted)] = {};
  double ListSeconds = 0, WalkSeconds = 0;
  uint64_t Walks = 0, Iterations = 0;
  UINTN Listed = 0;
  for (auto _ : State) {
    uint64_t Before[std::size(Counted)];
    for (size_t I = 0; I < std::size(Counted); ++I) Before[I] = M.Firmware.Calls(Counted[I]);
    BROWSE_ENTRY *List = nullptr;
    UINTN Count = 0;
    auto Start = std::chrono::steady_clock::now();
    EFI_STATUS Status = Protocol->GetVolumeList(Protocol, &List, &Count);
    ListSeconds += bench::SecondsSince(Start);
    for (size_t I = 0; I < std::size(Counted); ++I) Calls[I] += M.Firmware.Calls(Counted[I]) - Before[I];
    const uint64_t CallWalks = (M.Firmware.Calls(Service::ProtocolsPerHandle) - Before[2]) / M.Handles();
    if (EFI_ERROR(Status)) {
      State.SkipWithError("GetVolumeList failed");
      break;
    }
    Listed = Count;
    State.PauseTiming();
    // The roots are the caller's: close them before the list goes.
    for (BROWSE_LIST_LINK *Link = &List->Link;;) {
      EFI_FILE_PROTOCOL *Root = BROWSE_ENTRY_FROM_LINK(Link)->Context.FileHandle;
      if (Root != nullptr) Root->Close(Root);
      Link = Link->Forward;
      if (Link == &List->Link) break;
    }
    Protocol->FreeEntryList(Protocol, &List);
    State.ResumeTiming();

    // As many bare walks as the call made, right after it.
    Start = std::chrono::steady_clock::now();
    for (uint64_t W = 0; W < CallWalks; ++W) bench::BareWalk(Boot);
    WalkSeconds += bench::SecondsSince(Start);
    Walks += CallWalks;
    ++Iterations;
  }
  if (Iterations == 0) return;
  const double N = static_cast<double>(Iterations);
  const char *Names[] = {"LocateHandleBuffer", "HandleProtocol", "ProtocolsPerHandle", "OpenProtocolInfo", "OpenProtocol",
                         "AllocatePool", "FreePool"};
  for (size_t I = 0; I < std::size(Counted); ++I) State.counters[Names[I]] = static_cast<double>(Calls[I]) / N;
  State.counters["volumes"] = static_cast<double>(Listed);
  State.counters["handles"] = static_cast<double>(M.Handles());
  State.counters["walks"] = static_cast<double>(Walks) / N;
  State.counters["walk_floor_ratio"] = WalkSeconds > 0 ? ListSeconds / WalkSeconds : 0;
  State.counters["list_us"] = ListSeconds * 1e6 / N;
  State.counters["walks_us"] = WalkSeconds * 1e6 / N;
}

BENCHMARK(BM_GetVolumeList)
    ->ArgNames({"volumes", "pad"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({16, 0})
    ->Args({12, 600})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
