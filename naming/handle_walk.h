// The walk of the handle database that every relation answer rests on: a
// snapshot of all handles, then each handle's protocols and each protocol's
// open records, in database order. The relation table keeps what the rules
// read of it. Internal to the naming subsystem.
#pragma once

#include "../driver/support.h"

constexpr bool OpenedByDriver(UINT32 Attributes) { return (Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0; }
constexpr bool OpenedByChild(UINT32 Attributes) { return (Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0; }

// Every handle of the database (LocateHandleBuffer, AllHandles), in the
// firmware's order.
//
// EFI_SUCCESS: *Count >= 1 handles in *Handles, pool the caller frees.
// The status of LocateHandleBuffer; EFI_NOT_FOUND when it answers with no
//   array (what the service itself answers for an empty database);
//   EFI_OUT_OF_RESOURCES for a count that no array of handles in memory
//   could hold, since sizes made from it would wrap. *Count 0, *Handles
//   NULL, nothing to free.
inline EFI_STATUS TakeHandleSnapshot(UINTN *Count, EFI_HANDLE **Handles) {
  *Count = 0;
  *Handles = nullptr;
  HandleBuffer Snapshot;
  EFI_STATUS Status = LocateAllHandles(&Snapshot);
  if (EFI_ERROR(Status)) return Status;
  const UINTN Found = Snapshot.Count();
  if (Found == 0) return EFI_NOT_FOUND;
  if (Found > ~UINTN{0} / sizeof(EFI_HANDLE)) return EFI_OUT_OF_RESOURCES;
  *Count = Found;
  *Handles = Snapshot.Release();
  return EFI_SUCCESS;
}

// For each handle of the snapshot in order, ProtocolsPerHandle, and for
// each of its protocols in the order given, Visit.Protocol(Index, Guid),
// then OpenProtocolInformation and Visit.Record(Index, Entry) for each
// entry in array order. A query that fails skips that handle or that
// protocol, and the walk goes on. Every array the firmware hands out is
// released as soon as it has been read.
//
// EFI_SUCCESS, or the first error a Record visit returns: the walk stops
// there.
template <typename Visitor>
EFI_STATUS WalkOpenRecords(UINTN HandleCount, const EFI_HANDLE *Handles, Visitor &Visit) {
  for (UINTN Index = 0; Index < HandleCount; ++Index) {
    PoolPointer<EFI_GUID *> Protocols;
    UINTN ProtocolCount = 0;
    if (EFI_ERROR(gBootServices->ProtocolsPerHandle(Handles[Index], Protocols.Receive(), &ProtocolCount))) continue;
    ProtocolCount = CountOfArray(Protocols.Get(), ProtocolCount);

    for (UINTN J = 0; J < ProtocolCount; ++J) {
      EFI_GUID *Protocol = Protocols.Get()[J];
      Visit.Protocol(Index, *Protocol);

      PoolPointer<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Entries;
      UINTN EntryCount = 0;
      if (EFI_ERROR(gBootServices->OpenProtocolInformation(Handles[Index], Protocol, Entries.Receive(), &EntryCount))) continue;
      EntryCount = CountOfArray(Entries.Get(), EntryCount);
      for (UINTN K = 0; K < EntryCount; ++K) {
        const EFI_STATUS Status = Visit.Record(Index, Entries.Get()[K]);
        if (EFI_ERROR(Status)) return Status;
      }
    }
  }
  return EFI_SUCCESS;
}
