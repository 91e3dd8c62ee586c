// GetDirectoryList of a large testbed directory (a volume's root, so no "."
// and ".." records) against two bare passes of
// Read over the same directory, which is the floor that reading the
// directory twice (directories, then files) sets.
//
// Counters:
//   ratio            time of GetDirectoryList / time of the two bare passes,
//                    measured back to back in each iteration
//   list_ns_per_entry, reads_ns_per_entry
//   fs_share, pool_share, driver_share
//                    split of GetDirectoryList's time: a second,
//                    instrumented call per iteration reads the time stamp
//                    counter around every file-system and pool call; the
//                    cost of an empty bracket, measured first, is taken off
//                    each call, and the driver's share is what remains of
//                    the plain call's time
//   instrumented_overhead
//                    how much slower the instrumented call was than the
//                    plain one (what the split had to correct for)
//   allocs_per_entry AllocatePool calls / entries
// Run: build/bench/tests/bench/directory_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <chrono>
#include <string>

#include "driver/instance.h"
#include "testbed/file_system.h"
#include "testbed/testbed.h"

namespace {

// Time stamp counter ticks spent inside file-system and pool calls.
uint64_t FileTicks = 0;
uint64_t PoolTicks = 0;
uint64_t FileCalls = 0;
uint64_t PoolCalls = 0;
bool Instrumented = false;

EFI_FILE_PROTOCOL RealMembers;
EFI_BOOT_SERVICES RealBoot;

struct Tick {
  uint64_t *Sink;
  uint64_t Start;
  explicit Tick(uint64_t *Into) : Sink(Into), Start(Instrumented ? __rdtsc() : 0) {
    if (Instrumented) ++*(Into == &FileTicks ? &FileCalls : &PoolCalls);
  }
  ~Tick() {
    if (Instrumented) *Sink += __rdtsc() - Start;
  }
};

// Ticks that one bracket adds to whatever it measures.
double EmptyBracketTicks() {
  constexpr int Rounds = 100000;
  uint64_t Sink = 0;
  Instrumented = true;
  for (int I = 0; I < Rounds; ++I) {
    Tick T(&Sink);
    benchmark::ClobberMemory();
  }
  Instrumented = false;
  PoolCalls = 0;
  return static_cast<double>(Sink) / Rounds;
}

EFI_STATUS EFIAPI TimedRead(EFI_FILE_PROTOCOL *This, UINTN *Size, VOID *Buffer) {
  Tick T(&FileTicks);
  return RealMembers.Read(This, Size, Buffer);
}
EFI_STATUS EFIAPI TimedSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  Tick T(&FileTicks);
  return RealMembers.SetPosition(This, Position);
}
EFI_STATUS EFIAPI TimedGetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN *Size, VOID *Buffer) {
  Tick T(&FileTicks);
  return RealMembers.GetInfo(This, Type, Size, Buffer);
}
EFI_STATUS EFIAPI TimedClose(EFI_FILE_PROTOCOL *This) {
  Tick T(&FileTicks);
  return RealMembers.Close(This);
}
void Instrument(EFI_FILE_PROTOCOL *File);
EFI_STATUS EFIAPI TimedOpen(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **New, CHAR16 *Name, UINT64 Mode, UINT64 Attributes) {
  EFI_STATUS Status;
  {
    Tick T(&FileTicks);
    Status = RealMembers.Open(This, New, Name, Mode, Attributes);
  }
  if (!EFI_ERROR(Status)) Instrument(*New);
  return Status;
}
void Instrument(EFI_FILE_PROTOCOL *File) {
  File->Open = TimedOpen;
  File->Read = TimedRead;
  File->SetPosition = TimedSetPosition;
  File->GetInfo = TimedGetInfo;
  File->Close = TimedClose;
}

EFI_STATUS EFIAPI TimedAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  Tick T(&PoolTicks);
  return RealBoot.AllocatePool(Type, Size, Buffer);
}
EFI_STATUS EFIAPI TimedFreePool(VOID *Buffer) {
  Tick T(&PoolTicks);
  return RealBoot.FreePool(Buffer);
}

double Seconds(std::chrono::steady_clock::time_point From) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

void ListVersusBareReads(benchmark::State &State) {
  const auto Entries = static_cast<size_t>(State.range(0));
  testbed::Testbed Firmware;
  EFI_HANDLE Image = Firmware.CreateImageHandle("FileBrowseDxe");
  if (FileBrowseEntryPoint(Image, Firmware.SystemTable()) != EFI_SUCCESS) {
    State.SkipWithError("driver did not start");
    return;
  }
  FILE_BROWSE_PROTOCOL *Protocol = &DriverInstance->Protocol;
  testbed::FileSystem Volume(Firmware, u"BENCH");
  // Distinct leading characters, as a FAT test volume would have them.
  for (size_t I = 0; I < Entries; ++I) Volume.AddFile(u"\\" + std::u16string(1, u'A' + I % 26) + std::u16string(u"file") +
                                                      std::u16string(1, u'0' + I / 1000 % 10) + std::u16string(1, u'0' + I / 100 % 10) +
                                                      std::u16string(1, u'0' + I / 10 % 10) + std::u16string(1, u'0' + I % 10) + u".efi");

  EFI_FILE_PROTOCOL *Root = Volume.OpenRoot();
  RealMembers = *Root;
  RealBoot = *Firmware.BootServices();
  EFI_FILE_PROTOCOL *Bare = nullptr;
  Root->Open(Root, &Bare, const_cast<CHAR16 *>(u"\\"), EFI_FILE_MODE_READ, 0);
  std::string Buffer(32856, '\0');

  BROWSE_FILE_CONTEXT Context{};
  Context.FileHandle = Root;
  Context.Path = const_cast<CHAR16 *>(u"\\");
  Context.IsRoot = 1;

  const double Bracket = EmptyBracketTicks();
  double ListSeconds = 0, ReadSeconds = 0, PlainTicks = 0, InstrumentedTicks = 0;
  uint64_t Allocations = 0, Calls = 0;
  for (auto _ : State) {
    // The directory listed, timed plainly.
    BROWSE_ENTRY *List = nullptr;
    UINTN Count = 0;
    uint64_t AllocationsBefore = Firmware.Calls(testbed::Service::AllocatePool);
    auto Start = std::chrono::steady_clock::now();
    uint64_t PlainBegin = __rdtsc();
    EFI_STATUS Status = Protocol->GetDirectoryList(Protocol, &Context, &List, &Count);
    PlainTicks += static_cast<double>(__rdtsc() - PlainBegin);
    ListSeconds += Seconds(Start);
    Allocations += Firmware.Calls(testbed::Service::AllocatePool) - AllocationsBefore;
    if (Status != EFI_SUCCESS || Count != Entries) {
      State.SkipWithError("listing failed");
      break;
    }
    EFI_FILE_PROTOCOL *Shared = List->Context.FileHandle;
    State.PauseTiming();
    Protocol->FreeEntryList(Protocol, &List);
    Shared->Close(Shared);
    State.ResumeTiming();

    // Two bare passes of Read over the same directory.
    Start = std::chrono::steady_clock::now();
    for (int Pass = 0; Pass < 2; ++Pass) {
      Bare->SetPosition(Bare, 0);
      for (;;) {
        UINTN Size = Buffer.size();
        if (EFI_ERROR(Bare->Read(Bare, &Size, Buffer.data())) || Size == 0) break;
      }
    }
    ReadSeconds += Seconds(Start);

    // Once more with every file-system and pool call timed.
    State.PauseTiming();
    Instrument(Root);
    Firmware.BootServices()->AllocatePool = TimedAllocatePool;
    Firmware.BootServices()->FreePool = TimedFreePool;
    Instrumented = true;
    uint64_t Begin = __rdtsc();
    Protocol->GetDirectoryList(Protocol, &Context, &List, &Count);
    InstrumentedTicks += static_cast<double>(__rdtsc() - Begin);
    Instrumented = false;
    Shared = List->Context.FileHandle;
    Protocol->FreeEntryList(Protocol, &List);
    Shared->Close(Shared);
    *Firmware.BootServices() = RealBoot;
    *Root = RealMembers;
    State.ResumeTiming();
    ++Calls;
  }
  if (Calls == 0) return;
  State.counters["ratio"] = ListSeconds / ReadSeconds;
  State.counters["list_ns_per_entry"] = ListSeconds * 1e9 / Calls / Entries;
  State.counters["reads_ns_per_entry"] = ReadSeconds * 1e9 / Calls / Entries;
  const double File = static_cast<double>(FileTicks) - Bracket * static_cast<double>(FileCalls);
  const double Pool = static_cast<double>(PoolTicks) - Bracket * static_cast<double>(PoolCalls);
  State.counters["fs_share"] = File / PlainTicks;
  State.counters["pool_share"] = Pool / PlainTicks;
  State.counters["driver_share"] = 1.0 - (File + Pool) / PlainTicks;
  State.counters["instrumented_overhead"] = InstrumentedTicks / PlainTicks - 1.0;
  State.counters["allocs_per_entry"] = static_cast<double>(Allocations) / Calls / Entries;
  State.SetComplexityN(static_cast<int64_t>(Entries));
  FileTicks = PoolTicks = FileCalls = PoolCalls = 0;
  Volume.CloseAll();
}

BENCHMARK(ListVersusBareReads)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
