// LocateDevicePath: which handle carrying a protocol lies closest to a
// device path, by whole device-path nodes.
#include <cstring>

#include "platform/protocols/device_path.h"
#include "testbed.h"

namespace testbed {

namespace {

bool IsEnd(const EFI_DEVICE_PATH_PROTOCOL *Node) { return Node->Type == END_DEVICE_PATH_TYPE; }

// A node whose length does not even cover its header cannot be stepped
// over; both walks below stop there as at an End node.
bool Stops(const EFI_DEVICE_PATH_PROTOCOL *Node) { return IsEnd(Node) || DevicePathNodeLength(Node) < sizeof(EFI_DEVICE_PATH_PROTOCOL); }

const EFI_DEVICE_PATH_PROTOCOL *Next(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const UINT8 *>(Node) + DevicePathNodeLength(Node));
}

// The bytes Prefix (a handle's path, End node excluded) covers when every
// one of its nodes equals the node at the same place in Path; -1 when it
// is no prefix of Path.
long PrefixBytes(const EFI_DEVICE_PATH_PROTOCOL *Prefix, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  long Bytes = 0;
  while (!Stops(Prefix)) {
    if (Stops(Path)) return -1;
    const UINT16 Length = DevicePathNodeLength(Prefix);
    if (DevicePathNodeLength(Path) != Length || std::memcmp(Prefix, Path, Length) != 0) return -1;
    Bytes += Length;
    Prefix = Next(Prefix);
    Path = Next(Path);
  }
  return Bytes;
}

EFI_STATUS EFIAPI LocateDevicePath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath, EFI_HANDLE *Device) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::LocateDevicePath)) return *Fault;
  if (Protocol == nullptr || DevicePath == nullptr || *DevicePath == nullptr || Device == nullptr) return EFI_INVALID_PARAMETER;

  HandleDatabase &Handles = Firmware.Handles();
  EFI_HANDLE Best = nullptr;
  long BestBytes = -1;
  for (EFI_HANDLE Handle : Handles.Handles(Protocol)) {
    const auto *Path = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Handles.Interface(Handle, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>));
    if (Path == nullptr) continue;
    // Strictly longer: of two handles with the same path the first in the
    // database wins.
    const long Bytes = PrefixBytes(Path, *DevicePath);
    if (Bytes > BestBytes) {
      Best = Handle;
      BestBytes = Bytes;
    }
  }
  if (Best == nullptr) return EFI_NOT_FOUND;
  *Device = Best;
  *DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<UINT8 *>(*DevicePath) + BestBytes);
  return EFI_SUCCESS;
}

}  // namespace

void InstallDevicePathServices(EFI_BOOT_SERVICES &Boot) { Boot.LocateDevicePath = LocateDevicePath; }

}  // namespace testbed
