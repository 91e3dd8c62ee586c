#include "driver_options.h"

#include "platform/global_variable.h"
#include "text.h"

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

EFI_STATUS DeleteGlobalVariable(const CHAR16 *Name) {
  return gRuntimeServices->SetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), LoadOptionVariableAttributes, 0, nullptr);
}

EFI_STATUS WriteDriverOrder(const UINT16 *Order, UINTN Count) {
  if (Count == 0) return DeleteGlobalVariable(u"DriverOrder");
  return gRuntimeServices->SetVariable(const_cast<CHAR16 *>(u"DriverOrder"), GuidPointer(EFI_GLOBAL_VARIABLE), LoadOptionVariableAttributes,
                                       Count * sizeof(UINT16), const_cast<UINT16 *>(Order));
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
    if (GuidEquals(Vendor, EFI_GLOBAL_VARIABLE) && LoadOptionNumber(LoadOptionKind::Driver, Name.Get(), &Number) && Count < Capacity) {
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
