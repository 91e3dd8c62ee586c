#include "demo.h"

FILE_BROWSE_PROTOCOL *ShowProtocol() {
  EFI_GUID Guid = FILE_BROWSE_PROTOCOL_GUID;
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBootServices->LocateProtocol(&Guid, nullptr, &Interface);
  LogLine("LocateProtocol(088C3203-070F-4ED1-8CCB-1F53962083DB): ", StatusText{Status});
  if (EFI_ERROR(Status) || Interface == nullptr) return nullptr;

  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  Status = gBootServices->LocateHandleBuffer(ByProtocol, &Guid, nullptr, &Count, &Handles);
  LogLine("  interface at      ", Hex{reinterpret_cast<UINTN>(Interface)});
  for (UINTN I = 0; !EFI_ERROR(Status) && I < Count; ++I) {
    LogLine("  on handle         ", Hex{reinterpret_cast<UINTN>(Handles[I])});
  }
  LogLine("  driver image      ", Hex{reinterpret_cast<UINTN>(gDriverImageHandle)});
  FreePoolIfSet(Handles);
  return static_cast<FILE_BROWSE_PROTOCOL *>(Interface);
}
