// The testbed's handle database: handles in creation order, each with its
// protocol interfaces in installation order and, per interface, the
// open-protocol records of the driver model.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/uefi.h"

namespace testbed {

struct OpenRecord {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};

struct ProtocolRecord {
  EFI_GUID Guid;
  VOID *Interface;
  std::vector<OpenRecord> Opens;
};

struct HandleRecord {
  uint64_t Serial;  // creation order
  std::string Label;  // for messages only
  std::vector<ProtocolRecord> Protocols;
};

class HandleDatabase {
 public:
  // A new empty handle. Real firmware makes handles only by installing a
  // protocol; tests use this to set up topologies.
  EFI_HANDLE CreateHandle(std::string Label = {});

  // InstallProtocolInterface semantics: a NULL *Handle makes a new handle;
  // a GUID already on the handle is refused with EFI_INVALID_PARAMETER.
  EFI_STATUS Install(EFI_HANDLE *Handle, const EFI_GUID &Guid, VOID *Interface);
  // EFI_NOT_FOUND when the interface is not installed under that GUID. A
  // handle left without protocols is removed, as firmware does.
  EFI_STATUS Uninstall(EFI_HANDLE Handle, const EFI_GUID &Guid, VOID *Interface);
  // What the drivers of a device leave once each has stopped and its bus
  // driver has destroyed it: the handle gone with every protocol on it,
  // and no open record on another handle naming it as agent or controller.
  void Remove(EFI_HANDLE Handle);

  HandleRecord *Find(EFI_HANDLE Handle);
  ProtocolRecord *FindProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid);
  VOID *Interface(EFI_HANDLE Handle, const EFI_GUID &Guid);

  // Handles carrying Guid, or every handle when Guid is NULL, in database
  // order.
  std::vector<EFI_HANDLE> Handles(const EFI_GUID *Guid = nullptr) const;
  std::string Describe(EFI_HANDLE Handle) const;

  // RegisterProtocolNotify: Event is to be signalled whenever an interface
  // of Guid is installed from now on. The answer is the registration key
  // that LocateProtocol takes.
  VOID *RegisterNotify(const EFI_GUID &Guid, EFI_EVENT Event);
  // An interface was installed: the events registered for its GUID, each
  // of which now has the interface waiting for LocateProtocol.
  std::vector<EFI_EVENT> NoteInstalled(const EFI_GUID &Guid, VOID *Interface);
  // LocateProtocol with a registration key: the oldest interface installed
  // since the last such call that is still installed; NULL when there is
  // none. *Known is FALSE for a key no registration gave.
  VOID *NextArrival(VOID *Registration, bool *Known);

 private:
  struct ProtocolNotify {
    EFI_GUID Guid;
    EFI_EVENT Event;
    std::deque<VOID *> Arrived;
  };
  std::vector<std::unique_ptr<ProtocolNotify>> Notifies_;

  std::vector<std::unique_ptr<HandleRecord>> Records_;
  // Handle lookups come once per service call: keep them off the linear
  // walk, or a large database would time the testbed instead of the code.
  std::unordered_map<EFI_HANDLE, HandleRecord *> Index_;
  uint64_t NextSerial_ = 1;
};

inline EFI_HANDLE ToHandle(HandleRecord *Record) { return static_cast<EFI_HANDLE>(Record); }

}  // namespace testbed
