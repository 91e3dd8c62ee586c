// The testbed's firmware variable store, behind GetVariable,
// GetNextVariableName and SetVariable, which follow the UEFI rules for
// arguments, deletion and the too-small protocol.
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
    bool operator==(const Variable &) const = default;
  };
  // A variable's name and vendor (its Data1, Data2, Data3 and Data4 as one
  // number), in the store's order.
  using Key = std::tuple<std::u16string, uint32_t, uint16_t, uint16_t, uint64_t>;

  void Set(const std::u16string &Name, const EFI_GUID &Vendor, std::vector<uint8_t> Data,
           UINT32 Attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // Deletes; FALSE when there was no such variable.
  bool Erase(const std::u16string &Name, const EFI_GUID &Vendor);
  const Variable *Find(const std::u16string &Name, const EFI_GUID &Vendor) const;
  size_t Size() const { return Variables_.size(); }
  // Every variable: to compare the whole store before and after a call.
  const std::map<Key, Variable> &Contents() const { return Variables_; }

  // GetVariable of this variable (whether it exists or not): after Skip
  // calls that behave normally, the next Times return Status without
  // touching any argument (Times 0: every call from then on). Other
  // variables are not affected.
  void Fail(const std::u16string &Name, const EFI_GUID &Vendor, EFI_STATUS Status, unsigned Skip = 0, unsigned Times = 1);
  // SetVariable of this variable (a write or a delete) the same way: a
  // failed call leaves the store as it was, as a full or write-protected
  // store does.
  void FailSet(const std::u16string &Name, const EFI_GUID &Vendor, EFI_STATUS Status, unsigned Skip = 0, unsigned Times = 1);
  void ClearFaults() {
    Faults_.clear();
    SetFaults_.clear();
  }
  // For GetVariable: the injected status when a fault on this variable is due.
  std::optional<EFI_STATUS> EnterGet(const std::u16string &Name, const EFI_GUID &Vendor);
  // For SetVariable, likewise.
  std::optional<EFI_STATUS> EnterSet(const std::u16string &Name, const EFI_GUID &Vendor);

  // For GetNextVariableName: the variable after Name under Vendor in the
  // store's order (the first for an empty Name). FALSE at the end; *Known
  // FALSE when Name under Vendor is not a variable of the store.
  bool Next(const std::u16string &Name, const EFI_GUID &Vendor, std::u16string *NextName, EFI_GUID *NextVendor, bool *Known) const;

 private:
  static Key MakeKey(const std::u16string &Name, const EFI_GUID &Vendor);
  static std::optional<EFI_STATUS> Take(std::map<Key, ArmedFault> &Faults, const Key &Which);
  std::map<Key, Variable> Variables_;
  std::map<Key, ArmedFault> Faults_;
  std::map<Key, ArmedFault> SetFaults_;
};

}  // namespace testbed
