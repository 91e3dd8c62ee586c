// The driver-model services: OpenProtocol and CloseProtocol with the open
// rules of the UEFI specification (chapter 7.3), and the two library
// services that hand the caller pool arrays describing a handle.
//
// Every successful open is kept as an OpenRecord on the protocol: one record
// per (agent, controller, attributes), its OpenCount counting repeats. The
// testbed has no ConnectController, so an exclusive open that would have to
// disconnect another driver's by-driver open is refused with
// EFI_ACCESS_DENIED, as firmware does when that disconnect fails.
#include <algorithm>
#include <cstring>

#include "testbed.h"

namespace testbed {

namespace {

HandleDatabase &Handles() { return Testbed::Current().Handles(); }

bool IsHandle(EFI_HANDLE Handle) { return Handle != nullptr && Handles().Find(Handle) != nullptr; }

// EFI_INVALID_PARAMETER for an attribute value the specification does not
// list or for handles that value requires and did not get.
EFI_STATUS CheckAttributes(EFI_HANDLE Handle, EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  switch (Attributes) {
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      return EFI_SUCCESS;
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      if (!IsHandle(AgentHandle) || !IsHandle(ControllerHandle) || Handle == ControllerHandle) return EFI_INVALID_PARAMETER;
      return EFI_SUCCESS;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(AgentHandle) || !IsHandle(ControllerHandle)) return EFI_INVALID_PARAMETER;
      return EFI_SUCCESS;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(AgentHandle)) return EFI_INVALID_PARAMETER;
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

// EFI_SUCCESS when the new open may be added, EFI_ALREADY_STARTED when the
// same agent already holds it the same way, EFI_ACCESS_DENIED when another
// open stands in the way.
EFI_STATUS CheckConflicts(const ProtocolRecord &Protocol, EFI_HANDLE AgentHandle, UINT32 Attributes) {
  const bool WantsDriver = (Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
  const bool WantsExclusive = (Attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
  if (!WantsDriver && !WantsExclusive) return EFI_SUCCESS;
  for (const OpenRecord &Open : Protocol.Opens) {
    const bool HeldExclusive = (Open.Attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
    const bool HeldByDriver = (Open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    if (!HeldExclusive && !HeldByDriver) continue;
    const bool SameAgent = Open.AgentHandle == AgentHandle;
    if (WantsDriver && SameAgent && Open.Attributes == Attributes) return EFI_ALREADY_STARTED;
    // Any exclusive holder locks out every by-driver and exclusive open; a
    // by-driver holder locks out other drivers, and exclusive opens could
    // only take it by disconnecting it.
    return EFI_ACCESS_DENIED;
  }
  return EFI_SUCCESS;
}

void AddOpen(ProtocolRecord &Protocol, EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  for (OpenRecord &Open : Protocol.Opens) {
    if (Open.AgentHandle == AgentHandle && Open.ControllerHandle == ControllerHandle && Open.Attributes == Attributes) {
      ++Open.OpenCount;
      return;
    }
  }
  Protocol.Opens.push_back(OpenRecord{AgentHandle, ControllerHandle, Attributes, 1});
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                               UINT32 Attributes) {
  if (auto Fault = Testbed::Current().Enter(Service::OpenProtocol)) return *Fault;
  if (Protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    if (Interface == nullptr) return EFI_INVALID_PARAMETER;
    *Interface = nullptr;
  }
  if (!IsHandle(Handle)) return EFI_INVALID_PARAMETER;
  if (EFI_STATUS Status = CheckAttributes(Handle, AgentHandle, ControllerHandle, Attributes); EFI_ERROR(Status)) return Status;

  ProtocolRecord *Record = Handles().FindProtocol(Handle, *Protocol);
  if (Record == nullptr) return EFI_UNSUPPORTED;

  EFI_STATUS Status = CheckConflicts(*Record, AgentHandle, Attributes);
  if (Status == EFI_ALREADY_STARTED) {
    *Interface = Record->Interface;
    return Status;
  }
  if (EFI_ERROR(Status)) return Status;

  AddOpen(*Record, AgentHandle, ControllerHandle, Attributes);
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *Interface = Record->Interface;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle) {
  if (auto Fault = Testbed::Current().Enter(Service::CloseProtocol)) return *Fault;
  if (Protocol == nullptr || !IsHandle(Handle) || !IsHandle(AgentHandle)) return EFI_INVALID_PARAMETER;
  if (ControllerHandle != nullptr && !IsHandle(ControllerHandle)) return EFI_INVALID_PARAMETER;
  ProtocolRecord *Record = Handles().FindProtocol(Handle, *Protocol);
  if (Record == nullptr) return EFI_NOT_FOUND;
  auto Closed = std::remove_if(Record->Opens.begin(), Record->Opens.end(), [&](const OpenRecord &Open) {
    return Open.AgentHandle == AgentHandle && Open.ControllerHandle == ControllerHandle;
  });
  if (Closed == Record->Opens.end()) return EFI_NOT_FOUND;
  Record->Opens.erase(Closed, Record->Opens.end());
  return EFI_SUCCESS;
}

// The arrays below belong to the caller, who frees them with FreePool, so
// they come from the accounted pool (and fail when the pool is made to).
EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE Handle, EFI_GUID *Protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
                                          UINTN *EntryCount) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::OpenProtocolInformation)) return *Fault;
  if (Protocol == nullptr || EntryBuffer == nullptr || EntryCount == nullptr) return EFI_INVALID_PARAMETER;
  *EntryBuffer = nullptr;
  *EntryCount = 0;
  ProtocolRecord *Record = Handle == nullptr ? nullptr : Handles().FindProtocol(Handle, *Protocol);
  if (Record == nullptr) return EFI_NOT_FOUND;

  // An interface nobody opened still gets an (empty) array of its own.
  VOID *Array = nullptr;
  const UINTN Count = Record->Opens.size();
  if (EFI_ERROR(Firmware.Pool().Allocate(EfiBootServicesData, Count * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY), &Array,
                                         "OpenProtocolInformation", __builtin_return_address(0)))) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto *Entries = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *>(Array);
  for (UINTN I = 0; I < Count; ++I) {
    const OpenRecord &Open = Record->Opens[I];
    Entries[I] = EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{Open.AgentHandle, Open.ControllerHandle, Open.Attributes, Open.OpenCount};
  }
  *EntryBuffer = Entries;
  *EntryCount = Count;
  return EFI_SUCCESS;
}

// The GUID pointers point into the handle database, as firmware's point
// into its own: valid until that protocol is uninstalled.
EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *ProtocolBufferCount) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::ProtocolsPerHandle)) return *Fault;
  if (ProtocolBuffer == nullptr || ProtocolBufferCount == nullptr) return EFI_INVALID_PARAMETER;
  *ProtocolBuffer = nullptr;
  *ProtocolBufferCount = 0;
  HandleRecord *Record = Handle == nullptr ? nullptr : Handles().Find(Handle);
  if (Record == nullptr) return EFI_INVALID_PARAMETER;

  VOID *Array = nullptr;
  const UINTN Count = Record->Protocols.size();
  if (EFI_ERROR(Firmware.Pool().Allocate(EfiBootServicesData, Count * sizeof(EFI_GUID *), &Array, "ProtocolsPerHandle",
                                         __builtin_return_address(0)))) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto *Guids = static_cast<EFI_GUID **>(Array);
  for (UINTN I = 0; I < Count; ++I) Guids[I] = &Record->Protocols[I].Guid;
  *ProtocolBuffer = Guids;
  *ProtocolBufferCount = Count;
  return EFI_SUCCESS;
}

}  // namespace

void InstallOpenProtocolServices(EFI_BOOT_SERVICES &Boot) {
  Boot.OpenProtocol = OpenProtocol;
  Boot.CloseProtocol = CloseProtocol;
  Boot.OpenProtocolInformation = OpenProtocolInformation;
  Boot.ProtocolsPerHandle = ProtocolsPerHandle;
}

}  // namespace testbed
