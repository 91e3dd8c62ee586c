#include "driver_options.h"

#include "platform/global_variable.h"
#include "text.h"

namespace {

constexpr CHAR16 Prefix[] = u"Driver";
constexpr UINTN PrefixUnits = sizeof(Prefix) / sizeof(CHAR16) - 1;

// The number of a Driver#### name, which the specification spells with
// upper-case digits only; FALSE for any other name.
bool DriverOptionNumber(const CHAR16 *Name, UINT16 *Number) {
  for (UINTN I = 0; I < PrefixUnits; ++I) {
    if (Name[I] != Prefix[I]) return false;
  }
  UINT16 Value = 0;
  for (UINTN I = 0; I < LOAD_OPTION_NUMBER_DIGITS; ++I) {
    const CHAR16 Unit = Name[PrefixUnits + I];
    UINT16 Digit;
    if (Unit >= u'0' && Unit <= u'9') {
      Digit = Unit - u'0';
    } else if (Unit >= u'A' && Unit <= u'F') {
      Digit = Unit - u'A' + 10;
    } else {
      return false;
    }
    Value = static_cast<UINT16>(Value << 4 | Digit);
  }
  if (Name[PrefixUnits + LOAD_OPTION_NUMBER_DIGITS] != 0) return false;
  *Number = Value;
  return true;
}

}  // namespace

DRIVER_OPTION_NAME DriverOptionName(UINT16 Number) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  DRIVER_OPTION_NAME Name = {};
  for (UINTN I = 0; I < PrefixUnits; ++I) Name.Text[I] = Prefix[I];
  for (UINTN I = 0; I < LOAD_OPTION_NUMBER_DIGITS; ++I) {
    Name.Text[PrefixUnits + I] = static_cast<CHAR16>(Digits[(Number >> (12 - 4 * I)) & 0xF]);
  }
  return Name;
}

EFI_STATUS ReadGlobalVariable(const CHAR16 *Name, PoolPointer<UINT8> *Data, UINTN *Size, UINT32 *Attributes) {
  UINTN Needed = 0;
  EFI_STATUS Status = gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), nullptr, &Needed, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(Status) ? Status : EFI_PROTOCOL_ERROR;

  PoolPointer<UINT8> Buffer(static_cast<UINT8 *>(PoolAllocateZeroed(Needed)));
  if (Buffer.Get() == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Got = Needed;
  UINT32 Kept = 0;
  Status = gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), &Kept, &Got, Buffer.Get());
  if (EFI_ERROR(Status)) return Status;
  Data->Reset(Buffer.Release());
  *Size = Got;
  *Attributes = Kept;
  return EFI_SUCCESS;
}

EFI_STATUS WriteGlobalVariable(const CHAR16 *Name, const VOID *Data, UINTN Size) {
  return gRuntimeServices->SetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), DriverOptionAttributes, Size,
                                       const_cast<VOID *>(Data));
}

UINTN ListDriverOptions(UINT16 *Numbers, UINTN Capacity) {
  UINTN BufferSize = 64 * sizeof(CHAR16);
  PoolPointer<CHAR16> Name(static_cast<CHAR16 *>(PoolAllocateZeroed(BufferSize)));
  EFI_GUID Vendor = {};
  UINTN Count = 0;
  while (Name.Get() != nullptr) {
    UINTN NameSize = BufferSize;
    EFI_STATUS Status = gRuntimeServices->GetNextVariableName(&NameSize, Name.Get(), &Vendor);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      // The walk goes on from the name the buffer holds, so a larger buffer
      // starts with it.
      auto *Larger = static_cast<CHAR16 *>(PoolAllocateZeroed(NameSize));
      if (Larger == nullptr) break;
      __builtin_memcpy(Larger, Name.Get(), BufferSize);
      Name.Reset(Larger);
      BufferSize = NameSize;
      continue;
    }
    if (EFI_ERROR(Status)) break;
    UINT16 Number;
    if (GuidEquals(Vendor, EFI_GLOBAL_VARIABLE) && DriverOptionNumber(Name.Get(), &Number) && Count < Capacity) {
      Numbers[Count++] = Number;
    }
  }
  return Count;
}

UINTN ReadDriverOrder(UINT16 *Order, UINTN Capacity) {
  PoolPointer<UINT8> Data;
  UINTN Size = 0;
  UINT32 Attributes = 0;
  if (EFI_ERROR(ReadGlobalVariable(u"DriverOrder", &Data, &Size, &Attributes))) return 0;
  UINTN Count = 0;
  for (; Count < Capacity && (Count + 1) * sizeof(UINT16) <= Size; ++Count) {
    __builtin_memcpy(&Order[Count], Data.Get() + Count * sizeof(UINT16), sizeof(UINT16));
  }
  return Count;
}
