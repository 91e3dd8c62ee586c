// GoogleTest fixture for code that runs on the testbed.
//
// Each test gets a fresh Testbed. A broken firmware rule (a wrong memory
// type, a bad or double free) fails the test where it happens, and the test
// fails at its end if any pool buffer is still live that the test has not
// adopted with Firmware.Pool().Adopt(), any event it made is still open,
// the TPL is still raised, or an image it loaded was neither started nor
// unloaded.
#pragma once

#include <gtest/gtest.h>

#include <sstream>

#include "testbed/testbed.h"

namespace testbed {

class TestbedTest : public ::testing::Test {
 protected:
  TestbedTest() {
    Firmware.SetViolationHandler([](const std::string &What) { ADD_FAILURE() << "firmware rule broken: " << What; });
  }

  void TearDown() override { ExpectNoLeaks(); }

  void ExpectNoLeaks() {
    if (size_t Open = Firmware.Events().OpenCount(); Open != 0) ADD_FAILURE() << Open << " event(s) still open";
    if (EFI_TPL Tpl = Firmware.Events().Tpl(); Tpl != TPL_APPLICATION) ADD_FAILURE() << "the TPL is still " << TplName(Tpl);
    if (size_t Loaded = Firmware.Images().UnstartedCount(); Loaded != 0) {
      ADD_FAILURE() << Loaded << " image(s) loaded and neither started nor unloaded";
    }
    std::vector<PoolBlock> Leaks = Firmware.Pool().Leaks();
    if (Leaks.empty()) return;
    std::ostringstream Text;
    Text << Leaks.size() << " pool buffer(s) still live:";
    for (const PoolBlock &Block : Leaks) Text << "\n  " << PoolBlockText(Block);
    ADD_FAILURE() << Text.str();
  }

  EFI_BOOT_SERVICES *BS() { return Firmware.BootServices(); }

  Testbed Firmware;
};

}  // namespace testbed
