// One fault schedule for every simulated service and producer member.
//
// A FaultSchedule<Call> keeps, per call kind, "after Skip calls that behave
// normally, the next Times calls fail with Status" (Times 0: every call from
// then on), and one Nth-call fault that counts the calls of every kind
// together (but the kinds left out with Uncounted()). Enter() is made once at the top of each simulated member: it
// counts the call and says whether the member must fail, and with which
// status, before it does anything.
//
//   FaultSchedule<UsbCall> Faults;
//   Faults.Fail(UsbCall::GetStringDescriptor, EFI_DEVICE_ERROR, /*Skip=*/1);
//   if (auto Status = Faults.Enter(UsbCall::GetStringDescriptor)) return *Status;
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/uefi.h"

namespace testbed {

// One armed fault: after Skip calls that behave normally, the next Times
// calls fail with Status (Times 0: every call from then on). For schedules
// keyed by something other than a call kind (a variable's name).
struct ArmedFault {
  EFI_STATUS Status;
  unsigned Skip = 0;
  unsigned Times = 1;

  // Called once per call: the status to fail this one with, if any.
  // *Spent turns TRUE when the fault will fail no more calls.
  std::optional<EFI_STATUS> Take(bool *Spent) {
    *Spent = false;
    if (Skip > 0) {
      --Skip;
      return std::nullopt;
    }
    if (Times != 0 && --Times == 0) *Spent = true;
    return Status;
  }
};

template <typename Call, size_t CallCount = static_cast<size_t>(Call::Count)>
class FaultSchedule {
 public:
  // After Skip calls of Which that behave normally, the next Times calls
  // return Status (Times 0: every call from then on).
  void Fail(Call Which, EFI_STATUS Status, unsigned Skip = 0, unsigned Times = 1) { Faults_[Which] = ArmedFault{Status, Skip, Times}; }
  // The Nth call from now (1 = the next), whichever kind it is, returns
  // Status. 0 disarms.
  void FailNth(uint64_t N, EFI_STATUS Status) {
    Nth_ = N;
    NthStatus_ = Status;
  }
  void Clear() {
    Faults_.clear();
    Nth_ = 0;
  }
  // Calls of Which still count for Calls(Which) but neither for
  // TotalCalls() nor for FailNth: members a walk over "every call in turn"
  // leaves alone (opening a volume, closing a handle).
  void Uncounted(Call Which) { Uncounted_[static_cast<size_t>(Which)] = true; }

  // Counts a call that takes no faults (a member that cannot fail).
  void Note(Call Which) {
    ++Calls_[static_cast<size_t>(Which)];
    if (!Uncounted_[static_cast<size_t>(Which)]) ++Total_;
  }

  // Counts the call; the status to fail it with when a fault is due.
  std::optional<EFI_STATUS> Enter(Call Which) {
    Note(Which);
    if (!Uncounted_[static_cast<size_t>(Which)] && Nth_ != 0 && --Nth_ == 0) return NthStatus_;
    auto It = Faults_.find(Which);
    if (It == Faults_.end()) return std::nullopt;
    bool Spent = false;
    std::optional<EFI_STATUS> Status = It->second.Take(&Spent);
    if (Spent) Faults_.erase(It);
    return Status;
  }

  uint64_t Calls(Call Which) const { return Calls_[static_cast<size_t>(Which)]; }
  // Calls of every counted kind together, the ones FailNth counts.
  uint64_t TotalCalls() const { return Total_; }
  void ResetCalls() {
    Calls_.fill(0);
    Total_ = 0;
  }

 private:
  std::map<Call, ArmedFault> Faults_;
  std::array<uint64_t, CallCount> Calls_{};
  std::array<bool, CallCount> Uncounted_{};
  uint64_t Total_ = 0;
  uint64_t Nth_ = 0;
  EFI_STATUS NthStatus_ = EFI_SUCCESS;
};

}  // namespace testbed
