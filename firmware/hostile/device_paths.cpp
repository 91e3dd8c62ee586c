#include "hostile.h"
#include "owners.h"

UINTN PathBytesBeforeEnd(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
  UINTN Size = 0;
  for (;;) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Size);
    if (Node->Type == END_DEVICE_PATH_TYPE) return Size;
    const UINT16 Length = DevicePathNodeLength(Node);
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return Size;
    Size += Length;
  }
}

EFI_DEVICE_PATH_PROTOCOL *AppendNode(const EFI_DEVICE_PATH_PROTOCOL *Base, const VOID *Node, UINTN NodeBytes) {
  const UINTN BaseBytes = Base == nullptr ? 0 : PathBytesBeforeEnd(Base);
  auto *Path = static_cast<UINT8 *>(AllocateZeroedPool(BaseBytes + NodeBytes + sizeof(EFI_DEVICE_PATH_PROTOCOL)));
  if (Path == nullptr) return nullptr;
  if (BaseBytes != 0) __builtin_memcpy(Path, Base, BaseBytes);
  __builtin_memcpy(Path + BaseBytes, Node, NodeBytes);
  auto *End = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path + BaseBytes + NodeBytes);
  End->Type = END_DEVICE_PATH_TYPE;
  End->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(End, sizeof(EFI_DEVICE_PATH_PROTOCOL));
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
}

EFI_DEVICE_PATH_PROTOCOL *FakePciPath(UINT8 Device) {
  // VenHw(B586AB8D-9A42-403E-96D0-0478D10E3294): our own root.
  const UINT8 Vendor[20] = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0, 0x8D, 0xAB, 0x86, 0xB5, 0x42, 0x9A,
                            0x3E, 0x40, 0x96, 0xD0, 0x04, 0x78, 0xD1, 0x0E, 0x32, 0x94};
  const UINT8 Pci[6] = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0 /* function */, Device};
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> Root(AppendNode(nullptr, Vendor, sizeof(Vendor)));
  if (Root.Get() == nullptr) return nullptr;
  return AppendNode(Root.Get(), Pci, sizeof(Pci));
}
