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

bool VariableStore::Erase(const std::u16string &Name, const EFI_GUID &Vendor) { return Variables_.erase(MakeKey(Name, Vendor)) != 0; }

void VariableStore::Fail(const std::u16string &Name, const EFI_GUID &Vendor, EFI_STATUS Status, unsigned Skip, unsigned Times) {
  Faults_[MakeKey(Name, Vendor)] = ArmedFault{Status, Skip, Times};
}

void VariableStore::FailSet(const std::u16string &Name, const EFI_GUID &Vendor, EFI_STATUS Status, unsigned Skip, unsigned Times) {
  SetFaults_[MakeKey(Name, Vendor)] = ArmedFault{Status, Skip, Times};
}

std::optional<EFI_STATUS> VariableStore::Take(std::map<Key, ArmedFault> &Faults, const Key &Which) {
  auto It = Faults.find(Which);
  if (It == Faults.end()) return std::nullopt;
  bool Spent = false;
  std::optional<EFI_STATUS> Status = It->second.Take(&Spent);
  if (Spent) Faults.erase(It);
  return Status;
}

std::optional<EFI_STATUS> VariableStore::EnterGet(const std::u16string &Name, const EFI_GUID &Vendor) {
  return Take(Faults_, MakeKey(Name, Vendor));
}

std::optional<EFI_STATUS> VariableStore::EnterSet(const std::u16string &Name, const EFI_GUID &Vendor) {
  return Take(SetFaults_, MakeKey(Name, Vendor));
}

bool VariableStore::Next(const std::u16string &Name, const EFI_GUID &Vendor, std::u16string *NextName, EFI_GUID *NextVendor,
                         bool *Known) const {
  auto It = Variables_.begin();
  *Known = true;
  if (!Name.empty()) {
    It = Variables_.find(MakeKey(Name, Vendor));
    if (It == Variables_.end()) {
      *Known = false;
      return false;
    }
    ++It;
  }
  if (It == Variables_.end()) return false;
  const Key &Found = It->first;
  *NextName = std::get<0>(Found);
  NextVendor->Data1 = std::get<1>(Found);
  NextVendor->Data2 = std::get<2>(Found);
  NextVendor->Data3 = std::get<3>(Found);
  const uint64_t Tail = std::get<4>(Found);
  std::memcpy(NextVendor->Data4, &Tail, 8);
  return true;
}

const VariableStore::Variable *VariableStore::Find(const std::u16string &Name, const EFI_GUID &Vendor) const {
  auto It = Variables_.find(MakeKey(Name, Vendor));
  return It == Variables_.end() ? nullptr : &It->second;
}

namespace {

EFI_STATUS EFIAPI GetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::GetVariable)) return *Fault;
  if (VariableName == nullptr || VendorGuid == nullptr || DataSize == nullptr) return EFI_INVALID_PARAMETER;
  if (auto Fault = Firmware.Variables().EnterGet(VariableName, *VendorGuid)) return *Fault;
  const VariableStore::Variable *Found = Firmware.Variables().Find(VariableName, *VendorGuid);
  if (Found == nullptr) return EFI_NOT_FOUND;
  if (*DataSize < Found->Data.size()) {
    *DataSize = Found->Data.size();
    if (Attributes != nullptr) *Attributes = Found->Attributes;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Room enough for the data, but nowhere to put it.
  if (Data == nullptr && *DataSize != 0) return EFI_INVALID_PARAMETER;
  if (!Found->Data.empty()) std::memcpy(Data, Found->Data.data(), Found->Data.size());
  *DataSize = Found->Data.size();
  if (Attributes != nullptr) *Attributes = Found->Attributes;
  return EFI_SUCCESS;
}

// The walk's state is the caller's buffer: the name it holds (with its
// zero unit within *VariableNameSize bytes) and the vendor.
EFI_STATUS EFIAPI GetNextVariableName(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::GetNextVariableName)) return *Fault;
  if (VariableNameSize == nullptr || VariableName == nullptr || VendorGuid == nullptr) return EFI_INVALID_PARAMETER;
  const UINTN Units = *VariableNameSize / sizeof(CHAR16);
  UINTN Length = 0;
  while (Length < Units && VariableName[Length] != 0) ++Length;
  // No zero unit within the buffer: not a name at all.
  if (Length == Units) return EFI_INVALID_PARAMETER;
  std::u16string NextName;
  EFI_GUID NextVendor{};
  bool Known = false;
  if (!Firmware.Variables().Next(std::u16string(VariableName, Length), *VendorGuid, &NextName, &NextVendor, &Known)) {
    return Known ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
  }
  const UINTN Needed = (NextName.size() + 1) * sizeof(CHAR16);
  if (*VariableNameSize < Needed) {
    *VariableNameSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(VariableName, NextName.c_str(), Needed);
  *VariableNameSize = Needed;
  *VendorGuid = NextVendor;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize, VOID *Data) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::SetVariable)) return *Fault;
  if (VariableName == nullptr || VariableName[0] == 0 || VendorGuid == nullptr) return EFI_INVALID_PARAMETER;
  if (auto Fault = Firmware.Variables().EnterSet(VariableName, *VendorGuid)) return *Fault;
  // A variable reachable at runtime must be reachable in boot services too.
  if ((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) return EFI_INVALID_PARAMETER;
  const UINT32 Access = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  if (DataSize == 0 || (Attributes & Access) == 0) {
    return Firmware.Variables().Erase(VariableName, *VendorGuid) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  auto *Bytes = static_cast<const uint8_t *>(Data);
  Firmware.Variables().Set(VariableName, *VendorGuid, std::vector<uint8_t>(Bytes, Bytes + DataSize), Attributes);
  return EFI_SUCCESS;
}

}  // namespace

void InstallVariableServices(EFI_RUNTIME_SERVICES &Runtime) {
  Runtime.GetVariable = GetVariable;
  Runtime.GetNextVariableName = GetNextVariableName;
  Runtime.SetVariable = SetVariable;
}

}  // namespace testbed
