#include "driver_walk.h"

#include "platform/protocols/component_name.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/device_path_to_text.h"
#include "platform/protocols/driver_model.h"
#include "text.h"

bool HandleSet::Contains(EFI_HANDLE Handle) const {
  for (UINTN I = 0; I < Count; ++I) {
    if (Items[I] == Handle) return true;
  }
  return false;
}

void HandleSet::Add(EFI_HANDLE Handle) {
  if (!Contains(Handle) && Count < MaxWalkHandles) Items[Count++] = Handle;
}

HandleSnapshot::HandleSnapshot() { gBootServices->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles); }

HandleSnapshot::~HandleSnapshot() { FreePoolIfSet(Handles); }

namespace {

bool CarriesDriverBinding(EFI_HANDLE Handle) {
  VOID *Interface = nullptr;
  return !EFI_ERROR(gBootServices->HandleProtocol(Handle, ProtocolGuid<EFI_DRIVER_BINDING_PROTOCOL>(), &Interface));
}

// The first code of a component-name language list: up to ";" or the end.
void FirstLanguageCode(const CHAR8 *List, CHAR8 (&Code)[16]) {
  UINTN I = 0;
  for (; List != nullptr && I + 1 < sizeof(Code) && List[I] != 0 && List[I] != ';'; ++I) Code[I] = List[I];
  Code[I] = 0;
}

}  // namespace

void FindParents(const HandleSnapshot &Db, EFI_HANDLE Child, HandleSet *Parents) {
  for (UINTN I = 0; I < Db.Count; ++I) {
    bool IsParent = false;
    ForEachOpenRecord(Db.Handles[I], [&](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
      if ((Entry.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) && Entry.ControllerHandle == Child) IsParent = true;
    });
    if (IsParent) Parents->Add(Db.Handles[I]);
  }
}

void FindDrivers(const HandleSnapshot &Db, EFI_HANDLE Controller, EFI_HANDLE Child, HandleSet *Drivers) {
  HandleSet Agents;
  ForEachOpenRecord(Controller, [&](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
    const bool ByChild = (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0;
    const bool ByDriver = (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    if (Child == nullptr ? (ByChild || ByDriver) : (ByChild && Entry.ControllerHandle == Child)) Agents.Add(Entry.AgentHandle);
  });
  for (UINTN I = 0; I < Db.Count; ++I) {
    if (Agents.Contains(Db.Handles[I]) && CarriesDriverBinding(Db.Handles[I])) Drivers->Add(Db.Handles[I]);
  }
}

const CHAR16 *AskComponentName(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child) {
  CHAR16 *Name = nullptr;
  EFI_COMPONENT_NAME2_PROTOCOL *Name2 = nullptr;
  if (!EFI_ERROR(gBootServices->HandleProtocol(Driver, ProtocolGuid<EFI_COMPONENT_NAME2_PROTOCOL>(), reinterpret_cast<VOID **>(&Name2)))) {
    if (!EFI_ERROR(Name2->GetControllerName(Name2, Controller, Child, const_cast<CHAR8 *>("en-US"), &Name)) && Name) return Name;
    CHAR8 Code[16];
    FirstLanguageCode(Name2->SupportedLanguages, Code);
    Name = nullptr;
    if (!EFI_ERROR(Name2->GetControllerName(Name2, Controller, Child, Code, &Name)) && Name) return Name;
  }
  EFI_COMPONENT_NAME_PROTOCOL *Name1 = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(Driver, ProtocolGuid<EFI_COMPONENT_NAME_PROTOCOL>(), reinterpret_cast<VOID **>(&Name1)))) {
    return nullptr;
  }
  Name = nullptr;
  if (!EFI_ERROR(Name1->GetControllerName(Name1, Controller, Child, const_cast<CHAR8 *>("eng"), &Name)) && Name) return Name;
  return nullptr;
}

CHAR16 *DevicePathText(EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(Handle, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), reinterpret_cast<VOID **>(&Path))) ||
      Path == nullptr ||
      EFI_ERROR(gBootServices->LocateProtocol(ProtocolGuid<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>(), nullptr, reinterpret_cast<VOID **>(&ToText)))) {
    return nullptr;
  }
  return ToText->ConvertDevicePathToText(Path, FALSE, TRUE);
}

CHAR16 *ControllerNameByWalk(const HandleSnapshot &Db, EFI_HANDLE Controller, EFI_HANDLE *Answering) {
  const CHAR16 *Found = nullptr;
  EFI_HANDLE From = nullptr;
  HandleSet Managers;
  FindDrivers(Db, Controller, nullptr, &Managers);
  for (UINTN D = 0; D < Managers.Count && Found == nullptr; ++D) {
    Found = AskComponentName(Managers.Items[D], Controller, nullptr);
    From = Managers.Items[D];
  }
  HandleSet Parents;
  if (Found == nullptr) FindParents(Db, Controller, &Parents);
  for (UINTN P = 0; P < Parents.Count && Found == nullptr; ++P) {
    HandleSet Buses;
    FindDrivers(Db, Parents.Items[P], Controller, &Buses);
    for (UINTN B = 0; B < Buses.Count && Found == nullptr; ++B) {
      Found = AskComponentName(Buses.Items[B], Parents.Items[P], Controller);
      From = Buses.Items[B];
    }
  }
  if (Answering != nullptr) *Answering = Found != nullptr ? From : nullptr;
  return Found != nullptr ? TextDuplicate(Found) : DevicePathText(Controller);
}

const CHAR16 *DriverNameOf(EFI_HANDLE Driver) {
  CHAR16 *Name = nullptr;
  EFI_COMPONENT_NAME2_PROTOCOL *Name2 = nullptr;
  if (!EFI_ERROR(gBootServices->HandleProtocol(Driver, ProtocolGuid<EFI_COMPONENT_NAME2_PROTOCOL>(), reinterpret_cast<VOID **>(&Name2)))) {
    CHAR8 Code[16];
    FirstLanguageCode(Name2->SupportedLanguages, Code);
    if (!EFI_ERROR(Name2->GetDriverName(Name2, Code, &Name)) && Name) return Name;
  }
  EFI_COMPONENT_NAME_PROTOCOL *Name1 = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(Driver, ProtocolGuid<EFI_COMPONENT_NAME_PROTOCOL>(), reinterpret_cast<VOID **>(&Name1)))) {
    return nullptr;
  }
  Name = nullptr;
  if (!EFI_ERROR(Name1->GetDriverName(Name1, const_cast<CHAR8 *>("eng"), &Name)) && Name) return Name;
  return nullptr;
}
