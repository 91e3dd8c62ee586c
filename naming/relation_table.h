// The relation rules of the handle database, applied to one walk of it: a
// snapshot of every handle, each handle's protocol bits, and the open
// records the rules read. A lone question (FindRelatedHandles) makes a
// table of its own for one answer; a call that asks many questions
// (GetVolumeList describes every volume of the machine) keeps one table
// for all of them instead of walking the database several times per
// volume. Nothing of it outlives the call that owns it.
#pragma once

#include "../driver/support.h"
#include "relation_bits.h"

// Bits that one question's rules give the handle at a snapshot position.
struct RELATION_POSITION_BITS {
  UINTN Position;
  UINT32 Bits;
};

// One open record the relation rules read: found on the protocol of the
// handle at snapshot position LiesOn, opened by Agent for Controller.
// Attributes keeps only EFI_OPEN_PROTOCOL_BY_DRIVER and
// EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, and at least one of them.
struct RELATION_RECORD {
  UINTN LiesOn;
  EFI_HANDLE Agent;
  EFI_HANDLE Controller;
  UINT32 Attributes;
};

// One question of a pair asked from one snapshot: Mask in, the rest out as
// FindRelatedHandles gives them (Status, and Count and Buffer on success).
struct RelatedHandleQuery {
  UINT32 Mask;
  EFI_STATUS Status;
  UINTN Count;
  EFI_HANDLE *Buffer;
};

// Owned by the call that asks (a local), passed by address to whatever
// asks on its behalf, and released when the call returns. The snapshot is
// made at the first question, not when the table is: whatever the call does
// before its first question (reading removable media, which can make a file
// system appear) is in it.
class RelationTable {
 public:
  // How long a snapshot serves: every question until the table goes, or
  // one question (or pair) only, so that each question is answered by a
  // fresh walk of the database as it is at that moment.
  enum class Keeping { WholeCall, OneQuestion };

  explicit RelationTable(Keeping Keep = Keeping::WholeCall) : Keep_(Keep) {}
  RelationTable(const RelationTable &) = delete;
  RelationTable &operator=(const RelationTable &) = delete;

  // The handles whose relation bits towards Driver and Controller (either
  // may be NULL) hold every bit of Mask, in database order.
  //
  // Makes the snapshot first when the table holds none. A failed snapshot
  // answers with the status of LocateHandleBuffer, EFI_NOT_FOUND for no
  // handles, or EFI_OUT_OF_RESOURCES when the pool runs out, and leaves the
  // table empty, so the next question tries again.
  //
  // EFI_SUCCESS: *MatchCount >= 1 handles in *MatchBuffer, a pool array the
  //   caller owns and frees with FreePool.
  // EFI_NOT_FOUND (no match), EFI_OUT_OF_RESOURCES, or the failed
  //   snapshot's status: *MatchCount 0 and *MatchBuffer NULL; callers may
  //   look at the count alone.
  // EFI_INVALID_PARAMETER: an output pointer is NULL; nothing is done.
  EFI_STATUS Find(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask, UINTN *MatchCount, EFI_HANDLE **MatchBuffer);

  // Find for two masks from one snapshot: the same answers as two Finds of
  // one table. Each query's Buffer is the caller's to free.
  //
  // EFI_SUCCESS: the snapshot was there or was made; each query carries its
  //   own status.
  // A failed snapshot's status: both queries carry it, nothing to free.
  // EFI_INVALID_PARAMETER: a query pointer is NULL; nothing is done.
  EFI_STATUS FindPair(EFI_HANDLE Driver, EFI_HANDLE Controller, RelatedHandleQuery *First, RelatedHandleQuery *Second);

  // Hands the snapshot and every handle's relation bits towards Driver and
  // Controller to the caller, and empties the table.
  //
  // EFI_SUCCESS: *HandleCount elements in *HandleBuffer (database order) and
  //   in *RelationBits; the caller owns both arrays and frees each with
  //   FreePool.
  // A failed snapshot's status: the outputs are 0, NULL, NULL and nothing
  //   is left to free.
  // EFI_INVALID_PARAMETER: an output pointer is NULL; nothing is written.
  EFI_STATUS HandOver(EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN *HandleCount, EFI_HANDLE **HandleBuffer, UINT32 **RelationBits);

  // TRUE while a walk's snapshot fills the table.
  bool HasSnapshot() const { return Handles_.Get() != nullptr; }

 private:
  EFI_STATUS MakeSnapshotIfNone();
  EFI_STATUS Snapshot();
  bool BuildIndex(UINTN HandleCount, const EFI_HANDLE *Handles, UINTN RecordCount, const RELATION_RECORD *Records);
  void Empty();
  void EndOfQuestion();

  EFI_STATUS Answer(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask, UINTN *MatchCount, EFI_HANDLE **MatchBuffer) const;
  template <typename Sink>
  void ApplyRules(EFI_HANDLE Driver, EFI_HANDLE Controller, Sink *Out) const;
  template <typename Sink>
  void AddToHandle(EFI_HANDLE Target, UINT32 Bits, Sink *Out) const;
  template <typename Visitor>
  void ForEachMatch(const RELATION_POSITION_BITS *Given, UINTN GivenCount, UINT32 Mask, Visitor Visit) const;

  // Elements (snapshot positions or record numbers) chained by a handle:
  // Heads[bucket of the handle] is the last element added, Next[Element]
  // the one added before it in that bucket; ~0 ends a chain. A chain can
  // hold elements of other handles that share its bucket: readers compare.
  struct HandleChains {
    UINTN Bits;  // the bucket count is 2^Bits
    UINTN *Heads;
    UINTN *Next;
    void Add(UINTN Element, EFI_HANDLE Handle);
    UINTN First(EFI_HANDLE Handle) const;
  };

  Keeping Keep_;
  UINTN HandleCount_ = 0;
  PoolPointer<EFI_HANDLE> Handles_;  // the snapshot, database order
  PoolPointer<UINT32> ProtocolBits_;  // per snapshot position
  UINTN RecordCount_ = 0;
  PoolPointer<RELATION_RECORD> Records_;  // in walk order, so by LiesOn
  // One allocation holding the chains of the snapshot by handle and of the
  // records by agent and by controller, and FirstRecord_: position P's
  // records are FirstRecord_[P] up to FirstRecord_[P + 1].
  PoolPointer<UINTN> Index_;
  HandleChains ByHandle_{};
  HandleChains ByAgent_{};
  HandleChains ByController_{};
  const UINTN *FirstRecord_ = nullptr;
};
