// The C face of the testbed (harness.h): each function is a thin call into
// the C++ testbed, which does the work and keeps the rules.
#include "platform/uefi.h"
// After the UEFI environment, whose types the C header takes.
#include "harness.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "file_system.h"
#include "host_directory.h"
#include "testbed.h"
#include "utf8.h"

struct TESTBED_VOLUME {
  TESTBED_VOLUME(testbed::Testbed &Firmware, const std::u16string &Label) : Volume(Firmware, Label) {}
  testbed::FileSystem Volume;
};

struct TESTBED {
  testbed::Testbed Firmware;
  // After Firmware, so destroyed before it: a file system must not outlive
  // its testbed.
  std::vector<std::unique_ptr<TESTBED_VOLUME>> Volumes;
  std::string ConsoleText;
};

namespace {

// A C caller's text, NULL read as empty.
std::string TextOf(const char *Text) { return Text != nullptr ? Text : ""; }

// The directory that would hold Path, or NULL when Path names the root or
// its parent is missing or no directory.
testbed::FileNode *ParentOf(testbed::FileSystem &Volume, const std::u16string &Path) {
  size_t Cut = Path.find_last_of(u'\\');
  if (Cut == std::u16string::npos || Cut + 1 == Path.size()) return nullptr;
  testbed::FileNode *Parent = Volume.Find(Path.substr(0, Cut));
  return Parent != nullptr && Parent->IsDirectory() ? Parent : nullptr;
}

// Whether an entry can be added at Path: its parent exists and the name is
// free. The file system reports a missing parent as a broken rule, which a
// harness's mistake is not.
bool CanAdd(testbed::FileSystem &Volume, const std::u16string &Path) {
  return ParentOf(Volume, Path) != nullptr && Volume.Find(Path) == nullptr;
}

}  // namespace

extern "C" {

TESTBED *TestbedCreate(void) { return new TESTBED; }

void TestbedDestroy(TESTBED *Testbed) { delete Testbed; }

EFI_SYSTEM_TABLE *TestbedSystemTable(TESTBED *Testbed) { return Testbed->Firmware.SystemTable(); }

EFI_HANDLE TestbedCreateImageHandle(TESTBED *Testbed, const char *Label) { return Testbed->Firmware.CreateImageHandle(TextOf(Label)); }

EFI_STATUS TestbedStartImage(TESTBED *Testbed, EFI_IMAGE_ENTRY_POINT EntryPoint, const char *Label) {
  return Testbed->Firmware.StartImage(EntryPoint, TextOf(Label));
}

TESTBED_VOLUME *TestbedAddVolume(TESTBED *Testbed, const char *Label) {
  Testbed->Volumes.push_back(std::make_unique<TESTBED_VOLUME>(Testbed->Firmware, testbed::Utf16FromUtf8(TextOf(Label))));
  return Testbed->Volumes.back().get();
}

int TestbedAddDirectory(TESTBED_VOLUME *Volume, const char *Path, UINT64 Attribute) {
  std::u16string Where = testbed::Utf16FromUtf8(TextOf(Path));
  if (!CanAdd(Volume->Volume, Where)) return 0;
  Volume->Volume.AddDirectory(Where, Attribute);
  return 1;
}

int TestbedAddFile(TESTBED_VOLUME *Volume, const char *Path, UINT64 Attribute, const void *Data, size_t Size) {
  std::u16string Where = testbed::Utf16FromUtf8(TextOf(Path));
  if (!CanAdd(Volume->Volume, Where) || (Data == nullptr && Size != 0)) return 0;
  std::string Contents;
  if (Size != 0) Contents.assign(static_cast<const char *>(Data), Size);
  Volume->Volume.AddFile(Where, Attribute, std::move(Contents));
  return 1;
}

long TestbedAddHostFolder(TESTBED_VOLUME *Volume, const char *HostPath) {
  return testbed::AddHostDirectory(Volume->Volume, TextOf(HostPath));
}

void TestbedQueueText(TESTBED *Testbed, const char *Text) {
  Testbed->Firmware.Console().QueueText(testbed::Utf16FromUtf8(TextOf(Text)));
}

void TestbedQueueScan(TESTBED *Testbed, UINT16 ScanCode) { Testbed->Firmware.Console().QueueScan(ScanCode); }

const char *TestbedConsoleText(TESTBED *Testbed) {
  Testbed->ConsoleText = testbed::Utf8FromUtf16(Testbed->Firmware.Console().Transcript());
  return Testbed->ConsoleText.c_str();
}

int TestbedReport(TESTBED *Testbed) {
  bool Clean = Testbed->Firmware.Report(stderr);
  for (const auto &Each : Testbed->Volumes) {
    for (const EFI_FILE_PROTOCOL *File : Each->Volume.OpenHandles()) {
      std::fprintf(stderr, "testbed: file handle left open: %s\n", Each->Volume.HandleText(File).c_str());
      Clean = false;
    }
  }
  return Clean ? 1 : 0;
}

}  // extern "C"
