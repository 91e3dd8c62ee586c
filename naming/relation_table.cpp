#include "relation_table.h"

#include "handle_walk.h"

namespace {

// Relation bits that only an open record gives. A mask holding one of them
// can only match handles that some rule gave bits to; any other mask is
// matched against every handle's protocol bits too. RELATION_DEVICE is a
// protocol bit that records also give (with every MANAGED and CHILD), so it
// counts with the protocol bits here.
constexpr UINT32 RecordOnlyBits = RELATION_MANAGER | RELATION_BUS_AGENT | RELATION_PARENT | RELATION_MANAGED | RELATION_CHILD;
constexpr UINT32 ProtocolBits =
    RELATION_IMAGE | RELATION_BINDING | RELATION_CONFIGURATION | RELATION_DIAGNOSTICS | RELATION_COMPONENT_NAME | RELATION_DEVICE;
static_assert((RecordOnlyBits | ProtocolBits) == RELATION_ALL && (RecordOnlyBits & ProtocolBits) == 0,
              "a new relation bit must be placed on one side or the other");

constexpr UINT32 RecordAttributes = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;

UINTN KeyOf(EFI_HANDLE Handle) { return reinterpret_cast<UINTN>(Handle); }

bool Before(const RELATION_POSITION_BITS &A, const RELATION_POSITION_BITS &B) {
  return A.Position < B.Position || (A.Position == B.Position && A.Bits < B.Bits);
}

void SiftDown(RELATION_POSITION_BITS *Given, UINTN Root, UINTN Count) {
  for (;;) {
    UINTN Child = 2 * Root + 1;
    if (Child >= Count) return;
    if (Child + 1 < Count && Before(Given[Child], Given[Child + 1])) ++Child;
    if (!Before(Given[Root], Given[Child])) return;
    const RELATION_POSITION_BITS Held = Given[Root];
    Given[Root] = Given[Child];
    Given[Child] = Held;
    Root = Child;
  }
}

// Heap sort by position: n log n at worst, in place and without recursion,
// so neither the pool nor the firmware's small stack is asked for more.
void SortByPosition(RELATION_POSITION_BITS *Given, UINTN Count) {
  if (Count < 2) return;
  for (UINTN Root = Count / 2; Root-- > 0;) SiftDown(Given, Root, Count);
  for (UINTN End = Count - 1; End > 0; --End) {
    const RELATION_POSITION_BITS Largest = Given[0];
    Given[0] = Given[End];
    Given[End] = Largest;
    SiftDown(Given, 0, End);
  }
}

// A chain ends here.
constexpr UINTN NoElement = ~UINTN{0};

// Fibonacci hashing: the top Bits bits of the handle value times 2^64 over
// the golden ratio. Handles are pool addresses, alike in their low bits;
// the multiplication spreads every bit of them into the top ones.
UINTN Bucket(EFI_HANDLE Handle, UINTN Bits) {
  return static_cast<UINTN>((static_cast<UINT64>(KeyOf(Handle)) * 0x9E3779B97F4A7C15ULL) >> (64 - Bits));
}

// The fewest bits, at least one, that number Count buckets or more.
UINTN BucketBits(UINTN Count) {
  UINTN Bits = 1;
  while ((UINTN{1} << Bits) < Count) ++Bits;
  return Bits;
}

// What the walk hands over, as the table keeps it: the protocol bits of
// each handle, and the records a rule can read, in an array that doubles
// as it fills.
class RecordCollector {
 public:
  RecordCollector(UINT32 *Bits, UINTN FirstCapacity) : Bits_(Bits), FirstCapacity_(FirstCapacity < 16 ? 16 : FirstCapacity) {}

  void Protocol(UINTN Index, const EFI_GUID &Guid) { Bits_[Index] |= RelationBitOfProtocol(Guid); }

  EFI_STATUS Record(UINTN Index, const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
    const UINT32 Kept = Entry.Attributes & RecordAttributes;
    if (Kept == 0) return EFI_SUCCESS;
    if (Count_ == Capacity_ && !Grow()) return EFI_OUT_OF_RESOURCES;
    Records_.Get()[Count_++] = {Index, Entry.AgentHandle, Entry.ControllerHandle, Kept};
    return EFI_SUCCESS;
  }

  UINTN Count() const { return Count_; }
  PoolPointer<RELATION_RECORD> &Records() { return Records_; }

 private:
  bool Grow() {
    const UINTN Capacity = Capacity_ == 0 ? FirstCapacity_ : 2 * Capacity_;
    if (Capacity > ~UINTN{0} / sizeof(RELATION_RECORD)) return false;
    auto *Larger = static_cast<RELATION_RECORD *>(PoolAllocate(Capacity * sizeof(RELATION_RECORD)));
    if (Larger == nullptr) return false;
    if (Count_ > 0) CopyBytes(Larger, Records_.Get(), Count_ * sizeof(RELATION_RECORD));
    Records_.Reset(Larger);
    Capacity_ = Capacity;
    return true;
  }

  UINT32 *Bits_;
  UINTN FirstCapacity_;
  UINTN Count_ = 0;
  UINTN Capacity_ = 0;
  PoolPointer<RELATION_RECORD> Records_;
};

// Where the rules' bits for one question go. A list of (snapshot position,
// bits) pairs, only counted while Pairs is NULL: a question's rules reach
// few handles, so Find sorts and reads just those.
struct PositionBitsList {
  RELATION_POSITION_BITS *Pairs;
  UINTN Count;
  void Add(UINTN Position, UINT32 Bits) {
    if (Pairs != nullptr) Pairs[Count] = {Position, Bits};
    ++Count;
  }
};

// One set of bits per snapshot position, for HandOver.
struct PositionBitsArray {
  UINT32 *Bits;
  void Add(UINTN Position, UINT32 Given) { Bits[Position] |= Given; }
};

}  // namespace

// One walk (WalkOpenRecords), keeping what the relation rules read and
// nothing else: the snapshot, each handle's protocol bits, and the open
// records that are by driver or by child controller, with their agent and
// controller handles. Every rule reads only these: a record of neither
// kind gives no bit under any rule, and no rule reads its open count. A
// rule that reads anything else of a record has to be given it here first.
EFI_STATUS RelationTable::Snapshot() {
  UINTN Count = 0;
  PoolPointer<EFI_HANDLE> Handles;
  EFI_STATUS Status = TakeHandleSnapshot(&Count, Handles.Receive());
  if (EFI_ERROR(Status)) return Status;
  // The chains hold a few elements per handle: a count no such array could
  // hold is refused before any size is made from it.
  if (Count > ~UINTN{0} / (4 * sizeof(UINTN))) return EFI_OUT_OF_RESOURCES;

  PoolPointer<UINT32> Bits(static_cast<UINT32 *>(PoolAllocateZeroed(Count * sizeof(UINT32))));
  if (!Bits) return EFI_OUT_OF_RESOURCES;
  RecordCollector Collect(Bits.Get(), Count);
  Status = WalkOpenRecords(Count, Handles.Get(), Collect);
  if (EFI_ERROR(Status)) return Status;
  if (!BuildIndex(Count, Handles.Get(), Collect.Count(), Collect.Records().Get())) return EFI_OUT_OF_RESOURCES;

  HandleCount_ = Count;
  Handles_.Reset(Handles.Release());
  ProtocolBits_.Reset(Bits.Release());
  RecordCount_ = Collect.Count();
  Records_.Reset(Collect.Records().Release());
  return EFI_SUCCESS;
}

// A question asks where a handle stands in the snapshot, which records lie
// on it, and which were opened by one agent or for one controller. The
// records lie in snapshot order as the walk found them, so each position's
// records are one run of them; the rest is answered by chaining the
// snapshot positions, and the record numbers by agent and by controller,
// into buckets by handle value. A question so costs the records it
// concerns, not every record against every handle, and the index stays
// linear in the handles and records: one pass to chain them, no sorting.
// Bucket counts are powers of two at least as large as what they chain,
// so a chain holds one element, or a few. FALSE when the pool runs out;
// the table is then left as it was.
bool RelationTable::BuildIndex(UINTN Count, const EFI_HANDLE *Handles, UINTN Records, const RELATION_RECORD *Kept) {
  const UINTN HandleBits = BucketBits(Count), RecordBits = BucketBits(Records);
  const UINTN HandleBuckets = UINTN{1} << HandleBits, RecordBuckets = UINTN{1} << RecordBits;
  const UINTN Elements = (HandleBuckets + Count) + 2 * (RecordBuckets + Records) + (Count + 1);
  PoolPointer<UINTN> Index(static_cast<UINTN *>(PoolAllocate(Elements * sizeof(UINTN))));
  if (!Index) return false;
  UINTN *Unused = Index.Get();
  const auto Carve = [&Unused](UINTN Units) {
    UINTN *Part = Unused;
    Unused += Units;
    return Part;
  };
  HandleChains ByHandle{HandleBits, Carve(HandleBuckets), Carve(Count)};
  HandleChains ByAgent{RecordBits, Carve(RecordBuckets), Carve(Records)};
  HandleChains ByController{RecordBits, Carve(RecordBuckets), Carve(Records)};
  UINTN *FirstRecord = Carve(Count + 1);
  for (UINTN B = 0; B < HandleBuckets; ++B) ByHandle.Heads[B] = NoElement;
  for (UINTN B = 0; B < RecordBuckets; ++B) ByAgent.Heads[B] = ByController.Heads[B] = NoElement;

  for (UINTN P = 0; P < Count; ++P) ByHandle.Add(P, Handles[P]);
  for (UINTN R = 0; R < Records; ++R) {
    ByAgent.Add(R, Kept[R].Agent);
    ByController.Add(R, Kept[R].Controller);
  }
  // The records of position P are FirstRecord[P] up to FirstRecord[P + 1]:
  // the walk found them in snapshot order.
  for (UINTN P = 0, R = 0; P <= Count; ++P) {
    while (R < Records && Kept[R].LiesOn < P) ++R;
    FirstRecord[P] = R;
  }

  ByHandle_ = ByHandle;
  ByAgent_ = ByAgent;
  ByController_ = ByController;
  FirstRecord_ = FirstRecord;
  Index_.Reset(Index.Release());
  return true;
}

EFI_STATUS RelationTable::MakeSnapshotIfNone() { return HasSnapshot() ? EFI_SUCCESS : Snapshot(); }

void RelationTable::Empty() {
  HandleCount_ = 0;
  Handles_.Reset();
  ProtocolBits_.Reset();
  RecordCount_ = 0;
  Records_.Reset();
  Index_.Reset();
  ByHandle_ = ByAgent_ = ByController_ = HandleChains{};
  FirstRecord_ = nullptr;
}

void RelationTable::EndOfQuestion() {
  if (Keep_ == Keeping::OneQuestion) Empty();
}

void RelationTable::HandleChains::Add(UINTN Element, EFI_HANDLE Handle) {
  const UINTN B = Bucket(Handle, Bits);
  Next[Element] = Heads[B];
  Heads[B] = Element;
}

UINTN RelationTable::HandleChains::First(EFI_HANDLE Handle) const { return Heads[Bucket(Handle, Bits)]; }

// Every snapshot position that holds Target, and none when the snapshot
// does not hold it: firmware hands each handle out once, but stopping at
// the first hit would make the result depend on that.
template <typename Sink>
void RelationTable::AddToHandle(EFI_HANDLE Target, UINT32 Bits, Sink *Out) const {
  for (UINTN P = ByHandle_.First(Target); P != NoElement; P = ByHandle_.Next[P]) {
    if (Handles_.Get()[P] == Target) Out->Add(P, Bits);
  }
}

// The rules of the open records (relation_bits.h), record by record,
// reaching the records each rule selects through the chains. With Driver
// given only its own records count; with neither handle given no record
// rule can fire (a record by child controller always names a controller),
// and a firmware record with a NULL controller handle must not make every
// such handle a parent.
template <typename Sink>
void RelationTable::ApplyRules(EFI_HANDLE Driver, EFI_HANDLE Controller, Sink *Out) const {
  const RELATION_RECORD *Records = Records_.Get();
  const EFI_HANDLE *Handles = Handles_.Get();
  if (Driver != nullptr) {
    for (UINTN R = ByAgent_.First(Driver); R != NoElement; R = ByAgent_.Next[R]) {
      const RELATION_RECORD &Record = Records[R];
      if (Record.Agent != Driver) continue;
      Out->Add(Record.LiesOn, RELATION_MANAGED | RELATION_DEVICE);
      if (Controller != nullptr && Handles[Record.LiesOn] == Controller && OpenedByChild(Record.Attributes)) {
        AddToHandle(Record.Controller, RELATION_CHILD | RELATION_DEVICE, Out);
      }
    }
    return;
  }

  if (Controller == nullptr) return;
  for (UINTN P = ByHandle_.First(Controller); P != NoElement; P = ByHandle_.Next[P]) {
    if (Handles[P] != Controller) continue;
    for (UINTN R = FirstRecord_[P]; R < FirstRecord_[P + 1]; ++R) {
      const RELATION_RECORD &Record = Records[R];
      if (OpenedByDriver(Record.Attributes)) AddToHandle(Record.Agent, RELATION_MANAGER, Out);
      if (OpenedByChild(Record.Attributes)) {
        AddToHandle(Record.Agent, RELATION_MANAGER | RELATION_BUS_AGENT, Out);
        AddToHandle(Record.Controller, RELATION_CHILD | RELATION_DEVICE, Out);
      }
    }
  }
  for (UINTN R = ByController_.First(Controller); R != NoElement; R = ByController_.Next[R]) {
    const RELATION_RECORD &Record = Records[R];
    if (Record.Controller != Controller || !OpenedByChild(Record.Attributes)) continue;
    Out->Add(Record.LiesOn, RELATION_PARENT);
    AddToHandle(Record.Agent, RELATION_BUS_AGENT, Out);
  }
}

// Calls Visit(Handle) for each handle, in database order, whose protocol
// bits and the bits Given holds for it (sorted by position) hold every bit
// of Mask.
template <typename Visitor>
void RelationTable::ForEachMatch(const RELATION_POSITION_BITS *Given, UINTN GivenCount, UINT32 Mask, Visitor Visit) const {
  const UINT32 *Protocols = ProtocolBits_.Get();
  if ((Mask & RecordOnlyBits) != 0) {
    for (UINTN G = 0; G < GivenCount;) {
      const UINTN Position = Given[G].Position;
      UINT32 Bits = Protocols[Position];
      while (G < GivenCount && Given[G].Position == Position) Bits |= Given[G++].Bits;
      if ((Bits & Mask) == Mask) Visit(Handles_.Get()[Position]);
    }
    return;
  }
  for (UINTN Position = 0, G = 0; Position < HandleCount_; ++Position) {
    UINT32 Bits = Protocols[Position];
    while (G < GivenCount && Given[G].Position == Position) Bits |= Given[G++].Bits;
    if ((Bits & Mask) == Mask) Visit(Handles_.Get()[Position]);
  }
}

// One question from the snapshot the table holds.
EFI_STATUS RelationTable::Answer(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask, UINTN *MatchCount,
                                 EFI_HANDLE **MatchBuffer) const {
  *MatchCount = 0;
  *MatchBuffer = nullptr;
  // The rules run twice: once to count the bits they give, once to write
  // them into an array of that size.
  PositionBitsList Counted{nullptr, 0};
  ApplyRules(Driver, Controller, &Counted);
  PoolPointer<RELATION_POSITION_BITS> Given;
  if (Counted.Count > 0) {
    if (Counted.Count > ~UINTN{0} / sizeof(RELATION_POSITION_BITS)) return EFI_OUT_OF_RESOURCES;
    Given.Reset(static_cast<RELATION_POSITION_BITS *>(PoolAllocate(Counted.Count * sizeof(RELATION_POSITION_BITS))));
    if (!Given) return EFI_OUT_OF_RESOURCES;
    PositionBitsList Written{Given.Get(), 0};
    ApplyRules(Driver, Controller, &Written);
    SortByPosition(Given.Get(), Written.Count);
  }

  UINTN Count = 0;
  ForEachMatch(Given.Get(), Counted.Count, Mask, [&Count](EFI_HANDLE) { ++Count; });
  if (Count == 0) return EFI_NOT_FOUND;
  auto *Matches = static_cast<EFI_HANDLE *>(PoolAllocate(Count * sizeof(EFI_HANDLE)));
  if (Matches == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Written = 0;
  ForEachMatch(Given.Get(), Counted.Count, Mask, [Matches, &Written](EFI_HANDLE Handle) { Matches[Written++] = Handle; });
  *MatchCount = Written;
  *MatchBuffer = Matches;
  return EFI_SUCCESS;
}

EFI_STATUS RelationTable::Find(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask, UINTN *MatchCount, EFI_HANDLE **MatchBuffer) {
  if (MatchCount == nullptr || MatchBuffer == nullptr) return EFI_INVALID_PARAMETER;
  *MatchCount = 0;
  *MatchBuffer = nullptr;
  const EFI_STATUS Status = MakeSnapshotIfNone();
  if (EFI_ERROR(Status)) return Status;
  const EFI_STATUS Answered = Answer(Driver, Controller, Mask, MatchCount, MatchBuffer);
  EndOfQuestion();
  return Answered;
}

EFI_STATUS RelationTable::FindPair(EFI_HANDLE Driver, EFI_HANDLE Controller, RelatedHandleQuery *First, RelatedHandleQuery *Second) {
  if (First == nullptr || Second == nullptr) return EFI_INVALID_PARAMETER;
  RelatedHandleQuery *const Queries[] = {First, Second};
  for (RelatedHandleQuery *Query : Queries) {
    Query->Count = 0;
    Query->Buffer = nullptr;
    Query->Status = EFI_NOT_FOUND;
  }
  const EFI_STATUS Status = MakeSnapshotIfNone();
  if (EFI_ERROR(Status)) {
    First->Status = Second->Status = Status;
    return Status;
  }
  for (RelatedHandleQuery *Query : Queries) Query->Status = Answer(Driver, Controller, Query->Mask, &Query->Count, &Query->Buffer);
  EndOfQuestion();
  return EFI_SUCCESS;
}

EFI_STATUS RelationTable::HandOver(EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN *HandleCount, EFI_HANDLE **HandleBuffer,
                                   UINT32 **RelationBits) {
  if (HandleCount == nullptr || HandleBuffer == nullptr || RelationBits == nullptr) return EFI_INVALID_PARAMETER;
  *HandleCount = 0;
  *HandleBuffer = nullptr;
  *RelationBits = nullptr;
  const EFI_STATUS Status = MakeSnapshotIfNone();
  if (EFI_ERROR(Status)) return Status;

  // The protocol bits become the handed-out bits: the table is emptied
  // below and no question reads them again.
  PositionBitsArray Out{ProtocolBits_.Get()};
  ApplyRules(Driver, Controller, &Out);
  *HandleCount = HandleCount_;
  *HandleBuffer = Handles_.Release();
  *RelationBits = ProtocolBits_.Release();
  Empty();
  return EFI_SUCCESS;
}
