// The floor of a walk over the handle database: what the relation analysis
// must ask of the firmware, with none of its own bookkeeping.
#pragma once

#include <chrono>

#include "platform/uefi.h"

namespace bench {

// One LocateHandleBuffer (AllHandles), one ProtocolsPerHandle per handle,
// one OpenProtocolInformation per protocol, and a FreePool for each array
// handed out.
inline void BareWalk(EFI_BOOT_SERVICES *Boot) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(Boot->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles))) return;
  for (UINTN I = 0; I < Count; ++I) {
    EFI_GUID **Guids = nullptr;
    UINTN GuidCount = 0;
    if (EFI_ERROR(Boot->ProtocolsPerHandle(Handles[I], &Guids, &GuidCount))) continue;
    for (UINTN J = 0; J < GuidCount; ++J) {
      EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
      UINTN EntryCount = 0;
      if (!EFI_ERROR(Boot->OpenProtocolInformation(Handles[I], Guids[J], &Entries, &EntryCount))) Boot->FreePool(Entries);
    }
    Boot->FreePool(Guids);
  }
  Boot->FreePool(Handles);
}

inline double SecondsSince(std::chrono::steady_clock::time_point From) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

}  // namespace bench
