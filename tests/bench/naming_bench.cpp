// Handle-database walks of the naming code against the testbed.
//
//   build/host/tests/bench/naming_bench
//
// Reports time per call and, as counters, the firmware calls one call makes
// next to the floor the walk sets: one LocateHandleBuffer, one
// ProtocolsPerHandle per handle, one OpenProtocolInformation per protocol,
// and a FreePool for each array these hand out (plus the walk's bit array).
// The testbed finds a handle by a linear search, so at large sizes part of
// the growth is the simulated firmware's own, not the driver's.
// walk_floor_ratio: the call's time over that of as many bare walks of the
// database as it made (bare_walk.h), timed side by side in each iteration.
#include <benchmark/benchmark.h>

#include "driver/instance.h"
#include "naming/controller_name.h"
#include "naming/handle_relations.h"
#include "testbed/topology.h"
#include "bare_walk.h"

namespace {

using namespace testbed::TopologyGuid;
using testbed::Service;

constexpr EFI_GUID kFiller[] = {PciIo, BlockIo, DiskIo, DiskInfo};

// Handles handles of 5 protocols each and 3 open records per handle: one
// driver image per 20 handles, the rest devices; every device is opened by
// driver once and by child controller twice.
struct Database {
  explicit Database(unsigned Handles) : Machine(Firmware) {
    gBootServices = Firmware.BootServices();
    const unsigned DriverCount = Handles / 20;
    for (unsigned I = 0; I < DriverCount; ++I) {
      testbed::DriverImage &Driver = Machine.AddDriver({.Label = "driver", .ComponentName = true});
      Machine.AddProtocols(Driver.Handle(), {EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID});
      Drivers.push_back(Driver.Handle());
    }
    for (unsigned I = DriverCount; I < Handles; ++I) {
      Devices.push_back(Machine.AddDevice("device", testbed::PciRootNode(I), {kFiller[0], kFiller[1], kFiller[2], kFiller[3]}));
    }
    const unsigned N = Devices.size();
    for (unsigned I = 0; I < Handles * 3; ++I) {
      const unsigned Device = I % N, Round = I / N;
      EFI_HANDLE Agent = Drivers[(I * 7) % DriverCount];
      if (Round == 0) {
        Machine.Open(Agent, Devices[Device], kFiller[0], Devices[Device], EFI_OPEN_PROTOCOL_BY_DRIVER);
      } else {
        Machine.Open(Agent, Devices[Device], kFiller[Round % 4], Devices[(Device + Round * 13 + 1) % N],
                     EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      }
    }
    for (EFI_HANDLE Handle : Firmware.Handles().Handles()) {
      for (const auto &Protocol : Firmware.Handles().Find(Handle)->Protocols) {
        Records += Protocol.Opens.size();
        ++Protocols;
      }
    }
  }

  testbed::Testbed Firmware;
  testbed::Topology Machine;
  std::vector<EFI_HANDLE> Drivers, Devices;
  size_t Records = 0, Protocols = 0;
};

void CallCounters(benchmark::State &State, testbed::Testbed &Firmware, double Calls) {
  auto PerCall = [&](Service Which) { return static_cast<double>(Firmware.Calls(Which)) / Calls; };
  State.counters["LocateHandleBuffer"] = PerCall(Service::LocateHandleBuffer);
  State.counters["ProtocolsPerHandle"] = PerCall(Service::ProtocolsPerHandle);
  State.counters["OpenProtocolInfo"] = PerCall(Service::OpenProtocolInformation);
  State.counters["FreePool"] = PerCall(Service::FreePool);
  State.counters["AllocatePool"] = PerCall(Service::AllocatePool);
}

void BM_FindRelatedHandles(benchmark::State &State) {
  Database Db(static_cast<unsigned>(State.range(0)));
  EFI_HANDLE Controller = Db.Devices[Db.Devices.size() / 2];
  Db.Firmware.ResetCalls();
  double CallSeconds = 0, WalkSeconds = 0;
  for (auto _ : State) {
    UINTN Count = 0;
    EFI_HANDLE *Matches = nullptr;
    auto Start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(FindRelatedHandles(nullptr, Controller, RELATION_MASK_PARENTS, &Count, &Matches));
    CallSeconds += bench::SecondsSince(Start);
    if (Matches != nullptr) Db.Firmware.BootServices()->FreePool(Matches);
    Start = std::chrono::steady_clock::now();
    bench::BareWalk(Db.Firmware.BootServices());
    WalkSeconds += bench::SecondsSince(Start);
  }
  const double Calls = static_cast<double>(State.iterations());
  State.counters["walk_floor_ratio"] = WalkSeconds > 0 ? CallSeconds / WalkSeconds : 0;
  State.counters["call_us"] = CallSeconds * 1e6 / Calls;
  // The calls of one call alone (the loop's count holds the bare walks').
  Db.Firmware.ResetCalls();
  UINTN Count = 0;
  EFI_HANDLE *Matches = nullptr;
  FindRelatedHandles(nullptr, Controller, RELATION_MASK_PARENTS, &Count, &Matches);
  if (Matches != nullptr) Db.Firmware.BootServices()->FreePool(Matches);
  CallCounters(State, Db.Firmware, 1);
  // The caller's FreePool of the match array is counted too: floor + 1.
  const double Handles = static_cast<double>(Db.Firmware.Handles().Handles().size());
  State.counters["floor_ProtocolsPerHandle"] = Handles;
  State.counters["floor_OpenProtocolInfo"] = static_cast<double>(Db.Protocols);
  State.counters["floor_FreePool"] = 1 + 1 + Handles + static_cast<double>(Db.Protocols) + 1;
  State.counters["records"] = static_cast<double>(Db.Records);
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_FindRelatedHandles)->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity();

// A machine shaped like a small firmware: the SATA disk of the tests, 40
// more driver images and 120 console, bus and platform handles.
void BM_LookUpControllerName(benchmark::State &State) {
  testbed::Testbed Firmware;
  gBootServices = Firmware.BootServices();
  testbed::Topology Machine(Firmware);
  testbed::SataDisk Disk = testbed::BuildSataDisk(Machine);
  for (int I = 0; I < 40; ++I) Machine.AddDriver({.Label = "driver"});
  for (int I = 0; I < 120; ++I) Machine.AddDevice("platform", testbed::PciRootNode(100 + I), {kFiller[I % 4]});
  Firmware.ResetCalls();
  for (auto _ : State) {
    CHAR16 *Name = nullptr;
    LookUpControllerName(Disk.Disk, &Name);
    if (Name != nullptr) Firmware.BootServices()->FreePool(Name);
  }
  CallCounters(State, Firmware, static_cast<double>(State.iterations()));
  State.counters["handles"] = static_cast<double>(Firmware.Handles().Handles().size());
  State.counters["walks"] = static_cast<double>(Firmware.Calls(Service::LocateHandleBuffer)) / State.iterations();
}
BENCHMARK(BM_LookUpControllerName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
