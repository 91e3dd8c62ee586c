#include "listing_timing.h"

#include "bench_figures.h"
#include "scenario.h"
// After the UEFI environment, whose base types the public header takes.
#include "listing.h"
#include "support/owners.h"
#include "platform/protocols/file.h"

namespace {

constexpr UINTN ReadBufferSize = 32856;
constexpr UINTN FirstInfoSize = 280;
constexpr UINTN EntrySize = sizeof(BROWSE_ENTRY);

// --- Brackets around the file-system and pool calls ------------------------
//
// The file protocol members of the root are swapped for counting ones while
// a run is instrumented; Open hands the same members to every handle it
// makes, so the directory the driver opens is counted too. Pool calls that
// the file system makes inside one of its own calls belong to that call:
// they are neither counted nor timed twice.

constinit bool Counting = false;
constinit bool InFileCall = false;
constinit FIRMWARE_CALLS Calls = {};
constinit UINT64 FileTicks = 0;
constinit UINT64 PoolTicks = 0;
constinit EFI_FILE_PROTOCOL RealFile = {};
constinit decltype(EFI_BOOT_SERVICES::AllocatePool) RealAllocatePool = nullptr;
constinit decltype(EFI_BOOT_SERVICES::FreePool) RealFreePool = nullptr;

class FileBracket {
 public:
  explicit FileBracket(UINT64 *Counter) : Active_(Counting && !InFileCall) {
    if (!Active_) return;
    ++*Counter;
    InFileCall = true;
    Start_ = ReadTimestampCounter();
  }
  ~FileBracket() {
    if (!Active_) return;
    FileTicks += ReadTimestampCounter() - Start_;
    InFileCall = false;
  }

 private:
  bool Active_;
  UINT64 Start_ = 0;
};

class PoolBracket {
 public:
  explicit PoolBracket(UINT64 *Counter) : Active_(Counting && !InFileCall) {
    if (!Active_) return;
    ++*Counter;
    Start_ = ReadTimestampCounter();
  }
  ~PoolBracket() {
    if (Active_) PoolTicks += ReadTimestampCounter() - Start_;
  }

 private:
  bool Active_;
  UINT64 Start_ = 0;
};

EFI_STATUS EFIAPI CountedRead(EFI_FILE_PROTOCOL *This, UINTN *Size, VOID *Buffer) {
  FileBracket Bracket(&Calls.Read);
  return RealFile.Read(This, Size, Buffer);
}
EFI_STATUS EFIAPI CountedSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  FileBracket Bracket(&Calls.SetPosition);
  return RealFile.SetPosition(This, Position);
}
EFI_STATUS EFIAPI CountedGetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN *Size, VOID *Buffer) {
  FileBracket Bracket(&Calls.GetInfo);
  return RealFile.GetInfo(This, Type, Size, Buffer);
}
EFI_STATUS EFIAPI CountedClose(EFI_FILE_PROTOCOL *This) {
  FileBracket Bracket(&Calls.Close);
  return RealFile.Close(This);
}
EFI_STATUS EFIAPI CountedOpen(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **New, CHAR16 *Name, UINT64 Mode, UINT64 Attributes) {
  EFI_STATUS Status;
  {
    FileBracket Bracket(&Calls.Open);
    Status = RealFile.Open(This, New, Name, Mode, Attributes);
  }
  if (!EFI_ERROR(Status)) {
    (*New)->Open = CountedOpen;
    (*New)->Close = CountedClose;
    (*New)->Read = CountedRead;
    (*New)->SetPosition = CountedSetPosition;
    (*New)->GetInfo = CountedGetInfo;
  }
  return Status;
}
EFI_STATUS EFIAPI CountedAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  PoolBracket Bracket(&Calls.AllocatePool);
  return RealAllocatePool(Type, Size, Buffer);
}
EFI_STATUS EFIAPI CountedFreePool(VOID *Buffer) {
  PoolBracket Bracket(&Calls.FreePool);
  return RealFreePool(Buffer);
}

void StartCounting(EFI_FILE_PROTOCOL *Root) {
  Calls = {};
  FileTicks = PoolTicks = 0;
  RealFile = *Root;
  RealAllocatePool = gBootServices->AllocatePool;
  RealFreePool = gBootServices->FreePool;
  Root->Open = CountedOpen;
  gBootServices->AllocatePool = CountedAllocatePool;
  gBootServices->FreePool = CountedFreePool;
  Counting = true;
}

// The handles opened while counting keep the counting members; with
// Counting off they only pass the calls on.
void StopCounting(EFI_FILE_PROTOCOL *Root) {
  Counting = false;
  gBootServices->AllocatePool = RealAllocatePool;
  gBootServices->FreePool = RealFreePool;
  Root->Open = RealFile.Open;
}

// --- The three timed runs ----------------------------------------------------

// A listing and the handle its entries share, which is the caller's once
// the list is out. Shared owns that handle apart from the list, so the
// release of the list can be timed without the Close; declared first, it is
// closed after the list has gone back.
struct LISTING {
  explicit LISTING(FILE_BROWSE_PROTOCOL *Browse) : Entries(Browse, EntryHandles::Keep) {}
  EFI_STATUS Status = EFI_NOT_STARTED;
  OpenFile Shared;
  EntryList Entries;
  UINTN Count = 0;
};

// Releases the list, then closes its handle. Returns the ticks of
// FreeEntryList alone (0 for an empty listing).
UINT64 ReleaseListing(LISTING &List) {
  if (List.Entries.Get() == nullptr) return 0;
  UINT64 Start = ReadTimestampCounter();
  List.Entries.Reset();
  UINT64 Ticks = ReadTimestampCounter() - Start;
  List.Shared.Reset();
  return Ticks;
}

// Lists Context into List, which must be empty. The shared handle is taken
// into List.Shared once the clock has stopped.
UINT64 TimedListing(FILE_BROWSE_PROTOCOL *Browse, BROWSE_FILE_CONTEXT *Context, LISTING *List) {
  UINT64 Start = ReadTimestampCounter();
  List->Status = Browse->GetDirectoryList(Browse, Context, List->Entries.Receive(), &List->Count);
  UINT64 Ticks = ReadTimestampCounter() - Start;
  List->Shared.Reset(List->Entries.FirstHandle());
  return Ticks;
}

VOID *Allocate(UINTN Size) {
  VOID *Buffer = nullptr;
  return EFI_ERROR(gBootServices->AllocatePool(EfiBootServicesData, Size, &Buffer)) ? nullptr : Buffer;
}

// What the floor run keeps until its clock has stopped, as the listing's
// caller keeps the list: four buffers per entry. ReleaseAll gives them back
// under the clock; whatever is still kept goes back when the KEPT goes out
// of scope.
struct KEPT {
  explicit KEPT(UINTN Entries) : Buffers(static_cast<VOID **>(PoolAllocateZeroed(4 * Entries * sizeof(VOID *)))), Room(4 * Entries) {}
  KEPT(const KEPT &) = delete;
  KEPT &operator=(const KEPT &) = delete;
  ~KEPT() { ReleaseAll(); }

  PoolPointer<VOID *> Buffers;
  UINTN Room;
  UINTN Count = 0;
  bool Overflowed = false;
  void Keep(VOID *Buffer) {
    if (Count < Room) {
      Buffers.Get()[Count++] = Buffer;
    } else {
      // No room: the run is spoilt (Overflowed), the buffer is not kept.
      Overflowed = true;
      if (Buffer != nullptr) gBootServices->FreePool(Buffer);
    }
  }
  // Returns the ticks of the FreePool calls.
  UINT64 ReleaseAll() {
    UINT64 Start = ReadTimestampCounter();
    for (UINTN I = 0; I < Count; ++I) FreePoolIfSet(Buffers.Get()[I]);
    UINT64 Ticks = ReadTimestampCounter() - Start;
    Count = 0;
    return Ticks;
  }
};

// The firmware calls of a listing of Path from Root, and nothing else.
// Entries counts the records that a listing would hold. Returns the ticks,
// with the directory left open in Directory (which must come in empty) for
// the caller. The buffers are given back by hand where a listing gives
// them back, so that each FreePool falls inside the clock and in its place.
UINT64 TimedFloor(EFI_FILE_PROTOCOL *Root, const CHAR16 *Path, KEPT *Kept, OpenFile *Directory, UINTN *Entries) {
  const UINTN PathUnits = TextLength(Path);
  const bool FromRoot = PathUnits == 1 && Path[0] == u'\\';
  *Entries = 0;
  UINT64 Start = ReadTimestampCounter();
  EFI_STATUS Status = Root->Open(Root, Directory->Receive(), const_cast<CHAR16 *>(Path), EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    Directory->Release();  // a failed Open hands out no handle to close
    return ReadTimestampCounter() - Start;
  }
  EFI_FILE_PROTOCOL *Dir = Directory->Get();
  UINTN InfoSize = FirstInfoSize;
  PoolPointer<VOID> Info(Allocate(InfoSize));
  Dir->GetInfo(Dir, const_cast<EFI_GUID *>(&EFI_FILE_INFO::Guid), &InfoSize, Info.Get());
  Info.Reset();
  PoolPointer<EFI_FILE_INFO> Record(static_cast<EFI_FILE_INFO *>(Allocate(ReadBufferSize)));
  for (int Pass = 0; Pass < 2 && Record.Get() != nullptr; ++Pass) {
    const bool Directories = Pass == 0;
    Dir->SetPosition(Dir, 0);
    for (;;) {
      UINTN Size = ReadBufferSize;
      if (EFI_ERROR(Dir->Read(Dir, &Size, Record.Get())) || Size == 0) break;
      if (((Record->Attribute & EFI_FILE_DIRECTORY) != 0) != Directories) continue;
      if ((Record->Attribute & (EFI_FILE_HIDDEN | EFI_FILE_SYSTEM)) != 0) continue;
      const UINTN NameUnits = TextLength(Record->FileName);
      const UINTN ChildUnits = FromRoot ? 1 + NameUnits : PathUnits + 1 + NameUnits;
      Kept->Keep(Allocate(EntrySize));
      Kept->Keep(Allocate(2 * PathUnits + 2 * NameUnits + 6));
      Kept->Keep(Allocate(2 * NameUnits + 2));
      PoolPointer<VOID> Temporary(Allocate(2 * ChildUnits + 10));
      Kept->Keep(Allocate(2 * ChildUnits + 10));
      Temporary.Reset();
      ++*Entries;
    }
  }
  Record.Reset();
  return ReadTimestampCounter() - Start;
}

UINT64 TimedBareReads(EFI_FILE_PROTOCOL *Directory, VOID *Buffer, UINTN *Records) {
  *Records = 0;
  UINT64 Start = ReadTimestampCounter();
  for (int Pass = 0; Pass < 2; ++Pass) {
    Directory->SetPosition(Directory, 0);
    for (;;) {
      UINTN Size = ReadBufferSize;
      if (EFI_ERROR(Directory->Read(Directory, &Size, Buffer)) || Size == 0) break;
      ++*Records;
    }
  }
  return ReadTimestampCounter() - Start;
}

UINT64 Outside(UINT64 Total, UINT64 Inside) { return Total > Inside ? Total - Inside : 0; }

}  // namespace

LISTING_TIMES TimeListing(FILE_BROWSE_PROTOCOL *Browse, BROWSE_FILE_CONTEXT *Volume, const CHAR16 *Path, UINTN Expected,
                          UINTN Rounds) {
  LISTING_TIMES Times;
  if (Rounds > MaxRounds) Rounds = MaxRounds;
  EFI_FILE_PROTOCOL *Root = Volume->FileHandle;
  BROWSE_FILE_CONTEXT Context = *Volume;
  Context.Path = const_cast<CHAR16 *>(Path);

  KEPT Kept(Expected);
  PoolPointer<VOID> ReadBuffer(PoolAllocateZeroed(ReadBufferSize));
  OpenFile Bare;
  EFI_STATUS Status = Root->Open(Root, Bare.Receive(), const_cast<CHAR16 *>(Path), EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) Bare.Release();  // a failed Open hands out no handle to close
  if (Kept.Buffers.Get() == nullptr || ReadBuffer.Get() == nullptr || EFI_ERROR(Status)) return Times;

  // One listing first, so the file system has the directory cached for
  // every run that is timed.
  {
    LISTING Warm(Browse);
    TimedListing(Browse, &Context, &Warm);
  }

  UINT64 FloorRatios[MaxRounds], ReadRatios[MaxRounds], FreeRatios[MaxRounds], DriverShares[MaxRounds], FileShares[MaxRounds], PoolShares[MaxRounds];
  bool Ok = true;
  for (UINTN Round = 0; Round < Rounds; ++Round) {
    LISTING List(Browse);
    const UINT64 ListTicks = TimedListing(Browse, &Context, &List);
    Ok = Ok && List.Status == EFI_SUCCESS && List.Count == Expected;
    Times.Entries = List.Count;
    const UINT64 FreeTicks = ReleaseListing(List);

    OpenFile Directory;
    UINTN FloorEntries = 0;
    const UINT64 FloorTicks = TimedFloor(Root, Path, &Kept, &Directory, &FloorEntries);
    Ok = Ok && Directory.Get() != nullptr && FloorEntries == Expected && !Kept.Overflowed;
    const UINT64 FreeFloorTicks = Kept.ReleaseAll();
    Directory.Reset();

    UINTN Records = 0;
    const UINT64 ReadTicks = TimedBareReads(Bare.Get(), ReadBuffer.Get(), &Records);

    StartCounting(Root);
    LISTING Counted(Browse);
    const UINT64 CountedTicks = TimedListing(Browse, &Context, &Counted);
    StopCounting(Root);
    Times.ListCalls = Calls;
    const UINT64 ListFile = FileTicks, ListPool = PoolTicks;
    Ok = Ok && Counted.Count == Expected;
    ReleaseListing(Counted);

    StartCounting(Root);
    const UINT64 CountedFloorTicks = TimedFloor(Root, Path, &Kept, &Directory, &FloorEntries);
    StopCounting(Root);
    Times.FloorCalls = Calls;
    Kept.ReleaseAll();
    Directory.Reset();

    KeepFastest(&Times.ListTicks, ListTicks);
    KeepFastest(&Times.FloorTicks, FloorTicks);
    KeepFastest(&Times.ReadTicks, ReadTicks);
    KeepFastest(&Times.FreeTicks, FreeTicks);
    KeepFastest(&Times.FreeFloorTicks, FreeFloorTicks);
    FreeRatios[Round] = Thousandths(FreeTicks, FreeFloorTicks);
    FloorRatios[Round] = Thousandths(ListTicks, FloorTicks);
    ReadRatios[Round] = Thousandths(ListTicks, ReadTicks);
    const UINT64 ListOutside = Outside(CountedTicks, ListFile + ListPool);
    const UINT64 FloorOutside = Outside(CountedFloorTicks, FileTicks + PoolTicks);
    DriverShares[Round] = Thousandths(Outside(ListOutside, FloorOutside), ListTicks);
    FileShares[Round] = Thousandths(ListFile, CountedTicks);
    PoolShares[Round] = Thousandths(ListPool, CountedTicks);
  }
  Times.FloorRatio = Median(FloorRatios, Rounds);
  Times.ReadRatio = Median(ReadRatios, Rounds);
  Times.FreeRatio = Median(FreeRatios, Rounds);
  Times.DriverShare = Median(DriverShares, Rounds);
  Times.FileShare = Median(FileShares, Rounds);
  Times.PoolShare = Median(PoolShares, Rounds);
  Times.Ok = Ok;
  return Times;
}

void LogListingTimes(const char *Label, const LISTING_TIMES &Times) {
  Log("BENCH GetDirectoryList ", Label, " entries=", Dec{Times.Entries}, " list=", Dec{Times.ListTicks}, " floor=",
      Dec{Times.FloorTicks}, " reads=", Dec{Times.ReadTicks});
  LogThousandths("ratio_floor", Times.FloorRatio);
  LogThousandths("ratio_reads", Times.ReadRatio);
  Log(" free=", Dec{Times.FreeTicks}, " free_floor=", Dec{Times.FreeFloorTicks});
  LogThousandths("ratio_free", Times.FreeRatio);
  LogThousandths("driver_share", Times.DriverShare);
  LogThousandths("fs_share", Times.FileShare);
  LogThousandths("pool_share", Times.PoolShare);
  const FIRMWARE_CALLS &L = Times.ListCalls;
  const FIRMWARE_CALLS &F = Times.FloorCalls;
  LogLine(" open=", Dec{L.Open}, "/", Dec{F.Open}, " close=", Dec{L.Close}, "/", Dec{F.Close}, " getinfo=", Dec{L.GetInfo}, "/",
          Dec{F.GetInfo}, " setposition=", Dec{L.SetPosition}, "/", Dec{F.SetPosition}, " read=", Dec{L.Read}, "/", Dec{F.Read},
          " allocatepool=", Dec{L.AllocatePool}, "/", Dec{F.AllocatePool}, " freepool=", Dec{L.FreePool}, "/", Dec{F.FreePool},
          " ok=", Dec{Times.Ok ? 1u : 0u});
}
