#include "load_option_check.h"

#include "firmware.h"
#include "platform/global_variable.h"
#include "platform/protocols/device_path.h"
#include "devicepath/device_path.h"
#include "text.h"

namespace {

// Option fields may sit at any address: read them as bytes.
UINT16 Read16(const UINT8 *Bytes) { return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8)); }
UINT32 Read32(const UINT8 *Bytes) { return Read16(Bytes) | (static_cast<UINT32>(Read16(Bytes + 2)) << 16); }

bool IsEndNode(const UINT8 *Node) { return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE; }

// Units of Text and its zero unit, compared at Bytes of which Available remain.
bool HoldsText(const UINT8 *Bytes, UINTN Available, const CHAR16 *Text) {
  const UINTN Units = TextLength(Text) + 1;
  if (Available < Units * sizeof(CHAR16)) return false;
  for (UINTN I = 0; I < Units; ++I) {
    if (Read16(Bytes + I * sizeof(CHAR16)) != Text[I]) return false;
  }
  return true;
}

}  // namespace

LOAD_OPTION_FAULT CheckLoadOption(const UINT8 *Option, UINTN Size, const EFI_DEVICE_PATH_PROTOCOL *VolumePath,
                                  const CHAR16 *Description, const CHAR16 *File) {
  if (Size < LOAD_OPTION_DESCRIPTION_OFFSET) return LOAD_OPTION_FAULT::TooShort;
  if (Read32(Option + LOAD_OPTION_ATTRIBUTES_OFFSET) != LOAD_OPTION_ACTIVE) return LOAD_OPTION_FAULT::NotActive;
  if (!HoldsText(Option + LOAD_OPTION_DESCRIPTION_OFFSET, Size - LOAD_OPTION_DESCRIPTION_OFFSET, Description)) {
    return LOAD_OPTION_FAULT::Description;
  }

  const UINTN ListStart = LOAD_OPTION_DESCRIPTION_OFFSET + (TextLength(Description) + 1) * sizeof(CHAR16);
  const UINTN ListLength = Read16(Option + LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET);
  if (ListStart + ListLength > Size) return LOAD_OPTION_FAULT::ListBeyondVariable;

  // The image's device path: whole nodes inside the list, up to the end node.
  const UINT8 *List = Option + ListStart;
  UINTN Offset = 0;
  UINTN LastNode = 0;
  for (;;) {
    if (Offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) > ListLength) return LOAD_OPTION_FAULT::NoEndNode;
    const UINT16 NodeLength = Read16(List + Offset + 2);
    if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return LOAD_OPTION_FAULT::NodeTooShort;
    if (Offset + NodeLength > ListLength) return LOAD_OPTION_FAULT::NodeBeyondList;
    if (IsEndNode(List + Offset)) break;
    LastNode = Offset;
    Offset += NodeLength;
  }
  const UINTN PathBytes = Offset + sizeof(EFI_DEVICE_PATH_PROTOCOL);
  if (PathBytes != ListLength) return LOAD_OPTION_FAULT::ListLongerThanPath;

  const UINTN VolumeSize = MeasureDevicePath(VolumePath);
  if (VolumeSize == 0) return LOAD_OPTION_FAULT::NotTheVolume;
  const UINTN VolumeBytes = VolumeSize - sizeof(EFI_DEVICE_PATH_PROTOCOL);
  if (LastNode != VolumeBytes || !BytesEqual(List, VolumePath, VolumeBytes)) return LOAD_OPTION_FAULT::NotTheVolume;

  const UINT8 *FileNode = List + LastNode;
  const UINTN FileNodeLength = Offset - LastNode;
  if (FileNode[0] != MEDIA_DEVICE_PATH || FileNode[1] != MEDIA_FILEPATH_DP ||
      FileNodeLength != sizeof(EFI_DEVICE_PATH_PROTOCOL) + (TextLength(File) + 1) * sizeof(CHAR16) ||
      !HoldsText(FileNode + sizeof(EFI_DEVICE_PATH_PROTOCOL), FileNodeLength - sizeof(EFI_DEVICE_PATH_PROTOCOL), File)) {
    return LOAD_OPTION_FAULT::NotTheFile;
  }

  if (Size != ListStart + ListLength) return LOAD_OPTION_FAULT::OptionalData;
  return LOAD_OPTION_FAULT::None;
}

const CHAR16 *LoadOptionFaultName(LOAD_OPTION_FAULT Fault) {
  switch (Fault) {
    case LOAD_OPTION_FAULT::None: return u"well-formed";
    case LOAD_OPTION_FAULT::TooShort: return u"shorter than its fixed fields";
    case LOAD_OPTION_FAULT::NotActive: return u"attributes not LOAD_OPTION_ACTIVE";
    case LOAD_OPTION_FAULT::Description: return u"description differs";
    case LOAD_OPTION_FAULT::ListBeyondVariable: return u"FilePathListLength beyond the variable";
    case LOAD_OPTION_FAULT::NodeTooShort: return u"a node shorter than its header";
    case LOAD_OPTION_FAULT::NodeBeyondList: return u"a node beyond FilePathListLength";
    case LOAD_OPTION_FAULT::NoEndNode: return u"no end node";
    case LOAD_OPTION_FAULT::ListLongerThanPath: return u"FilePathListLength longer than the path";
    case LOAD_OPTION_FAULT::NotTheVolume: return u"path not on the boot volume";
    case LOAD_OPTION_FAULT::NotTheFile: return u"file-path node differs";
    case LOAD_OPTION_FAULT::OptionalData: return u"optional data present";
  }
  return u"?";
}
