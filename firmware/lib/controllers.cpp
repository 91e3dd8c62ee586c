#include "controllers.h"

#include "firmware.h"
#include "log.h"

UINTN ConnectAllControllers() {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  EFI_STATUS Status = gBootServices->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    LogLine("connect: LocateHandleBuffer failed: ", StatusText{Status});
    return 0;
  }
  // Most handles have no driver to connect (EFI_NOT_FOUND); that is normal.
  for (UINTN I = 0; I < Count; ++I) gBootServices->ConnectController(Handles[I], nullptr, nullptr, TRUE);
  FreePoolIfSet(Handles);
  return Count;
}
