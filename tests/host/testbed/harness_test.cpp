// The testbed's C face (harness.h), called as a C harness calls it. Each
// test makes its own testbed through it, so no fixture makes one first.
#include <gtest/gtest.h>

#include <string>

#include "platform/protocols/file.h"
#include "platform/protocols/simple_file_system.h"
#include "platform/protocols/simple_text_input.h"
#include "platform/protocols/simple_text_output.h"
#include "platform/uefi.h"
// After the UEFI environment, whose types the C header takes.
#include "testbed/harness.h"

// A front end's calls, out of line and with external linkage so that the
// report can name them (the test programs export their symbols).
namespace harness_test_callers {

__attribute__((noinline)) EFI_FILE_PROTOCOL *OpenDirectory(EFI_FILE_PROTOCOL *From, const CHAR16 *Name) {
  EFI_FILE_PROTOCOL *Opened = nullptr;
  EXPECT_EQ(From->Open(From, &Opened, const_cast<CHAR16 *>(Name), EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
  return Opened;
}

}  // namespace harness_test_callers

namespace {

// A testbed made and ended through the C face, whatever the test does in
// between.
class Harness {
 public:
  Harness() : Testbed_(TestbedCreate()) {}
  ~Harness() { TestbedDestroy(Testbed_); }
  TESTBED *operator->() const { return Testbed_; }
  TESTBED *Get() const { return Testbed_; }
  EFI_BOOT_SERVICES *BS() const { return TestbedSystemTable(Testbed_)->BootServices; }

 private:
  TESTBED *Testbed_;
};

EFI_FILE_PROTOCOL *OpenRootOfOnlyVolume(const Harness &Firmware) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  EXPECT_EQ(Firmware.BS()->LocateHandleBuffer(ByProtocol, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), nullptr, &Count, &Handles),
            EFI_SUCCESS);
  EXPECT_EQ(Count, 1u);
  VOID *Interface = nullptr;
  EXPECT_EQ(Firmware.BS()->HandleProtocol(Handles[0], ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), &Interface), EFI_SUCCESS);
  Firmware.BS()->FreePool(Handles);
  EFI_FILE_PROTOCOL *Root = nullptr;
  auto *Volume = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(Interface);
  EXPECT_EQ(Volume->OpenVolume(Volume, &Root), EFI_SUCCESS);
  return Root;
}

TEST(HarnessTest, VolumesTakeDirectoriesAndFilesUnderExistingParentsOnly) {
  Harness Firmware;
  TESTBED_VOLUME *Boot = TestbedAddVolume(Firmware.Get(), "BOOT");
  EXPECT_EQ(TestbedAddDirectory(Boot, "\\EFI", 0), 1);
  EXPECT_EQ(TestbedAddFile(Boot, "\\EFI\\app.efi", EFI_FILE_READ_ONLY, "MZ", 2), 1);
  const struct {
    const char *Path;
    const char *Why;
  } Refused[] = {{"\\", "the root"}, {"\\EFI\\", "no name"}, {"\\BOOT\\x.efi", "no parent"},
                 {"\\EFI\\app.efi\\x", "a file as parent"}, {"\\efi", "a name taken, in another case"}};
  for (const auto &Case : Refused) {
    EXPECT_EQ(TestbedAddDirectory(Boot, Case.Path, 0), 0) << Case.Why;
    EXPECT_EQ(TestbedAddFile(Boot, Case.Path, 0, nullptr, 0), 0) << Case.Why;
  }
  EXPECT_EQ(TestbedAddDirectory(Boot, nullptr, 0), 0) << "no path";
  EXPECT_EQ(TestbedAddFile(Boot, "\\EFI\\none.efi", 0, nullptr, 4), 0) << "no data for a size";

  // What a front end then opens through the firmware.
  EFI_FILE_PROTOCOL *Root = OpenRootOfOnlyVolume(Firmware);
  ASSERT_NE(Root, nullptr);
  EFI_FILE_PROTOCOL *App = nullptr;
  ASSERT_EQ(Root->Open(Root, &App, const_cast<CHAR16 *>(u"\\EFI\\app.efi"), EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
  char Data[4] = {};
  UINTN Size = sizeof(Data);
  EXPECT_EQ(App->Read(App, &Size, Data), EFI_SUCCESS);
  EXPECT_EQ(std::string(Data, Size), "MZ");
  App->Close(App);
  Root->Close(Root);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 1);
}

TEST(HarnessTest, ReportCountsOpenHandlesLeaksAndBrokenRules) {
  Harness Firmware;
  TestbedAddVolume(Firmware.Get(), "DATA");
  EXPECT_EQ(TestbedReport(Firmware.Get()), 1);

  EFI_FILE_PROTOCOL *Root = OpenRootOfOnlyVolume(Firmware);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 0) << "a root left open";
  Root->Close(Root);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 1);

  VOID *Buffer = nullptr;
  ASSERT_EQ(Firmware.BS()->AllocatePool(EfiBootServicesData, 8, &Buffer), EFI_SUCCESS);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 0) << "a pool buffer left live";
  Firmware.BS()->FreePool(Buffer);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 1);

  Firmware.BS()->FreePool(Buffer);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 0) << "a double free";
}

// Each handle left open is named by its volume's label, its path and the
// call that opened it, so that an author can find the Close that is missing.
TEST(HarnessTest, ReportNamesEachOpenHandleByVolumePathAndCall) {
  Harness Firmware;
  TESTBED_VOLUME *Boot = TestbedAddVolume(Firmware.Get(), "BOOT");
  ASSERT_EQ(TestbedAddDirectory(Boot, "\\EFI", 0), 1);
  ASSERT_EQ(TestbedAddDirectory(Boot, "\\EFI\\BOOT", 0), 1);
  EFI_FILE_PROTOCOL *Root = OpenRootOfOnlyVolume(Firmware);
  EFI_FILE_PROTOCOL *Efi = harness_test_callers::OpenDirectory(Root, u"EFI");
  EFI_FILE_PROTOCOL *BootDirectory = harness_test_callers::OpenDirectory(Efi, u"BOOT");
  Efi->Close(Efi);

  testing::internal::CaptureStderr();
  EXPECT_EQ(TestbedReport(Firmware.Get()), 0);
  const std::string Text = testing::internal::GetCapturedStderr();
  EXPECT_NE(Text.find("testbed: file handle left open: volume \"BOOT\": \\, opened by OpenVolume from "), std::string::npos) << Text;
  EXPECT_NE(Text.find("testbed: file handle left open: volume \"BOOT\": \\EFI\\BOOT, opened by Open(\"BOOT\") on \\EFI from "
                      "harness_test_callers::OpenDirectory("),
            std::string::npos)
      << Text;
  EXPECT_EQ(Text.find("\\EFI, opened"), std::string::npos) << "a closed handle reported:\n" << Text;
  Root->Close(Root);
  BootDirectory->Close(BootDirectory);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 1);
}

// Keeps one buffer, as a resident driver keeps its record.
EFI_STATUS EFIAPI KeepOneBuffer(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  VOID *Record = nullptr;
  if (ImageHandle == nullptr) return EFI_INVALID_PARAMETER;
  return SystemTable->BootServices->AllocatePool(EfiBootServicesData, 32, &Record);
}

TEST(HarnessTest, AStartedDriverKeepsWhatItAllocatedWithoutALeak) {
  Harness Firmware;
  EXPECT_EQ(TestbedStartImage(Firmware.Get(), KeepOneBuffer, "driver"), EFI_SUCCESS);
  EXPECT_EQ(TestbedReport(Firmware.Get()), 1);
}

TEST(HarnessTest, ConsoleTextIsUtf8AndKeysArriveInOrder) {
  Harness Firmware;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = TestbedSystemTable(Firmware.Get())->ConOut;
  Out->OutputString(Out, const_cast<CHAR16 *>(u"caf\u00E9 \U0001F600\r\n"));
  EXPECT_EQ(std::string(TestbedConsoleText(Firmware.Get())), "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n");

  TestbedQueueText(Firmware.Get(), "\xC3\xA9\n");
  TestbedQueueScan(Firmware.Get(), SCAN_ESC);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In = TestbedSystemTable(Firmware.Get())->ConIn;
  const EFI_INPUT_KEY Expected[] = {{0, u'\u00E9'}, {0, u'\r'}, {SCAN_ESC, 0}};
  for (const EFI_INPUT_KEY &Key : Expected) {
    EFI_INPUT_KEY Got{};
    ASSERT_EQ(In->ReadKeyStroke(In, &Got), EFI_SUCCESS);
    EXPECT_EQ(Got.ScanCode, Key.ScanCode);
    EXPECT_EQ(Got.UnicodeChar, Key.UnicodeChar);
  }
}

TEST(HarnessTest, AHostFolderThatIsNoFolderIsRefused) {
  Harness Firmware;
  TESTBED_VOLUME *Volume = TestbedAddVolume(Firmware.Get(), "HOST");
  EXPECT_EQ(TestbedAddHostFolder(Volume, "/nonexistent/folder/of/the/harness/test"), -1);
}

}  // namespace
