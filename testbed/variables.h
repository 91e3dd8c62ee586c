// The testbed's firmware variable store, behind GetVariable and SetVariable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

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
  // Deletes; no error when absent.
  void Erase(const std::u16string &Name, const EFI_GUID &Vendor);
  const Variable *Find(const std::u16string &Name, const EFI_GUID &Vendor) const;
  size_t Size() const { return Variables_.size(); }

 private:
  using Key = std::tuple<std::u16string, uint32_t, uint16_t, uint16_t, uint64_t>;
  static Key MakeKey(const std::u16string &Name, const EFI_GUID &Vendor);
  std::map<Key, Variable> Variables_;
};

}  // namespace testbed
