// Checks of a test application: one log line each, "PASS <what>" or
// "FAIL <what>" with what was seen, and the closing count
// "N passed, N failed" that the runner requires.
#pragma once

#include "platform/uefi.h"

bool Check(bool Passed, const CHAR16 *What);
bool CheckEqual(UINT64 Actual, UINT64 Expected, const CHAR16 *What);
bool CheckStatus(EFI_STATUS Actual, EFI_STATUS Expected, const CHAR16 *What);

// Labels every check made while it lives ("[This NULL] reset keeps texts"),
// so one block of checks can run under several conditions with distinct
// lines. Scopes nest.
class CheckScope {
 public:
  explicit CheckScope(const CHAR16 *Label);
  ~CheckScope();
  CheckScope(const CheckScope &) = delete;
  CheckScope &operator=(const CheckScope &) = delete;
};

UINTN ChecksPassed();
UINTN ChecksFailed();

// The closing line. Printed once, by the common entry point.
void LogCheckSummary();
