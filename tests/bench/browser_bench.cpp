// FileBrowser's model opening a directory of many entries on the testbed,
// against the driver's GetDirectoryList of the same directory, which the
// opening cannot be faster than.
//
// Counters:
//   ratio              time from Enter to the first frame drawn / time of
//                      the bare GetDirectoryList, back to back per iteration
//   facts_ratio        time to read the sizes and dates of the rows on the
//                      screen and draw them again / the same listing time
//   open_ns_per_entry, list_ns_per_entry
// Run: build/bench/tests/bench/browser_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "browser.h"
#include "driver/instance.h"
#include "support/boot_services.h"
#include "testbed/file_system.h"
#include "testbed/testbed.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point From) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

std::u16string EntryName(size_t I) {
  std::string Name = std::string(1, static_cast<char>('A' + I % 26)) + "file" + std::to_string(10000 + I).substr(1) + ".txt";
  return std::u16string(Name.begin(), Name.end());
}

void OpenLargeDirectory(benchmark::State &State) {
  const auto Entries = static_cast<size_t>(State.range(0));
  testbed::Testbed Firmware;
  EFI_HANDLE Image = Firmware.CreateImageHandle("FileBrowseDxe");
  if (FileBrowseEntryPoint(Image, Firmware.SystemTable()) != EFI_SUCCESS) {
    State.SkipWithError("driver did not start");
    return;
  }
  gBootServices = Firmware.BootServices();
  FILE_BROWSE_PROTOCOL *Protocol = &DriverInstance->Protocol;
  testbed::FileSystem Volume(Firmware, u"BENCH");
  for (size_t I = 0; I < Entries; ++I) Volume.AddFile(u"\\" + EntryName(I), EFI_FILE_ARCHIVE, std::string(I % 5000, 'x'));

  auto Model = std::make_unique<Browser>();
  auto Frame = std::make_unique<ScreenFrame>();
  BrowserSetup Setup;
  Setup.Protocol = Protocol;
  Setup.Columns = 120;
  Setup.Rows = 40;
  if (Model->Start(Setup) != EFI_SUCCESS) {
    State.SkipWithError("no volumes");
    return;
  }
  EFI_FILE_PROTOCOL *Root = Volume.OpenRoot();
  BROWSE_FILE_CONTEXT Context{};
  Context.FileHandle = Root;
  Context.Path = const_cast<CHAR16 *>(u"\\");
  Context.IsRoot = 1;

  double OpenSeconds = 0, FactsSeconds = 0, ListSeconds = 0;
  uint64_t Rounds = 0;
  for (auto _ : State) {
    auto Start = std::chrono::steady_clock::now();
    Model->HandleKey(BrowserKey::Open);
    Model->Draw(*Frame);
    OpenSeconds += Seconds(Start);
    benchmark::DoNotOptimize(Frame->Text[3][2]);
    Start = std::chrono::steady_clock::now();
    bool Read = Model->ReadShownFacts();
    Model->Draw(*Frame);
    FactsSeconds += Seconds(Start);
    if (!Read) {
      State.SkipWithError("no sizes read");
      break;
    }
    if (Model->View() != BrowserView::Directory || Model->Level(0).Entries.RowCount != Entries + 1) {
      State.SkipWithError("the directory did not open");
      break;
    }
    Model->HandleKey(BrowserKey::Back);

    BROWSE_ENTRY *List = nullptr;
    UINTN Count = 0;
    Start = std::chrono::steady_clock::now();
    EFI_STATUS Status = Protocol->GetDirectoryList(Protocol, &Context, &List, &Count);
    ListSeconds += Seconds(Start);
    if (Status != EFI_SUCCESS) {
      State.SkipWithError("listing failed");
      break;
    }
    EFI_FILE_PROTOCOL *Shared = List->Context.FileHandle;
    Protocol->FreeEntryList(Protocol, &List);
    Shared->Close(Shared);
    ++Rounds;
  }
  Model->Stop();
  Root->Close(Root);
  if (Rounds == 0) return;
  State.counters["ratio"] = OpenSeconds / ListSeconds;
  State.counters["facts_ratio"] = FactsSeconds / ListSeconds;
  State.counters["open_ns_per_entry"] = OpenSeconds * 1e9 / Rounds / Entries;
  State.counters["list_ns_per_entry"] = ListSeconds * 1e9 / Rounds / Entries;
}

}  // namespace

BENCHMARK(OpenLargeDirectory)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
