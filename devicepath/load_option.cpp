#include "load_option.h"

#include "device_path.h"
#include "../support/owners.h"
#include "../support/text.h"

namespace {

constexpr CHAR16 BootPrefix[] = u"Boot";
constexpr CHAR16 DriverPrefix[] = u"Driver";

const CHAR16 *Prefix(LoadOptionKind Kind) { return Kind == LoadOptionKind::Boot ? BootPrefix : DriverPrefix; }

// Option fields may sit at any address: read them as bytes.
UINT16 Read16(const UINT8 *Bytes) { return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8)); }

bool SameBytes(const UINT8 *A, const UINT8 *B, UINTN Size) {
  for (UINTN I = 0; I < Size; ++I) {
    if (A[I] != B[I]) return false;
  }
  return true;
}

constexpr UINTN kNumbers = 0x10000;
// A variable name longer than this is no load option's and is no name a
// firmware store keeps: a walk asked for more stops.
constexpr UINTN kLongestName = 4096;

// Name under EFI_GLOBAL_VARIABLE, in new pool of its size (none for an
// empty variable). Errors: GetVariable's, EFI_OUT_OF_RESOURCES.
EFI_STATUS ReadGlobalVariable(EFI_RUNTIME_SERVICES *Runtime, const CHAR16 *Name, PoolPointer<UINT8> *Data, UINTN *Size) {
  *Size = 0;
  UINTN Needed = 0;
  EFI_STATUS Status = Runtime->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), nullptr, &Needed, nullptr);
  if (Status == EFI_SUCCESS) return EFI_SUCCESS;
  if (Status != EFI_BUFFER_TOO_SMALL) return Status;
  Data->Reset(static_cast<UINT8 *>(PoolAllocate(Needed)));
  if (!*Data) return EFI_OUT_OF_RESOURCES;
  UINTN Got = Needed;
  Status = Runtime->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), nullptr, &Got, Data->Get());
  if (EFI_ERROR(Status)) return Status;
  *Size = Got < Needed ? Got : Needed;
  return EFI_SUCCESS;
}

EFI_STATUS WriteGlobalVariable(EFI_RUNTIME_SERVICES *Runtime, const CHAR16 *Name, const VOID *Data, UINTN Size) {
  return Runtime->SetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), LoadOptionVariableAttributes, Size,
                              const_cast<VOID *>(Data));
}

// The option of the kind that already holds the path, if the walk met one.
struct STORE_SCAN {
  bool Found = false;
  UINT16 Existing = 0;
};

// Does Name's option (of Number) hold Path (PathBytes long)? An option that
// went between the walk and the read holds nothing.
EFI_STATUS HoldsPath(EFI_RUNTIME_SERVICES *Runtime, const CHAR16 *Name, const UINT8 *Path, UINTN PathBytes, bool *Holds) {
  *Holds = false;
  PoolPointer<UINT8> Option;
  UINTN Size = 0;
  EFI_STATUS Status = ReadGlobalVariable(Runtime, Name, &Option, &Size);
  if (Status == EFI_NOT_FOUND) return EFI_SUCCESS;
  if (EFI_ERROR(Status)) return Status;
  UINTN Offset = 0;
  const UINTN Bytes = LoadOptionFirstPath(Option.Get(), Size, &Offset);
  *Holds = Bytes == PathBytes && SameBytes(Option.Get() + Offset, Path, PathBytes);
  return EFI_SUCCESS;
}

// Walks every variable with GetNextVariableName, marking the numbers of the
// kind's options in Taken (a bit each, kNumbers / 8 bytes) until one holds
// Path. The walk's state is the name buffer, so a larger buffer starts with
// the name the smaller held.
EFI_STATUS ScanOptions(EFI_RUNTIME_SERVICES *Runtime, LoadOptionKind Kind, const UINT8 *Path, UINTN PathBytes, UINT8 *Taken,
                       STORE_SCAN *Scan) {
  UINTN BufferSize = 64 * sizeof(CHAR16);
  PoolPointer<CHAR16> Name(static_cast<CHAR16 *>(PoolAllocateZeroed(BufferSize)));
  if (!Name) return EFI_OUT_OF_RESOURCES;
  EFI_GUID Vendor = {};
  for (;;) {
    UINTN NameSize = BufferSize;
    EFI_STATUS Status = Runtime->GetNextVariableName(&NameSize, Name.Get(), &Vendor);
    if (Status == EFI_NOT_FOUND) return EFI_SUCCESS;
    if (Status == EFI_BUFFER_TOO_SMALL) {
      if (NameSize <= BufferSize || NameSize > kLongestName) return EFI_PROTOCOL_ERROR;
      auto *Larger = static_cast<CHAR16 *>(PoolAllocateZeroed(NameSize));
      if (Larger == nullptr) return EFI_OUT_OF_RESOURCES;
      CopyBytes(Larger, Name.Get(), BufferSize);
      Name.Reset(Larger);
      BufferSize = NameSize;
      continue;
    }
    if (EFI_ERROR(Status)) return Status;
    UINT16 Number = 0;
    if (!GuidEquals(Vendor, EFI_GLOBAL_VARIABLE) || !LoadOptionNumber(Kind, Name.Get(), &Number)) continue;
    Taken[Number / 8] = static_cast<UINT8>(Taken[Number / 8] | (1u << (Number % 8)));
    bool Holds = false;
    Status = HoldsPath(Runtime, Name.Get(), Path, PathBytes, &Holds);
    if (EFI_ERROR(Status)) return Status;
    if (Holds) {
      Scan->Found = true;
      Scan->Existing = Number;
      return EFI_SUCCESS;
    }
  }
}

}  // namespace

LOAD_OPTION_NAME LoadOptionName(LoadOptionKind Kind, UINT16 Number) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  LOAD_OPTION_NAME Name = {};
  const CHAR16 *Start = Prefix(Kind);
  UINTN Units = 0;
  for (; Start[Units] != 0; ++Units) Name.Text[Units] = Start[Units];
  for (UINTN I = 0; I < LOAD_OPTION_NUMBER_DIGITS; ++I) {
    Name.Text[Units + I] = static_cast<CHAR16>(Digits[(Number >> (12 - 4 * I)) & 0xF]);
  }
  return Name;
}

const CHAR16 *LoadOptionOrderName(LoadOptionKind Kind) { return Kind == LoadOptionKind::Boot ? u"BootOrder" : u"DriverOrder"; }

bool LoadOptionNumber(LoadOptionKind Kind, const CHAR16 *Name, UINT16 *Number) {
  if (Name == nullptr) return false;
  const CHAR16 *Start = Prefix(Kind);
  UINTN Units = 0;
  for (; Start[Units] != 0; ++Units) {
    if (Name[Units] != Start[Units]) return false;
  }
  UINT16 Value = 0;
  for (UINTN I = 0; I < LOAD_OPTION_NUMBER_DIGITS; ++I) {
    const CHAR16 Unit = Name[Units + I];
    UINT16 Digit;
    if (Unit >= u'0' && Unit <= u'9') {
      Digit = static_cast<UINT16>(Unit - u'0');
    } else if (Unit >= u'A' && Unit <= u'F') {
      Digit = static_cast<UINT16>(Unit - u'A' + 10);
    } else {
      return false;
    }
    Value = static_cast<UINT16>(Value << 4 | Digit);
  }
  if (Name[Units + LOAD_OPTION_NUMBER_DIGITS] != 0) return false;
  *Number = Value;
  return true;
}

UINT8 *BuildLoadOption(const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN *Size) {
  *Size = 0;
  if (Description == nullptr) return nullptr;
  const UINTN PathBytes = MeasureDevicePath(FilePath);
  if (PathBytes == 0 || PathBytes > 0xFFFF) return nullptr;
  const UINTN DescriptionBytes = (TextLength(Description) + 1) * sizeof(CHAR16);
  const UINTN Total = LOAD_OPTION_DESCRIPTION_OFFSET + DescriptionBytes + PathBytes;
  auto *Option = static_cast<UINT8 *>(PoolAllocate(Total));
  if (Option == nullptr) return nullptr;
  const UINT32 Attributes = LOAD_OPTION_ACTIVE;
  const auto ListLength = static_cast<UINT16>(PathBytes);
  CopyBytes(Option + LOAD_OPTION_ATTRIBUTES_OFFSET, &Attributes, sizeof(Attributes));
  CopyBytes(Option + LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET, &ListLength, sizeof(ListLength));
  CopyBytes(Option + LOAD_OPTION_DESCRIPTION_OFFSET, Description, DescriptionBytes);
  CopyBytes(Option + LOAD_OPTION_DESCRIPTION_OFFSET + DescriptionBytes, FilePath, PathBytes);
  *Size = Total;
  return Option;
}

UINTN LoadOptionFirstPath(const UINT8 *Option, UINTN Size, UINTN *PathOffset) {
  *PathOffset = 0;
  if (Option == nullptr || Size < LOAD_OPTION_DESCRIPTION_OFFSET) return 0;
  UINTN Offset = LOAD_OPTION_DESCRIPTION_OFFSET;
  for (;;) {
    if (Offset + sizeof(CHAR16) > Size) return 0;
    const UINT16 Unit = Read16(Option + Offset);
    Offset += sizeof(CHAR16);
    if (Unit == 0) break;
  }
  const UINTN ListLength = Read16(Option + LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET);
  if (Offset + ListLength > Size) return 0;
  // Whole nodes within the list, up to the first end node.
  const UINT8 *List = Option + Offset;
  UINTN Node = 0;
  for (;;) {
    if (Node + sizeof(EFI_DEVICE_PATH_PROTOCOL) > ListLength) return 0;
    const UINT16 NodeLength = Read16(List + Node + 2);
    if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Node + NodeLength > ListLength) return 0;
    Node += NodeLength;
    if (List[Node - NodeLength] == END_DEVICE_PATH_TYPE && List[Node - NodeLength + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
  }
  *PathOffset = Offset;
  return Node;
}

LoadOptionOutcome AddLoadOption(EFI_RUNTIME_SERVICES *Runtime, LoadOptionKind Kind, const CHAR16 *Description,
                                const EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  LoadOptionOutcome Outcome = {EFI_INVALID_PARAMETER, 0, false};
  if (Runtime == nullptr || Description == nullptr || FilePath == nullptr) return Outcome;
  const UINTN PathBytes = MeasureDevicePath(FilePath);
  if (PathBytes == 0 || PathBytes > 0xFFFF) return Outcome;
  UINTN OptionSize = 0;
  PoolPointer<UINT8> Option(BuildLoadOption(Description, FilePath, &OptionSize));
  if (!Option) {
    Outcome.Status = EFI_OUT_OF_RESOURCES;
    return Outcome;
  }

  // Everything is read before anything is written, so a failure here
  // leaves the store as it was.
  PoolPointer<UINT8> Taken(static_cast<UINT8 *>(PoolAllocateZeroed(kNumbers / 8)));
  if (!Taken) {
    Outcome.Status = EFI_OUT_OF_RESOURCES;
    return Outcome;
  }
  STORE_SCAN Scan;
  Outcome.Status = ScanOptions(Runtime, Kind, reinterpret_cast<const UINT8 *>(FilePath), PathBytes, Taken.Get(), &Scan);
  if (EFI_ERROR(Outcome.Status)) return Outcome;
  if (Scan.Found) {
    Outcome.Number = Scan.Existing;
    Outcome.AlreadyPresent = true;
    return Outcome;
  }
  UINTN Free = 0;
  while (Free < kNumbers && (Taken[Free / 8] & (1u << (Free % 8))) != 0) ++Free;
  if (Free == kNumbers) {
    Outcome.Status = EFI_OUT_OF_RESOURCES;
    return Outcome;
  }
  Outcome.Number = static_cast<UINT16>(Free);

  const CHAR16 *OrderName = LoadOptionOrderName(Kind);
  PoolPointer<UINT8> OldOrder;
  UINTN OldSize = 0;
  Outcome.Status = ReadGlobalVariable(Runtime, OrderName, &OldOrder, &OldSize);
  if (Outcome.Status == EFI_NOT_FOUND) {
    OldSize = 0;
  } else if (EFI_ERROR(Outcome.Status)) {
    return Outcome;
  }
  const UINTN OldCount = OldSize / sizeof(UINT16);
  PoolPointer<UINT16> Order(static_cast<UINT16 *>(PoolAllocate((OldCount + 1) * sizeof(UINT16))));
  if (!Order) {
    Outcome.Status = EFI_OUT_OF_RESOURCES;
    return Outcome;
  }
  UINTN Count = 0;
  Order[Count++] = Outcome.Number;
  for (UINTN I = 0; I < OldCount; ++I) {
    const UINT16 Entry = Read16(OldOrder.Get() + I * sizeof(UINT16));
    if (Entry != Outcome.Number) Order[Count++] = Entry;
  }

  const LOAD_OPTION_NAME Name = LoadOptionName(Kind, Outcome.Number);
  Outcome.Status = WriteGlobalVariable(Runtime, Name.Text, Option.Get(), OptionSize);
  if (EFI_ERROR(Outcome.Status)) return Outcome;
  Outcome.Status = WriteGlobalVariable(Runtime, OrderName, Order.Get(), Count * sizeof(UINT16));
  // An option outside the order is never booted: take it back.
  if (EFI_ERROR(Outcome.Status)) WriteGlobalVariable(Runtime, Name.Text, nullptr, 0);
  return Outcome;
}
