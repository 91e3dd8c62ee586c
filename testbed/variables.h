// The testbed's firmware variable store, behind GetVariable and SetVariable,
// which follow the UEFI rules for arguments, deletion and the too-small
// protocol.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fault_schedule.h"
#include "platform/uefi.h"

namespace testbed {

class VariableStore {
 public:
  struct Variable {
    UINT32 Attributes;
    std::vector<uint8_t> Data;
  };

  void Set(const std::u16string &Name, const EFI_GUID &Vendor, std::vector<uint8_t> Data,
           UINT32 Attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // Deletes; FALSE when there was no such variable.
  bool Erase(const std::u16string &Name, const EFI_GUID &Vendor);
  const Variable *Find(const std::u16string &Name, const EFI_GUID &Vendor) const;
  size_t Size() const { return Variables_.size(); }

  // GetVariable of this variable (whether it exists or not): after Skip
  // calls that behave normally, the next Times return Status without
  // touching any argument (Times 0: every call from then on). Other
  // variables are not affected.
  void Fail(const std::u16string &Name, const EFI_GUID &Vendor, EFI_STATUS Status, unsigned Skip = 0, unsigned Times = 1);
  void ClearFaults() { Faults_.clear(); }
  // For GetVariable: the injected status when a fault on this variable is due.
  std::optional<EFI_STATUS> EnterGet(const std::u16string &Name, const EFI_GUID &Vendor);

 private:
  using Key = std::tuple<std::u16string, uint32_t, uint16_t, uint16_t, uint64_t>;
  static Key MakeKey(const std::u16string &Name, const EFI_GUID &Vendor);
  std::map<Key, Variable> Variables_;
  std::map<Key, ArmedFault> Faults_;
};

}  // namespace testbed
