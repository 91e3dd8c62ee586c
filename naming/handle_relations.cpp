#include "handle_relations.h"

#include "../driver/support.h"

namespace {

constexpr bool OpenedByDriver(UINT32 Attributes) { return (Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0; }
constexpr bool OpenedByChild(UINT32 Attributes) { return (Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0; }

// A firmware answer of a count and an array: a NULL array holds nothing,
// whatever count came with it.
template <typename T>
UINTN CountOfArray(const T *Array, UINTN Count) {
  return Array == nullptr ? 0 : Count;
}

// Every scan covers the whole snapshot: firmware hands each handle out once,
// but stopping at the first hit would make the result depend on that.
void AddToHandle(EFI_HANDLE Target, UINT32 Bits, UINTN HandleCount, const EFI_HANDLE *Handles, UINT32 *RelationBits) {
  for (UINTN I = 0; I < HandleCount; ++I) {
    if (Handles[I] == Target) RelationBits[I] |= Bits;
  }
}

struct Walk {
  EFI_HANDLE Driver;
  EFI_HANDLE Controller;
  UINTN HandleCount;
  const EFI_HANDLE *Handles;
  UINT32 *RelationBits;
};

// Applies one open record found on handle Index.
void ApplyEntry(const Walk &W, UINTN Index, const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
  const EFI_HANDLE Handle = W.Handles[Index];
  const bool ByDriver = OpenedByDriver(Entry.Attributes);
  const bool ByChild = OpenedByChild(Entry.Attributes);

  if (W.Driver != nullptr) {
    if (Entry.AgentHandle != W.Driver) return;
    if (ByDriver || ByChild) W.RelationBits[Index] |= RELATION_MANAGED | RELATION_DEVICE;
    if (W.Controller != nullptr && Handle == W.Controller && ByChild) {
      AddToHandle(Entry.ControllerHandle, RELATION_CHILD | RELATION_DEVICE, W.HandleCount, W.Handles, W.RelationBits);
    }
    return;
  }

  // Without a controller there is nothing to relate to. Checked here as
  // well because a firmware record with a NULL controller handle and by
  // child controller would otherwise make every such handle a "parent".
  if (W.Controller == nullptr) return;

  if (Handle == W.Controller) {
    if (ByDriver) AddToHandle(Entry.AgentHandle, RELATION_MANAGER, W.HandleCount, W.Handles, W.RelationBits);
    if (ByChild) {
      for (UINTN K = 0; K < W.HandleCount; ++K) {
        if (W.Handles[K] == Entry.AgentHandle) W.RelationBits[K] |= RELATION_MANAGER | RELATION_BUS_AGENT;
        if (W.Handles[K] == Entry.ControllerHandle) W.RelationBits[K] |= RELATION_CHILD | RELATION_DEVICE;
      }
    }
  }
  if (Entry.ControllerHandle == W.Controller && ByChild) {
    W.RelationBits[Index] |= RELATION_PARENT;
    AddToHandle(Entry.AgentHandle, RELATION_BUS_AGENT, W.HandleCount, W.Handles, W.RelationBits);
  }
}

void ClassifyHandle(const Walk &W, UINTN Index) {
  const EFI_HANDLE Handle = W.Handles[Index];
  PoolPointer<EFI_GUID *> Protocols;
  UINTN ProtocolCount = 0;
  if (EFI_ERROR(gBootServices->ProtocolsPerHandle(Handle, Protocols.Receive(), &ProtocolCount))) return;
  ProtocolCount = CountOfArray(Protocols.Get(), ProtocolCount);

  for (UINTN J = 0; J < ProtocolCount; ++J) {
    EFI_GUID *Protocol = Protocols.Get()[J];
    W.RelationBits[Index] |= RelationBitOfProtocol(*Protocol);

    PoolPointer<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Entries;
    UINTN EntryCount = 0;
    if (EFI_ERROR(gBootServices->OpenProtocolInformation(Handle, Protocol, Entries.Receive(), &EntryCount))) continue;
    EntryCount = CountOfArray(Entries.Get(), EntryCount);
    for (UINTN K = 0; K < EntryCount; ++K) ApplyEntry(W, Index, Entries.Get()[K]);
  }
}

}  // namespace

EFI_STATUS BuildHandleRelations(EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN *HandleCount, EFI_HANDLE **HandleBuffer,
                                UINT32 **RelationBits) {
  if (HandleCount == nullptr || HandleBuffer == nullptr || RelationBits == nullptr) return EFI_INVALID_PARAMETER;
  *HandleCount = 0;
  *HandleBuffer = nullptr;
  *RelationBits = nullptr;

  UINTN Count = 0;
  PoolPointer<EFI_HANDLE> Handles;
  EFI_STATUS Status = gBootServices->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, Handles.Receive());
  if (EFI_ERROR(Status)) return Status;
  // No array, no handles: what the service itself answers for an empty
  // database.
  Count = CountOfArray(Handles.Get(), Count);
  if (Count == 0) return EFI_NOT_FOUND;
  // A count that no handle array in memory could hold would make the sizes
  // below wrap; the match array of FindRelatedHandles never holds more.
  if (Count > ~UINTN{0} / sizeof(EFI_HANDLE)) return EFI_OUT_OF_RESOURCES;

  PoolPointer<UINT32> Bits(static_cast<UINT32 *>(PoolAllocate(Count * sizeof(UINT32))));
  if (!Bits) return EFI_OUT_OF_RESOURCES;
  for (UINTN I = 0; I < Count; ++I) Bits.Get()[I] = 0;

  const Walk W{Driver, Controller, Count, Handles.Get(), Bits.Get()};
  for (UINTN I = 0; I < Count; ++I) ClassifyHandle(W, I);

  *HandleCount = Count;
  *HandleBuffer = Handles.Release();
  *RelationBits = Bits.Release();
  return EFI_SUCCESS;
}

namespace {

// The handles of a snapshot whose bits hold every bit of Mask, as
// FindRelatedHandles hands them out.
EFI_STATUS SelectRelatedHandles(UINTN HandleCount, const EFI_HANDLE *Handles, const UINT32 *Bits, UINT32 Mask, UINTN *MatchCount,
                                EFI_HANDLE **MatchBuffer) {
  UINTN Count = 0;
  for (UINTN I = 0; I < HandleCount; ++I) {
    if ((Bits[I] & Mask) == Mask) ++Count;
  }
  if (Count == 0) return EFI_NOT_FOUND;

  auto *Matches = static_cast<EFI_HANDLE *>(PoolAllocate(Count * sizeof(EFI_HANDLE)));
  if (Matches == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Written = 0;
  for (UINTN I = 0; I < HandleCount; ++I) {
    if ((Bits[I] & Mask) == Mask) Matches[Written++] = Handles[I];
  }
  *MatchCount = Written;
  *MatchBuffer = Matches;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FindRelatedHandles(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask, UINTN *MatchCount, EFI_HANDLE **MatchBuffer) {
  if (MatchCount == nullptr || MatchBuffer == nullptr) return EFI_INVALID_PARAMETER;
  *MatchCount = 0;
  *MatchBuffer = nullptr;

  UINTN HandleCount = 0;
  PoolPointer<EFI_HANDLE> Handles;
  PoolPointer<UINT32> Bits;
  EFI_STATUS Status = BuildHandleRelations(Driver, Controller, &HandleCount, Handles.Receive(), Bits.Receive());
  if (EFI_ERROR(Status)) return Status;
  return SelectRelatedHandles(HandleCount, Handles.Get(), Bits.Get(), Mask, MatchCount, MatchBuffer);
}

EFI_STATUS FindRelatedHandlePair(EFI_HANDLE Driver, EFI_HANDLE Controller, RelatedHandleQuery *First, RelatedHandleQuery *Second) {
  if (First == nullptr || Second == nullptr) return EFI_INVALID_PARAMETER;
  RelatedHandleQuery *const Queries[] = {First, Second};
  for (RelatedHandleQuery *Query : Queries) {
    Query->Count = 0;
    Query->Buffer = nullptr;
    Query->Status = EFI_NOT_FOUND;
  }

  UINTN HandleCount = 0;
  PoolPointer<EFI_HANDLE> Handles;
  PoolPointer<UINT32> Bits;
  EFI_STATUS Status = BuildHandleRelations(Driver, Controller, &HandleCount, Handles.Receive(), Bits.Receive());
  if (EFI_ERROR(Status)) {
    First->Status = Second->Status = Status;
    return Status;
  }
  for (RelatedHandleQuery *Query : Queries) {
    Query->Status = SelectRelatedHandles(HandleCount, Handles.Get(), Bits.Get(), Query->Mask, &Query->Count, &Query->Buffer);
  }
  return EFI_SUCCESS;
}
