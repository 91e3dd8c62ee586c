// Controller naming in real firmware: for every file-system volume, the
// driver's own FindRelatedHandles (parents) and LookUpControllerName (the
// first parent's name), checked against a walk this application makes
// itself over the open-protocol records and the managing drivers'
// component-name protocols.
//
// The two routines are not part of the public protocol, so their sources
// are linked into this application. They reach the firmware through
// gBootServices, which the support library defines and sets before
// RunScenario: the driver code and the application share that one
// variable.
#include "scenario.h"
// After the support library: the naming headers take the UEFI types from
// the same platform declarations.
#include "naming/controller_name.h"
#include "naming/handle_relations.h"
#include "platform/protocols/component_name.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/device_path_to_text.h"
#include "platform/protocols/driver_model.h"
#include "platform/protocols/simple_file_system.h"

namespace {

constexpr UINTN MaxHandles = 64;

// A small set of handles in database order.
struct HandleList {
  EFI_HANDLE Items[MaxHandles];
  UINTN Count = 0;
  bool Contains(EFI_HANDLE Handle) const {
    for (UINTN I = 0; I < Count; ++I) {
      if (Items[I] == Handle) return true;
    }
    return false;
  }
  void Add(EFI_HANDLE Handle) {
    if (!Contains(Handle) && Count < MaxHandles) Items[Count++] = Handle;
  }
};

// Owns every handle of the database, in the firmware's order.
struct Database {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  Database() { gBootServices->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles); }
  ~Database() { FreePoolIfSet(Handles); }
};

// Calls Visit(Entry) for every open record of every protocol of Handle.
template <typename Visitor>
void ForEachOpen(EFI_HANDLE Handle, Visitor Visit) {
  EFI_GUID **Protocols = nullptr;
  UINTN ProtocolCount = 0;
  if (EFI_ERROR(gBootServices->ProtocolsPerHandle(Handle, &Protocols, &ProtocolCount))) return;
  for (UINTN P = 0; P < ProtocolCount; ++P) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
    UINTN EntryCount = 0;
    if (EFI_ERROR(gBootServices->OpenProtocolInformation(Handle, Protocols[P], &Entries, &EntryCount))) continue;
    for (UINTN E = 0; E < EntryCount; ++E) Visit(Entries[E]);
    FreePoolIfSet(Entries);
  }
  FreePoolIfSet(Protocols);
}

bool HasBinding(EFI_HANDLE Handle) {
  VOID *Interface = nullptr;
  return !EFI_ERROR(gBootServices->HandleProtocol(Handle, ProtocolGuid<EFI_DRIVER_BINDING_PROTOCOL>(), &Interface));
}

// Parents of Child: handles with a protocol opened by child controller for it.
void ParentsOf(const Database &Db, EFI_HANDLE Child, HandleList *Parents) {
  for (UINTN I = 0; I < Db.Count; ++I) {
    bool IsParent = false;
    ForEachOpen(Db.Handles[I], [&](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
      if ((Entry.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) && Entry.ControllerHandle == Child) IsParent = true;
    });
    if (IsParent) Parents->Add(Db.Handles[I]);
  }
}

// Drivers (with a binding) that opened Controller's protocols by driver or
// by child controller, in database order; with Child given, only those that
// opened them by child controller for Child.
void DriversOn(const Database &Db, EFI_HANDLE Controller, EFI_HANDLE Child, HandleList *Drivers) {
  HandleList Agents;
  ForEachOpen(Controller, [&](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
    const bool ByChild = (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0;
    const bool ByDriver = (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    if (Child == nullptr ? (ByChild || ByDriver) : (ByChild && Entry.ControllerHandle == Child)) Agents.Add(Entry.AgentHandle);
  });
  for (UINTN I = 0; I < Db.Count; ++I) {
    if (Agents.Contains(Db.Handles[I]) && HasBinding(Db.Handles[I])) Drivers->Add(Db.Handles[I]);
  }
}

// Component name 2 in "en-US", then in the first listed code (the list is
// read in place: the code ends at ";" or the end).
const CHAR16 *AskName2(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child) {
  EFI_COMPONENT_NAME2_PROTOCOL *Name2 = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(Driver, ProtocolGuid<EFI_COMPONENT_NAME2_PROTOCOL>(), reinterpret_cast<VOID **>(&Name2)))) {
    return nullptr;
  }
  CHAR16 *Name = nullptr;
  if (!EFI_ERROR(Name2->GetControllerName(Name2, Controller, Child, const_cast<CHAR8 *>("en-US"), &Name)) && Name) return Name;
  if (Name2->SupportedLanguages == nullptr) return nullptr;
  CHAR8 Code[16];
  UINTN I = 0;
  for (; I + 1 < sizeof(Code) && Name2->SupportedLanguages[I] != 0 && Name2->SupportedLanguages[I] != ';'; ++I) {
    Code[I] = Name2->SupportedLanguages[I];
  }
  Code[I] = 0;
  Name = nullptr;
  if (!EFI_ERROR(Name2->GetControllerName(Name2, Controller, Child, Code, &Name)) && Name) return Name;
  return nullptr;
}

CHAR16 *PathText(EFI_HANDLE Handle);

// The name this application finds for Controller, in pool memory (the
// caller frees it), or NULL.
CHAR16 *ExpectedName(const Database &Db, EFI_HANDLE Controller) {
  const CHAR16 *Found = nullptr;
  HandleList Managers;
  DriversOn(Db, Controller, nullptr, &Managers);
  for (UINTN D = 0; D < Managers.Count && Found == nullptr; ++D) Found = AskName2(Managers.Items[D], Controller, nullptr);
  HandleList Parents;
  if (Found == nullptr) ParentsOf(Db, Controller, &Parents);
  for (UINTN P = 0; P < Parents.Count && Found == nullptr; ++P) {
    HandleList Buses;
    DriversOn(Db, Parents.Items[P], Controller, &Buses);
    for (UINTN B = 0; B < Buses.Count && Found == nullptr; ++B) Found = AskName2(Buses.Items[B], Parents.Items[P], Controller);
  }
  if (Found != nullptr) {
    UINTN Units = TextUnits(Found);
    auto *Copy = static_cast<CHAR16 *>(AllocateZeroedPool((Units + 1) * sizeof(CHAR16)));
    if (Copy != nullptr) __builtin_memcpy(Copy, Found, (Units + 1) * sizeof(CHAR16));
    return Copy;
  }
  return PathText(Controller);
}

CHAR16 *PathText(EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(Handle, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), reinterpret_cast<VOID **>(&Path))) ||
      EFI_ERROR(gBootServices->LocateProtocol(ProtocolGuid<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>(), nullptr,
                                              reinterpret_cast<VOID **>(&ToText)))) {
    return nullptr;
  }
  return ToText->ConvertDevicePathToText(Path, FALSE, TRUE);
}

void CheckVolume(UINTN Index, EFI_HANDLE Volume, UINT64 TicksPerMicrosecond) {
  CHAR16 Label[32] = u"volume ";
  Label[7] = static_cast<CHAR16>(u'0' + Index % 10);
  CheckScope Scope(Label);
  Database Db;

  UINTN ParentCount = 0;
  EFI_HANDLE *Parents = nullptr;
  EFI_STATUS Status = FindRelatedHandles(nullptr, Volume, RELATION_MASK_PARENTS, &ParentCount, &Parents);
  HandleList Expected;
  ParentsOf(Db, Volume, &Expected);
  CheckStatus(Status, EFI_SUCCESS, u"FindRelatedHandles finds the parents");
  CheckEqual(ParentCount, Expected.Count, u"as many parents as the open records show");
  bool SameOrder = ParentCount == Expected.Count;
  for (UINTN I = 0; SameOrder && I < ParentCount; ++I) SameOrder = Parents[I] == Expected.Items[I];
  Check(SameOrder, u"the same parents in the same order");

  if (ParentCount != 0) {
    EFI_HANDLE First = Parents[0];
    CHAR16 *Name = nullptr;
    const UINT64 Start = ReadTimestampCounter();
    Status = LookUpControllerName(First, &Name);
    const UINT64 Ticks = ReadTimestampCounter() - Start;
    CheckStatus(Status, EFI_SUCCESS, u"LookUpControllerName succeeds");
    CHAR16 *Want = ExpectedName(Db, First);
    Check(Name != nullptr, u"the first parent has a name");
    if (!Check(SameText(Name, Want), u"the name the drivers' own protocols give")) {
      LogLine(u"    expected \"", Want ? Want : u"(none)", u"\"");
    }
    CHAR16 *Where = PathText(Volume);
    LogLine(u"NAME volume ", Dec{Index}, u" ", Where ? Where : u"(no device path)", u" parents ", Dec{ParentCount}, u": \"",
            Name ? Name : u"(none)", u"\" lookup ", Dec{Ticks}, u" ticks (", Dec{TicksPerMicrosecond ? Ticks / TicksPerMicrosecond : 0},
            u" us)");
    FreePoolIfSet(Where);
    FreePoolIfSet(Name);
    FreePoolIfSet(Want);
  }
  FreePoolIfSet(Parents);
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  Check(gBootServices == SystemTable->BootServices, u"the driver code reaches the firmware's boot services");
  ConnectAllControllers();
  const UINT64 TicksPerMicrosecond = MeasureTimestampFrequency(100) / 1000000;

  EFI_HANDLE *Volumes = nullptr;
  UINTN VolumeCount = 0;
  EFI_STATUS Status =
      gBootServices->LocateHandleBuffer(ByProtocol, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), nullptr, &VolumeCount, &Volumes);
  if (!CheckStatus(Status, EFI_SUCCESS, u"volumes found")) return Status;
  UINT64 Expected = 0;
  if (HostParameterNumber("expected-volumes", &Expected)) CheckEqual(VolumeCount, Expected, u"every disk's volume is there");
  for (UINTN I = 0; I < VolumeCount; ++I) CheckVolume(I, Volumes[I], TicksPerMicrosecond);
  FreePoolIfSet(Volumes);
  return EFI_SUCCESS;
}
