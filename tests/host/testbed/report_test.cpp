// Testbed::Report, the leak and violation check of programs without
// GoogleTest. The fixture is not used here: its own check would see the
// leaks these tests make on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testbed/code_address.h"
#include "testbed/testbed.h"

// Callers with external linkage, which the programs that link the testbed
// export (-rdynamic), so that a leak report can name them; out of line, so
// that the calls really come from them.
namespace report_test_callers {

__attribute__((noinline)) void LeakByAllocatePool(EFI_BOOT_SERVICES *BS) {
  VOID *Buffer = nullptr;
  (void)BS->AllocatePool(EfiBootServicesData, 24, &Buffer);
}

__attribute__((noinline)) void LeakByLocateHandleBuffer(EFI_BOOT_SERVICES *BS) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  (void)BS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles);
}

__attribute__((noinline)) void LeakByProtocolsPerHandle(EFI_BOOT_SERVICES *BS, EFI_HANDLE Handle) {
  EFI_GUID **Guids = nullptr;
  UINTN Count = 0;
  (void)BS->ProtocolsPerHandle(Handle, &Guids, &Count);
}

}  // namespace report_test_callers

namespace {

// Report's text and verdict.
std::pair<bool, std::string> ReportOf(const testbed::Testbed &Firmware) {
  std::FILE *Out = std::tmpfile();
  bool Clean = Firmware.Report(Out);
  std::string Text;
  std::rewind(Out);
  for (int C; (C = std::fgetc(Out)) != EOF;) Text.push_back(static_cast<char>(C));
  std::fclose(Out);
  return {Clean, Text};
}

TEST(ReportTest, ACleanRunPrintsNothing) {
  testbed::Testbed Firmware;
  VOID *Buffer = nullptr;
  ASSERT_EQ(Firmware.BootServices()->AllocatePool(EfiBootServicesData, 16, &Buffer), EFI_SUCCESS);
  ASSERT_EQ(Firmware.BootServices()->FreePool(Buffer), EFI_SUCCESS);
  auto [Clean, Text] = ReportOf(Firmware);
  EXPECT_TRUE(Clean);
  EXPECT_EQ(Text, "");
}

TEST(ReportTest, NamesEveryLeakViolationAndOpenEvent) {
  testbed::Testbed Firmware;
  EFI_BOOT_SERVICES *BS = Firmware.BootServices();
  VOID *Leaked = nullptr, *Adopted = nullptr;
  ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, 40, &Leaked), EFI_SUCCESS);
  ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, 8, &Adopted), EFI_SUCCESS);
  Firmware.Pool().Adopt(Adopted);
  int NotPool = 0;
  EXPECT_EQ(BS->FreePool(&NotPool), EFI_INVALID_PARAMETER);
  EFI_EVENT Open = nullptr;
  ASSERT_EQ(BS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Open), EFI_SUCCESS);

  auto [Clean, Text] = ReportOf(Firmware);
  EXPECT_FALSE(Clean);
  EXPECT_NE(Text.find("allocation #1, 40 bytes, by AllocatePool from "), std::string::npos) << Text;
  EXPECT_EQ(Text.find("8 bytes"), std::string::npos) << Text;  // adopted
  EXPECT_NE(Text.find("FreePool of a pointer the pool never handed out"), std::string::npos) << Text;
  EXPECT_NE(Text.find("1 event(s) still open"), std::string::npos) << Text;
}

TEST(ReportTest, NamesATplLeftRaised) {
  testbed::Testbed Firmware;
  (void)Firmware.BootServices()->RaiseTPL(TPL_CALLBACK);
  auto [Clean, Text] = ReportOf(Firmware);
  EXPECT_FALSE(Clean);
  EXPECT_EQ(Text, "testbed: the TPL is still TPL_CALLBACK\n");
}

// Each leak line names the service that handed the buffer out and the
// function that called it.
TEST(ReportTest, NamesTheCallThatAllocatedEachLeak) {
  testbed::Testbed Firmware;
  EFI_BOOT_SERVICES *BS = Firmware.BootServices();
  EFI_HANDLE Image = Firmware.CreateImageHandle("front end");
  report_test_callers::LeakByAllocatePool(BS);
  report_test_callers::LeakByLocateHandleBuffer(BS);
  report_test_callers::LeakByProtocolsPerHandle(BS, Image);

  auto [Clean, Text] = ReportOf(Firmware);
  EXPECT_FALSE(Clean);
  for (const char *Line : {", 24 bytes, by AllocatePool from report_test_callers::LeakByAllocatePool(EFI_BOOT_SERVICES*)+0x",
                           " bytes, by LocateHandleBuffer from report_test_callers::LeakByLocateHandleBuffer(EFI_BOOT_SERVICES*)+0x",
                           " bytes, by ProtocolsPerHandle from report_test_callers::LeakByProtocolsPerHandle(EFI_BOOT_SERVICES*, void*)+0x"}) {
    EXPECT_NE(Text.find(Line), std::string::npos) << "no line with '" << Line << "' in:\n" << Text;
  }
}

// A caller whose symbol is not exported (a static function, this test's
// own body in an anonymous namespace) is named by its program and offset.
TEST(ReportTest, AnUnnamedCallerIsItsProgramAndOffset) {
  // An address inside ReportOf, as a return address would be.
  const std::string Text = testbed::CodeAddressText(reinterpret_cast<const char *>(&ReportOf) + 1);
  EXPECT_EQ(Text.rfind("testbed_tests+0x", 0), 0u) << Text;
  EXPECT_EQ(testbed::CodeAddressText(nullptr), "");
}

}  // namespace
