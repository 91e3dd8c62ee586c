// Ties a protocol record to its GUID. A protocol record declared in
// platform/protocols carries `static constexpr EFI_GUID Guid`; a record that
// must stay plain C (the device path node) specialises ProtocolGuidValue.
// Code names the protocol type and the GUID follows from it.
#pragma once

#include "uefi_base.h"

template <typename Protocol>
inline constexpr EFI_GUID ProtocolGuidValue = Protocol::Guid;

// The firmware's services take `EFI_GUID *` although none of them writes
// through it; this hands out the protocol's constant GUID in that form.
template <typename Protocol>
inline EFI_GUID *ProtocolGuid() {
  return const_cast<EFI_GUID *>(&ProtocolGuidValue<Protocol>);
}

inline EFI_GUID *GuidPointer(const EFI_GUID &Guid) { return const_cast<EFI_GUID *>(&Guid); }

constexpr bool GuidEquals(const EFI_GUID &A, const EFI_GUID &B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) return false;
  for (int I = 0; I < 8; ++I) {
    if (A.Data4[I] != B.Data4[I]) return false;
  }
  return true;
}
