// Which handle on a device path carries a protocol.
#pragma once

#include "../support/lookups.h"
#include "device_path.h"

// LocateDevicePath for Protocol (the type gives the GUID) on a fresh copy
// of Path, so that the firmware never moves a caller's pointer: Device is
// the handle nearest the end of Path that carries Protocol. The service
// advances its own pointer, so the copy is released through the pointer
// CopyDevicePath returned, right after the call whatever its result. When
// no copy can be made (an invalid path, an exhausted pool) the service is
// asked with a NULL path and its answer is returned.
template <typename Protocol>
EFI_STATUS LocateOnDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HANDLE *Device) {
  PoolPointer<EFI_DEVICE_PATH_PROTOCOL> Copy(CopyDevicePath(Path));
  EFI_DEVICE_PATH_PROTOCOL *Remaining = Copy.Get();
  return gBootServices->LocateDevicePath(ProtocolGuid<Protocol>(), &Remaining, Device);
}
