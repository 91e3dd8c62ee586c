#include "handle_database.h"

#include <algorithm>
#include <sstream>

namespace testbed {

EFI_HANDLE HandleDatabase::CreateHandle(std::string Label) {
  auto Record = std::make_unique<HandleRecord>();
  Record->Serial = NextSerial_++;
  Record->Label = std::move(Label);
  EFI_HANDLE Handle = ToHandle(Record.get());
  Index_[Handle] = Record.get();
  Records_.push_back(std::move(Record));
  return Handle;
}

HandleRecord *HandleDatabase::Find(EFI_HANDLE Handle) {
  auto It = Index_.find(Handle);
  return It == Index_.end() ? nullptr : It->second;
}

ProtocolRecord *HandleDatabase::FindProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid) {
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr) return nullptr;
  for (auto &Protocol : Record->Protocols) {
    if (GuidEquals(Protocol.Guid, Guid)) return &Protocol;
  }
  return nullptr;
}

VOID *HandleDatabase::Interface(EFI_HANDLE Handle, const EFI_GUID &Guid) {
  ProtocolRecord *Protocol = FindProtocol(Handle, Guid);
  return Protocol == nullptr ? nullptr : Protocol->Interface;
}

EFI_STATUS HandleDatabase::Install(EFI_HANDLE *Handle, const EFI_GUID &Guid, VOID *Interface) {
  if (Handle == nullptr) return EFI_INVALID_PARAMETER;
  if (*Handle != nullptr) {
    HandleRecord *Record = Find(*Handle);
    if (Record == nullptr) return EFI_INVALID_PARAMETER;
    if (FindProtocol(*Handle, Guid) != nullptr) return EFI_INVALID_PARAMETER;
    Record->Protocols.push_back(ProtocolRecord{Guid, Interface, {}});
    return EFI_SUCCESS;
  }
  EFI_HANDLE New = CreateHandle();
  Find(New)->Protocols.push_back(ProtocolRecord{Guid, Interface, {}});
  *Handle = New;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE Handle, const EFI_GUID &Guid, VOID *Interface) {
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  auto It = std::find_if(Record->Protocols.begin(), Record->Protocols.end(),
                         [&](const ProtocolRecord &P) { return GuidEquals(P.Guid, Guid) && P.Interface == Interface; });
  if (It == Record->Protocols.end()) return EFI_NOT_FOUND;
  Record->Protocols.erase(It);
  if (Record->Protocols.empty()) {
    Index_.erase(Handle);
    Records_.erase(std::find_if(Records_.begin(), Records_.end(), [&](const auto &R) { return R.get() == Record; }));
  }
  return EFI_SUCCESS;
}

void HandleDatabase::Remove(EFI_HANDLE Handle) {
  HandleRecord *Gone = Find(Handle);
  if (Gone == nullptr) return;
  for (const auto &Record : Records_) {
    for (ProtocolRecord &Protocol : Record->Protocols) {
      std::erase_if(Protocol.Opens, [&](const OpenRecord &Open) { return Open.AgentHandle == Handle || Open.ControllerHandle == Handle; });
    }
  }
  Index_.erase(Handle);
  Records_.erase(std::find_if(Records_.begin(), Records_.end(), [&](const auto &R) { return R.get() == Gone; }));
}

std::vector<EFI_HANDLE> HandleDatabase::Handles(const EFI_GUID *Guid) const {
  std::vector<EFI_HANDLE> Result;
  for (const auto &Record : Records_) {
    bool Match = Guid == nullptr;
    for (const auto &Protocol : Record->Protocols) {
      if (Guid != nullptr && GuidEquals(Protocol.Guid, *Guid)) Match = true;
    }
    if (Match) Result.push_back(ToHandle(Record.get()));
  }
  return Result;
}

std::string HandleDatabase::Describe(EFI_HANDLE Handle) const {
  auto It = Index_.find(Handle);
  if (It != Index_.end()) {
    const HandleRecord *Record = It->second;
    std::ostringstream Text;
    Text << "handle #" << Record->Serial;
    if (!Record->Label.empty()) Text << " (" << Record->Label << ")";
    return Text.str();
  }
  return "unknown handle";
}

VOID *HandleDatabase::RegisterNotify(const EFI_GUID &Guid, EFI_EVENT Event) {
  Notifies_.push_back(std::make_unique<ProtocolNotify>(ProtocolNotify{Guid, Event, {}}));
  return Notifies_.back().get();
}

std::vector<EFI_EVENT> HandleDatabase::NoteInstalled(const EFI_GUID &Guid, VOID *Interface) {
  std::vector<EFI_EVENT> Events;
  for (const auto &Notify : Notifies_) {
    if (!GuidEquals(Notify->Guid, Guid)) continue;
    Notify->Arrived.push_back(Interface);
    Events.push_back(Notify->Event);
  }
  return Events;
}

VOID *HandleDatabase::NextArrival(VOID *Registration, bool *Known) {
  *Known = false;
  for (const auto &Notify : Notifies_) {
    if (Notify.get() != Registration) continue;
    *Known = true;
    while (!Notify->Arrived.empty()) {
      VOID *Arrived = Notify->Arrived.front();
      Notify->Arrived.pop_front();
      for (EFI_HANDLE Handle : Handles(&Notify->Guid)) {
        if (Interface(Handle, Notify->Guid) == Arrived) return Arrived;
      }
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace testbed
