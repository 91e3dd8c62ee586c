#include "device_path.h"

#include "pool.h"
#include "text.h"

namespace {

constexpr UINTN EndNodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);

bool IsEndEntire(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

}  // namespace

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Limit) {
  if (Path == nullptr) return 0;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
  UINTN Size = 0;
  for (;;) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Size);
    UINTN Length = DevicePathNodeLength(Node);
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Size + Length > Limit) return 0;
    Size += Length;
    if (IsEndEntire(Node)) return Size;
  }
}

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathNodes(const EFI_DEVICE_PATH_PROTOCOL *Base, const VOID *Nodes, UINTN NodeBytes) {
  UINTN BaseBytes = 0;
  if (Base != nullptr) {
    const UINTN BaseSize = DevicePathSize(Base);
    if (BaseSize == 0) return nullptr;
    BaseBytes = BaseSize - EndNodeSize;
  }
  auto *Path = static_cast<UINT8 *>(PoolAllocate(BaseBytes + NodeBytes + EndNodeSize));
  if (Path == nullptr) return nullptr;
  CopyBytes(Path, Base, BaseBytes);
  CopyBytes(Path + BaseBytes, Nodes, NodeBytes);
  auto *End = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path + BaseBytes + NodeBytes);
  End->Type = END_DEVICE_PATH_TYPE;
  End->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(End, EndNodeSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
}

EFI_DEVICE_PATH_PROTOCOL *AppendFilePathNode(const EFI_DEVICE_PATH_PROTOCOL *Base, const CHAR16 *Name) {
  const UINTN NameBytes = (TextLength(Name) + 1) * sizeof(CHAR16);
  const UINTN NodeBytes = sizeof(EFI_DEVICE_PATH_PROTOCOL) + NameBytes;
  if (NodeBytes > 0xFFFF) return nullptr;
  auto *Node = static_cast<UINT8 *>(PoolAllocate(NodeBytes));
  if (Node == nullptr) return nullptr;
  auto *Header = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Node);
  Header->Type = MEDIA_DEVICE_PATH;
  Header->SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(Header, static_cast<UINT16>(NodeBytes));
  // The name may sit at an odd address in the node: bytes, not units.
  CopyBytes(Node + sizeof(EFI_DEVICE_PATH_PROTOCOL), Name, NameBytes);
  EFI_DEVICE_PATH_PROTOCOL *Path = AppendDevicePathNodes(Base, Node, NodeBytes);
  gBootServices->FreePool(Node);
  return Path;
}
