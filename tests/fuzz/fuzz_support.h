// What every fuzz target shares: one testbed for the whole run (the driver's
// routines reach the firmware through gBootServices), and a check that stops
// the run with the failed condition's text, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "driver/support.h"
#include "testbed/testbed.h"

namespace fuzz {

// Made on first use and kept for the whole run.
inline testbed::Testbed &Firmware() {
  static testbed::Testbed *Made = [] {
    auto *Firmware = new testbed::Testbed();
    gBootServices = Firmware->BootServices();
    return Firmware;
  }();
  return *Made;
}

inline void Check(bool Condition, const char *What) {
  if (!Condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
  }
}

}  // namespace fuzz
