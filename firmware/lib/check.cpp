#include "check.h"

#include "log.h"

namespace {

constexpr UINTN MaximumScopes = 4;
constinit const CHAR16 *Scopes[MaximumScopes] = {};
constinit UINTN ScopeDepth = 0;
// Counted past the array too, so that a too-deep nesting unwinds correctly.
constinit UINTN ScopeCount = 0;

constinit UINTN Passed = 0;
constinit UINTN Failed = 0;

void LogVerdict(bool Ok, const CHAR16 *What) {
  Log(Ok ? "PASS " : "FAIL ");
  for (UINTN I = 0; I < ScopeDepth; ++I) Log("[", Scopes[I], "] ");
  Log(What);
  if (Ok) ++Passed;
  else ++Failed;
}

}  // namespace

CheckScope::CheckScope(const CHAR16 *Label) {
  if (ScopeCount < MaximumScopes) Scopes[ScopeDepth++] = Label;
  ++ScopeCount;
}

CheckScope::~CheckScope() {
  --ScopeCount;
  if (ScopeCount < MaximumScopes) --ScopeDepth;
}

bool Check(bool Ok, const CHAR16 *What) {
  LogVerdict(Ok, What);
  LogEndLine();
  return Ok;
}

bool CheckEqual(UINT64 Actual, UINT64 Expected, const CHAR16 *What) {
  bool Ok = Actual == Expected;
  LogVerdict(Ok, What);
  if (!Ok) Log(": got ", Hex{Actual}, ", expected ", Hex{Expected});
  LogEndLine();
  return Ok;
}

bool CheckStatus(EFI_STATUS Actual, EFI_STATUS Expected, const CHAR16 *What) {
  bool Ok = Actual == Expected;
  LogVerdict(Ok, What);
  if (!Ok) Log(": got ", StatusText{Actual}, ", expected ", StatusText{Expected});
  LogEndLine();
  return Ok;
}

UINTN ChecksPassed() { return Passed; }
UINTN ChecksFailed() { return Failed; }

void LogCheckSummary() { LogLine(Dec{Passed}, " passed, ", Dec{Failed}, " failed"); }
