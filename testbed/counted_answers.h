// Rewritten answers of the three services that hand out counted arrays,
// for testing code against firmware that reports a count it cannot back.
//
//   testbed::CountedAnswers Answers{Firmware};
//   Answers.Rewrite(testbed::CountedService::ProtocolsPerHandle, {.Count = 7, .NullArray = true});
//
// While the object lives, each successful answer of a rewritten service
// comes back with the count replaced (when Count is set) and, with
// NullArray, a NULL array (the real one is released first, so the pool
// stays clean). Skip answers pass unchanged first; Times 0 rewrites every
// later answer. Failed calls are never rewritten. Only one object at a time.
#pragma once

#include <optional>

#include "testbed.h"

namespace testbed {

enum class CountedService { LocateHandleBuffer, ProtocolsPerHandle, OpenProtocolInformation, Count };

struct CountedAnswer {
  std::optional<UINTN> Count;
  bool NullArray = false;
  unsigned Skip = 0;
  unsigned Times = 0;
};

class CountedAnswers {
 public:
  explicit CountedAnswers(Testbed &Firmware);
  ~CountedAnswers();
  CountedAnswers(const CountedAnswers &) = delete;
  CountedAnswers &operator=(const CountedAnswers &) = delete;

  void Rewrite(CountedService Which, CountedAnswer Answer);
  // Answers rewritten so far, per service.
  unsigned Rewritten(CountedService Which) const;

  // For the wrappers: rewrites one successful answer when one is due.
  void Apply(CountedService Which, UINTN *Count, VOID **Array);

 private:
  Testbed &Firmware_;
  EFI_BOOT_SERVICES Saved_;
  std::optional<CountedAnswer> Answers_[static_cast<unsigned>(CountedService::Count)];
  unsigned Rewritten_[static_cast<unsigned>(CountedService::Count)] = {};
};

}  // namespace testbed
