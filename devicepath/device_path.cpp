#include "device_path.h"

#include "../support/lookups.h"
#include "../support/pool.h"
#include "../support/text.h"

namespace {

// The empty path: one End Entire node, in read-only data.
constexpr EFI_DEVICE_PATH_PROTOCOL EndEntireNode = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};

constexpr UINT64 MaxTotal = ~static_cast<UINT64>(0);
// A node of this many bytes or more cannot carry its length in 16 bits.
constexpr UINTN FileNameUnitLimit = 32765;

bool IsEndEntire(const UINT8 *Node) { return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE; }

UINT16 NodeLength(const UINT8 *Node) { return DevicePathNodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node)); }

// Walks a path to its End Entire node. Returns the offset of that node, or
// nothing (false) when the path is malformed.
bool FindEndNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT64 *EndOffset) {
  if (Path == nullptr) return false;
  const auto *Start = reinterpret_cast<const UINT8 *>(Path);
  UINT64 Total = 0;
  const UINT8 *Node = Start;
  while (!IsEndEntire(Node)) {
    UINT16 Length = NodeLength(Node);
    // A short node would never advance the walk, or would overlap its own
    // header.
    if (Length < 4) return false;
    if (Length > MaxTotal - Total) return false;
    Total += Length;
    if (Total > MaxTotal - 4) return false;
    if (Node[0] == MEDIA_DEVICE_PATH && Node[1] == MEDIA_FILEPATH_DP && (Node[Length - 2] | Node[Length - 1]) != 0) return false;
    Node += Length;
  }
  if (NodeLength(Node) != 4) return false;
  *EndOffset = Total;
  return true;
}

}  // namespace

BOOLEAN CheckDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINT64 EndOffset;
  return FindEndNode(Path, &EndOffset) ? TRUE : FALSE;
}

UINTN MeasureDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINT64 EndOffset;
  if (!FindEndNode(Path, &EndOffset)) return 0;
  return static_cast<UINTN>(EndOffset + 4);
}

EFI_DEVICE_PATH_PROTOCOL *CopyDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN Size = MeasureDevicePath(Path);
  if (Size == 0) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocateCopy(Size, Path));
}

EFI_DEVICE_PATH_PROTOCOL *JoinDevicePaths(const EFI_DEVICE_PATH_PROTOCOL *First, const EFI_DEVICE_PATH_PROTOCOL *Second) {
  if (First == nullptr) return CopyDevicePath(Second != nullptr ? Second : &EndEntireNode);
  if (Second == nullptr) return CopyDevicePath(First);

  UINTN FirstSize = MeasureDevicePath(First);
  UINTN SecondSize = MeasureDevicePath(Second);
  if (FirstSize == 0 || SecondSize == 0) return nullptr;
  // Both sizes fit the address space as readable memory, so their sum less
  // one end node cannot wrap.
  auto *Joined = static_cast<UINT8 *>(PoolAllocate(FirstSize + SecondSize - 4));
  if (Joined == nullptr) return nullptr;
  CopyBytes(Joined, First, FirstSize);
  CopyBytes(Joined + FirstSize - 4, Second, SecondSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Joined);
}

EFI_DEVICE_PATH_PROTOCOL *BuildFileDevicePath(EFI_HANDLE Device, const CHAR16 *FileName) {
  return BuildFileDevicePathOfLength(Device, FileName, TextLength(FileName));
}

EFI_DEVICE_PATH_PROTOCOL *BuildFileDevicePathOfLength(EFI_HANDLE Device, const CHAR16 *FileName, UINTN Units) {
  if (Units >= FileNameUnitLimit) return nullptr;

  const UINTN NodeSize = 2 * Units + 6;
  const UINTN BlockSize = NodeSize + 4;
  // GetDirectoryList builds one of these for every entry it lists: the
  // block is filled and copied without calls into other files.
  PoolPointer<UINT8> FileNode(static_cast<UINT8 *>(PoolAllocate(BlockSize)));
  if (!FileNode) return nullptr;
  auto *Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(FileNode.Get());
  Node->Type = MEDIA_DEVICE_PATH;
  Node->SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(Node, static_cast<UINT16>(NodeSize));
  CopyBytesInline(FileNode.Get() + 4, FileName, 2 * Units + 2);
  CopyBytesInline(FileNode.Get() + NodeSize, &EndEntireNode, 4);

  EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr;
  if (Device != nullptr && EFI_ERROR(GetHandleProtocol(Device, &DevicePath))) DevicePath = nullptr;
  if (DevicePath != nullptr) return JoinDevicePaths(DevicePath, Node);
  // Joined to nothing, the block is copied whole. It is well formed as just
  // built (a node ending in the name's zero unit, then the end node), so it
  // needs no second walk to be measured.
  auto *Copy = static_cast<UINT8 *>(PoolAllocate(BlockSize));
  if (Copy != nullptr) CopyBytesInline(Copy, FileNode.Get(), BlockSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Copy);
}

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathNodes(const EFI_DEVICE_PATH_PROTOCOL *Base, const VOID *Nodes, UINTN NodeBytes) {
  UINTN BaseBytes = 0;
  if (Base != nullptr) {
    const UINTN BaseSize = MeasureDevicePath(Base);
    if (BaseSize == 0) return nullptr;
    BaseBytes = BaseSize - 4;
  }
  auto *Path = static_cast<UINT8 *>(PoolAllocate(BaseBytes + NodeBytes + 4));
  if (Path == nullptr) return nullptr;
  CopyBytes(Path, Base, BaseBytes);
  CopyBytes(Path + BaseBytes, Nodes, NodeBytes);
  CopyBytes(Path + BaseBytes + NodeBytes, &EndEntireNode, 4);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
}
