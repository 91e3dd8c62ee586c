// Protocol handler services over the HandleDatabase.
#include <cstring>
#include <vector>

#include "testbed.h"

namespace testbed {

namespace {

HandleDatabase &Handles() { return Testbed::Current().Handles(); }

// Signals the events registered for Guid, as firmware does after an
// installation; an event closed since is no longer registered.
void NotifyInstalled(const EFI_GUID &Guid, VOID *Interface) {
  for (EFI_EVENT Event : Handles().NoteInstalled(Guid, Interface)) {
    if (Testbed::Current().Events().IsOpen(Event)) Testbed::Current().Events().Signal(Event);
  }
}

EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType, VOID *Interface) {
  if (auto Fault = Testbed::Current().Enter(Service::InstallProtocolInterface)) return *Fault;
  if (Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status = Handles().Install(Handle, *Protocol, Interface);
  if (!EFI_ERROR(Status)) NotifyInstalled(*Protocol, Interface);
  return Status;
}

EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface) {
  if (auto Fault = Testbed::Current().Enter(Service::UninstallProtocolInterface)) return *Fault;
  if (Protocol == nullptr) return EFI_INVALID_PARAMETER;
  return Handles().Uninstall(Handle, *Protocol, Interface);
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface) {
  if (auto Fault = Testbed::Current().Enter(Service::HandleProtocol)) return *Fault;
  if (Protocol == nullptr || Interface == nullptr) return EFI_INVALID_PARAMETER;
  *Interface = nullptr;
  if (Handles().Find(Handle) == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolRecord *Record = Handles().FindProtocol(Handle, *Protocol);
  if (Record == nullptr) return EFI_UNSUPPORTED;
  *Interface = Record->Interface;
  return EFI_SUCCESS;
}

std::vector<EFI_HANDLE> Search(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, EFI_STATUS *Status) {
  *Status = EFI_SUCCESS;
  if (SearchType == AllHandles) return Handles().Handles();
  if (SearchType == ByProtocol && Protocol != nullptr) return Handles().Handles(Protocol);
  *Status = SearchType == ByRegisterNotify ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
  return {};
}

EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey, UINTN *BufferSize,
                               EFI_HANDLE *Buffer) {
  (void)SearchKey;
  if (auto Fault = Testbed::Current().Enter(Service::LocateHandle)) return *Fault;
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status;
  std::vector<EFI_HANDLE> Found = Search(SearchType, Protocol, &Status);
  if (EFI_ERROR(Status)) return Status;
  if (Found.empty()) return EFI_NOT_FOUND;
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(Buffer, Found.data(), Needed);
  *BufferSize = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey, UINTN *NoHandles,
                                     EFI_HANDLE **Buffer) {
  (void)SearchKey;
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::LocateHandleBuffer)) return *Fault;
  if (NoHandles == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  *NoHandles = 0;
  *Buffer = nullptr;
  EFI_STATUS Status;
  std::vector<EFI_HANDLE> Found = Search(SearchType, Protocol, &Status);
  if (EFI_ERROR(Status)) return Status;
  if (Found.empty()) return EFI_NOT_FOUND;
  // The caller owns the array and releases it with FreePool, so it comes
  // from the accounted pool.
  VOID *Array = nullptr;
  Status = Firmware.Pool().Allocate(EfiBootServicesData, Found.size() * sizeof(EFI_HANDLE), &Array, "LocateHandleBuffer",
                                   __builtin_return_address(0));
  if (EFI_ERROR(Status)) return EFI_OUT_OF_RESOURCES;
  std::memcpy(Array, Found.data(), Found.size() * sizeof(EFI_HANDLE));
  *Buffer = static_cast<EFI_HANDLE *>(Array);
  *NoHandles = Found.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RegisterProtocolNotify(EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  if (auto Fault = Testbed::Current().Enter(Service::RegisterProtocolNotify)) return *Fault;
  if (Protocol == nullptr || Registration == nullptr || !Testbed::Current().Events().IsOpen(Event)) return EFI_INVALID_PARAMETER;
  *Registration = Handles().RegisterNotify(*Protocol, Event);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (auto Fault = Testbed::Current().Enter(Service::LocateProtocol)) return *Fault;
  if (Protocol == nullptr || Interface == nullptr) return EFI_INVALID_PARAMETER;
  *Interface = nullptr;
  if (Registration != nullptr) {
    bool Known = false;
    *Interface = Handles().NextArrival(Registration, &Known);
    if (!Known) return EFI_INVALID_PARAMETER;
    return *Interface != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  for (EFI_HANDLE Handle : Handles().Handles(Protocol)) {
    *Interface = Handles().Interface(Handle, *Protocol);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// The GUID/interface pairs of the two variadic services, up to the NULL
// that ends them.
std::vector<std::pair<EFI_GUID *, VOID *>> ReadPairs(__builtin_ms_va_list &Arguments) {
  std::vector<std::pair<EFI_GUID *, VOID *>> Pairs;
  for (;;) {
    EFI_GUID *Guid = __builtin_va_arg(Arguments, EFI_GUID *);
    if (Guid == nullptr) return Pairs;
    VOID *Interface = __builtin_va_arg(Arguments, VOID *);
    Pairs.emplace_back(Guid, Interface);
  }
}

// Installs all pairs or none: a refused pair takes back the ones before it.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...) {
  if (auto Fault = Testbed::Current().Enter(Service::InstallMultipleProtocolInterfaces)) return *Fault;
  if (Handle == nullptr) return EFI_INVALID_PARAMETER;

  __builtin_ms_va_list Arguments;
  __builtin_ms_va_start(Arguments, Handle);
  std::vector<std::pair<EFI_GUID *, VOID *>> Pairs = ReadPairs(Arguments);
  __builtin_ms_va_end(Arguments);

  // A GUID given twice is refused by the second Install, like one already
  // on the handle.
  EFI_HANDLE Target = *Handle;
  for (size_t I = 0; I < Pairs.size(); ++I) {
    EFI_STATUS Status = Handles().Install(&Target, *Pairs[I].first, Pairs[I].second);
    if (EFI_ERROR(Status)) {
      for (size_t J = I; J > 0; --J) Handles().Uninstall(Target, *Pairs[J - 1].first, Pairs[J - 1].second);
      return Status;
    }
  }
  *Handle = Target;
  for (const auto &Pair : Pairs) NotifyInstalled(*Pair.first, Pair.second);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  if (auto Fault = Testbed::Current().Enter(Service::UninstallMultipleProtocolInterfaces)) return *Fault;
  __builtin_ms_va_list Arguments;
  __builtin_ms_va_start(Arguments, Handle);
  std::vector<std::pair<EFI_GUID *, VOID *>> Pairs = ReadPairs(Arguments);
  __builtin_ms_va_end(Arguments);

  for (auto &[Guid, Interface] : Pairs) {
    ProtocolRecord *Record = Handles().FindProtocol(Handle, *Guid);
    if (Record == nullptr || Record->Interface != Interface) return EFI_INVALID_PARAMETER;
  }
  for (auto &[Guid, Interface] : Pairs) Handles().Uninstall(Handle, *Guid, Interface);
  return EFI_SUCCESS;
}

}  // namespace

void InstallHandleServices(EFI_BOOT_SERVICES &Boot) {
  Boot.InstallProtocolInterface = InstallProtocolInterface;
  Boot.UninstallProtocolInterface = UninstallProtocolInterface;
  Boot.HandleProtocol = HandleProtocol;
  Boot.LocateHandle = LocateHandle;
  Boot.LocateHandleBuffer = LocateHandleBuffer;
  Boot.LocateProtocol = LocateProtocol;
  Boot.RegisterProtocolNotify = RegisterProtocolNotify;
  Boot.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  Boot.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
}

}  // namespace testbed
