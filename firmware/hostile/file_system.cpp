// Small read-only file systems over constant trees, whose records and
// answers misbehave where a node says so. Every open handle is its own pool
// record, released by Close, and counted in the report.
#include "hostile.h"

namespace {

constexpr UINTN MaxDepth = 8;
constexpr UINTN GrowingStep = 64;

struct HOSTILE_FILE {
  EFI_FILE_PROTOCOL File;  // first: the interface
  const HOSTILE_VOLUME *Volume;
  // Nodes from the root down to this one, so ".." can go up.
  const HOSTILE_NODE *Trail[MaxDepth];
  UINTN Depth;  // Trail[Depth - 1] is this node
  UINTN Position;
};

HOSTILE_FILE *FileOf(EFI_FILE_PROTOCOL *This) { return reinterpret_cast<HOSTILE_FILE *>(This); }
const HOSTILE_NODE *NodeOf(const HOSTILE_FILE *File) { return File->Trail[File->Depth - 1]; }
bool IsDirectory(const HOSTILE_NODE *Node) { return (Node->Attribute & EFI_FILE_DIRECTORY) != 0; }

UINTN Units(const CHAR16 *Text) {
  UINTN Count = 0;
  while (Text[Count] != 0) ++Count;
  return Count;
}

CHAR16 Fold(CHAR16 Unit) { return (Unit >= u'a' && Unit <= u'z') ? static_cast<CHAR16>(Unit - 0x20) : Unit; }

bool SameSegment(const CHAR16 *Segment, UINTN Length, const CHAR16 *Name) {
  if (Units(Name) != Length) return false;
  for (UINTN I = 0; I < Length; ++I) {
    if (Fold(Segment[I]) != Fold(Name[I])) return false;
  }
  return true;
}

EFI_FILE_PROTOCOL *NewHandle(const HOSTILE_VOLUME *Volume, const HOSTILE_NODE *const *Trail, UINTN Depth);

// Resolves Path from From's place ("\" first: from the root). FALSE when a
// segment is missing or the path goes above the root.
bool Resolve(const HOSTILE_FILE *From, const CHAR16 *Path, const HOSTILE_NODE **Trail, UINTN *Depth) {
  UINTN D = From->Depth;
  for (UINTN I = 0; I < D; ++I) Trail[I] = From->Trail[I];
  if (Path[0] == u'\\') D = 1;
  UINTN At = 0;
  while (Path[At] != 0) {
    while (Path[At] == u'\\') ++At;
    const CHAR16 *Segment = Path + At;
    UINTN Length = 0;
    while (Segment[Length] != 0 && Segment[Length] != u'\\') ++Length;
    At += Length;
    if (Length == 0 || (Length == 1 && Segment[0] == u'.')) continue;
    if (Length == 2 && Segment[0] == u'.' && Segment[1] == u'.') {
      if (D == 1) return false;
      --D;
      continue;
    }
    const HOSTILE_NODE *Parent = Trail[D - 1];
    const HOSTILE_NODE *Found = nullptr;
    for (UINTN C = 0; C < Parent->ChildCount && Found == nullptr; ++C) {
      const HOSTILE_NODE *Child = &Parent->Children[C];
      if (Child->Name != nullptr && SameSegment(Segment, Length, Child->Name)) Found = Child;
    }
    if (Found == nullptr || D == MaxDepth) return false;
    Trail[D++] = Found;
  }
  *Depth = D;
  return true;
}

// One EFI_FILE_INFO for Node into Buffer; *Size is the buffer's size in and
// the record's size out. Terminated says whether the zero unit is written.
EFI_STATUS WriteInfo(const HOSTILE_NODE *Node, const CHAR16 *Name, bool Terminated, UINTN *Size, VOID *Buffer) {
  const UINTN NameUnits = Units(Name);
  const UINTN Needed = SIZE_OF_EFI_FILE_INFO + (NameUnits + (Terminated ? 1 : 0)) * sizeof(CHAR16);
  if (*Size < Needed || Buffer == nullptr) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  auto *Info = static_cast<EFI_FILE_INFO *>(Buffer);
  __builtin_memset(Info, 0, SIZE_OF_EFI_FILE_INFO);
  Info->Size = Needed;
  Info->Attribute = Node->Attribute;
  auto *To = reinterpret_cast<UINT8 *>(Info) + SIZE_OF_EFI_FILE_INFO;
  __builtin_memcpy(To, Name, (NameUnits + (Terminated ? 1 : 0)) * sizeof(CHAR16));
  *Size = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewFile, CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes) {
  (void)Attributes;
  if (NewFile == nullptr || FileName == nullptr) return EFI_INVALID_PARAMETER;
  if (OpenMode != EFI_FILE_MODE_READ) return EFI_WRITE_PROTECTED;
  HOSTILE_FILE *From = FileOf(This);
  const HOSTILE_NODE *Trail[MaxDepth];
  UINTN Depth = 0;
  if (!Resolve(From, FileName, Trail, &Depth)) return EFI_NOT_FOUND;
  *NewFile = NewHandle(From->Volume, Trail, Depth);
  return *NewFile == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *This) {
  --gReport.OpenFiles;
  gBootServices->FreePool(This);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL *This) {
  Close(This);
  return EFI_WARN_DELETE_FAILURE;
}

EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  HOSTILE_FILE *File = FileOf(This);
  const HOSTILE_NODE *Node = NodeOf(File);
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  if (!IsDirectory(Node) || File->Position >= Node->ChildCount) {
    *BufferSize = 0;
    return EFI_SUCCESS;
  }
  const HOSTILE_NODE *Child = &Node->Children[File->Position];
  EFI_STATUS Status = EFI_SUCCESS;
  switch (Child->Record) {
    case RecordReadFails:
      ++gReport.FailedReads;
      return EFI_DEVICE_ERROR;
    case RecordShort:
      if (*BufferSize < 20) {
        *BufferSize = 20;
        return EFI_BUFFER_TOO_SMALL;
      }
      __builtin_memset(Buffer, 0x5A, 20);
      *BufferSize = 20;
      break;
    case RecordOversized: {
      const UINTN Given = *BufferSize;
      Status = WriteInfo(Child, Child->Name, true, BufferSize, Buffer);
      if (EFI_ERROR(Status)) return Status;
      // Claims far more than the buffer it was given (and wrote only that).
      *BufferSize = Given + 0x100000;
      break;
    }
    case RecordUnterminated:
    case RecordNormal:
      Status = WriteInfo(Child, Child->Name, Child->Record == RecordNormal, BufferSize, Buffer);
      if (EFI_ERROR(Status)) return Status;
      break;
  }
  ++File->Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL *, UINTN *, VOID *) { return EFI_WRITE_PROTECTED; }
EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL *, UINT64 *) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  HOSTILE_FILE *File = FileOf(This);
  if (IsDirectory(NodeOf(File)) && Position != 0) return EFI_UNSUPPORTED;
  File->Position = static_cast<UINTN>(Position);
  return EFI_SUCCESS;
}

bool SameGuid(const EFI_GUID *A, const EFI_GUID &B) {
  const auto *Left = reinterpret_cast<const UINT8 *>(A);
  const auto *Right = reinterpret_cast<const UINT8 *>(&B);
  for (UINTN I = 0; I < sizeof(EFI_GUID); ++I) {
    if (Left[I] != Right[I]) return false;
  }
  return true;
}

EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer) {
  HOSTILE_FILE *File = FileOf(This);
  const HOSTILE_NODE *Node = NodeOf(File);
  if (InformationType == nullptr || BufferSize == nullptr) return EFI_INVALID_PARAMETER;

  if (SameGuid(InformationType, EFI_FILE_SYSTEM_VOLUME_LABEL::Guid)) {
    const CHAR16 *Label = File->Volume->Label;
    if (Label == nullptr) {
      ++gReport.StuckLabelCalls;
      return EFI_BUFFER_TOO_SMALL;  // and the size it was given: no more
    }
    const UINTN Needed = (Units(Label) + 1) * sizeof(CHAR16);
    if (*BufferSize < Needed || Buffer == nullptr) {
      *BufferSize = Needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    __builtin_memcpy(Buffer, Label, Needed);
    *BufferSize = Needed;
    return EFI_SUCCESS;
  }
  if (!SameGuid(InformationType, EFI_FILE_INFO::Guid)) return EFI_UNSUPPORTED;

  switch (Node->Info) {
    case InfoStuck:
      ++gReport.StuckInfoCalls;
      return EFI_BUFFER_TOO_SMALL;
    case InfoGrowing:
      ++gReport.GrowingInfoCalls;
      if (*BufferSize > gReport.LargestGrowingBuffer) gReport.LargestGrowingBuffer = *BufferSize;
      *BufferSize += GrowingStep;
      return EFI_BUFFER_TOO_SMALL;
    case InfoNormal:
      break;
  }
  // The root's own record has an empty name, as on FAT.
  return WriteInfo(Node, File->Depth == 1 ? u"" : Node->Name, true, BufferSize, Buffer);
}

EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL *, EFI_GUID *, UINTN, VOID *) { return EFI_WRITE_PROTECTED; }
EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL *) { return EFI_WRITE_PROTECTED; }

EFI_FILE_PROTOCOL *NewHandle(const HOSTILE_VOLUME *Volume, const HOSTILE_NODE *const *Trail, UINTN Depth) {
  auto *File = static_cast<HOSTILE_FILE *>(PoolAllocateZeroed(sizeof(HOSTILE_FILE)));
  if (File == nullptr) return nullptr;
  File->File.Revision = EFI_FILE_PROTOCOL_REVISION;
  File->File.Open = Open;
  File->File.Close = Close;
  File->File.Delete = Delete;
  File->File.Read = Read;
  File->File.Write = Write;
  File->File.GetPosition = GetPosition;
  File->File.SetPosition = SetPosition;
  File->File.GetInfo = GetInfo;
  File->File.SetInfo = SetInfo;
  File->File.Flush = Flush;
  File->File.OpenEx = Refusing<decltype(File->File.OpenEx)>();
  File->File.ReadEx = Refusing<decltype(File->File.ReadEx)>();
  File->File.WriteEx = Refusing<decltype(File->File.WriteEx)>();
  File->File.FlushEx = Refusing<decltype(File->File.FlushEx)>();
  File->Volume = Volume;
  for (UINTN I = 0; I < Depth; ++I) File->Trail[I] = Trail[I];
  File->Depth = Depth;
  ++gReport.OpenFiles;
  return &File->File;
}

EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  if (Root == nullptr) return EFI_INVALID_PARAMETER;
  const auto *Volume = reinterpret_cast<const HOSTILE_VOLUME *>(This);
  const HOSTILE_NODE *Trail[1] = {Volume->Root};
  *Root = NewHandle(Volume, Trail, 1);
  return *Root == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

}  // namespace

void InitializeVolume(HOSTILE_VOLUME *Volume, const HOSTILE_NODE *Root, const CHAR16 *Label) {
  Volume->FileSystem.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  Volume->FileSystem.OpenVolume = OpenVolume;
  Volume->Root = Root;
  Volume->Label = Label;
}
