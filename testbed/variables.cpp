#include <cstring>

#include "testbed.h"

namespace testbed {

VariableStore::Key VariableStore::MakeKey(const std::u16string &Name, const EFI_GUID &Vendor) {
  uint64_t Tail;
  std::memcpy(&Tail, Vendor.Data4, 8);
  return Key{Name, Vendor.Data1, Vendor.Data2, Vendor.Data3, Tail};
}

void VariableStore::Set(const std::u16string &Name, const EFI_GUID &Vendor, std::vector<uint8_t> Data, UINT32 Attributes) {
  Variables_[MakeKey(Name, Vendor)] = Variable{Attributes, std::move(Data)};
}

void VariableStore::Erase(const std::u16string &Name, const EFI_GUID &Vendor) { Variables_.erase(MakeKey(Name, Vendor)); }

const VariableStore::Variable *VariableStore::Find(const std::u16string &Name, const EFI_GUID &Vendor) const {
  auto It = Variables_.find(MakeKey(Name, Vendor));
  return It == Variables_.end() ? nullptr : &It->second;
}

namespace {

EFI_STATUS EFIAPI GetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::GetVariable)) return *Fault;
  if (VariableName == nullptr || VendorGuid == nullptr || DataSize == nullptr) return EFI_INVALID_PARAMETER;
  const VariableStore::Variable *Found = Firmware.Variables().Find(VariableName, *VendorGuid);
  if (Found == nullptr) return EFI_NOT_FOUND;
  if (*DataSize < Found->Data.size()) {
    *DataSize = Found->Data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr && !Found->Data.empty()) return EFI_INVALID_PARAMETER;
  if (!Found->Data.empty()) std::memcpy(Data, Found->Data.data(), Found->Data.size());
  *DataSize = Found->Data.size();
  if (Attributes != nullptr) *Attributes = Found->Attributes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize, VOID *Data) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::SetVariable)) return *Fault;
  if (VariableName == nullptr || VariableName[0] == 0 || VendorGuid == nullptr) return EFI_INVALID_PARAMETER;
  if (DataSize == 0 || Attributes == 0) {
    Firmware.Variables().Erase(VariableName, *VendorGuid);
    return EFI_SUCCESS;
  }
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  auto *Bytes = static_cast<const uint8_t *>(Data);
  Firmware.Variables().Set(VariableName, *VendorGuid, std::vector<uint8_t>(Bytes, Bytes + DataSize), Attributes);
  return EFI_SUCCESS;
}

}  // namespace

void InstallVariableServices(EFI_RUNTIME_SERVICES &Runtime) {
  Runtime.GetVariable = GetVariable;
  Runtime.SetVariable = SetVariable;
}

}  // namespace testbed
