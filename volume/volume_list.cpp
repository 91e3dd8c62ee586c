// GetVolumeList: every volume of the machine with the storage device behind
// it, after waking removable media so that a newly inserted medium has its
// file system by the time the volumes are counted.
#include "../devicepath/device_path.h"
#include "../driver/entry_list.h"
#include "../driver/support.h"
#include "../driver/task_priority.h"
#include "../naming/relation_table.h"
#include "../platform/protocols/block_io.h"
#include "../platform/protocols/file.h"
#include "../platform/protocols/partition_info.h"
#include "../platform/protocols/simple_file_system.h"
#include "storage_description.h"
#include "volume_list.h"

namespace {

// Partitions of recovery environments, never offered for browsing.
constexpr EFI_GUID RecoveryPartitionTypeGuid = {0xDE94BBA4, 0x06D1, 0x4D40, {0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC}};
// The first guess for the label record: a label of 92 units.
constexpr UINTN FirstLabelSize = 200;

// Reading block 0 makes a removable device's driver notice a medium that
// was inserted or removed since its last access, and install or remove the
// file system on it. Neither the status nor the data matter, but the read
// must reach the device: a buffer off the media's IoAlign boundary is
// refused before it does, and the change goes unnoticed. A device whose
// block the pool cannot give a buffer for (a nonsense block size of 2 GiB,
// say, or an IoAlign that is no power of two) is passed over: one odd
// device must not hide every volume. A block size of 0 is still read, with
// a buffer for 0 bytes: some USB card readers report it while no card is
// in, and for them that zero-length read is what wakes the medium up, so a
// card inserted later is noticed.
void TouchRemovableMedia() {
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_BLOCK_IO_PROTOCOL>(&Handles))) return;
  for (UINTN Index = 0; Index < Handles.Count(); ++Index) {
    EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
    if (EFI_ERROR(GetHandleProtocol(Handles[Index], &BlockIo)) || BlockIo->Media == nullptr) continue;
    // Media present or not, whole device or partition: every removable
    // handle is read.
    const EFI_BLOCK_IO_MEDIA *Media = BlockIo->Media;
    if (!Media->RemovableMedia) continue;
    IoBuffer Block(Media->BlockSize, Media->IoAlign);
    if (Block.Get() == nullptr) continue;
    BlockIo->ReadBlocks(BlockIo, Media->MediaId, 0, Media->BlockSize, Block.Get());
  }
}

BOOLEAN IsRecoveryPartition(EFI_HANDLE Handle) {
  EFI_PARTITION_INFO_PROTOCOL *Partition = nullptr;
  if (EFI_ERROR(GetHandleProtocol(Handle, &Partition))) return FALSE;
  return Partition->Type == PARTITION_TYPE_GPT && GuidEquals(Partition->Info.Gpt.PartitionTypeGUID, RecoveryPartitionTypeGuid);
}

EFI_FILE_PROTOCOL *OpenRoot(EFI_HANDLE Handle) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = nullptr;
  if (EFI_ERROR(GetHandleProtocol(Handle, &FileSystem))) return nullptr;
  EFI_FILE_PROTOCOL *Root = nullptr;
  if (EFI_ERROR(FileSystem->OpenVolume(FileSystem, &Root))) return nullptr;
  return Root;
}

// The EFI_FILE_SYSTEM_VOLUME_LABEL record, grown to whatever size the file
// system asks for; NULL when the query fails.
VOID *ReadVolumeLabel(EFI_FILE_PROTOCOL *Root) { return GetFileInfo<EFI_FILE_SYSTEM_VOLUME_LABEL>(Root, FirstLabelSize); }

// A volume entry for Handle; NULL only when the entry record itself cannot
// be had. Every other failure leaves its field NULL and the entry listed.
BROWSE_ENTRY *DescribeVolume(EFI_HANDLE Handle, RelationTable *Relations) {
  BROWSE_ENTRY *Entry = NewBrowseEntry();
  if (Entry == nullptr) return nullptr;
  BROWSE_FILE_CONTEXT &Context = Entry->Context;
  Context.IsRoot = TRUE;
  Context.IsDirectory = TRUE;
  Context.FileHandle = OpenRoot(Handle);
  Context.Path = TextDuplicate(u"\\");

  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  if (EFI_ERROR(GetHandleProtocol(Handle, &Path))) Path = nullptr;
  Context.DevicePath = CopyDevicePath(Path);

  // A volume is listed however little is known about its device.
  DescribeStorageDevice(Relations, &Context, Handle);

  if (Context.FileHandle != nullptr) Context.VolumeLabel = ReadVolumeLabel(Context.FileHandle);
  return Entry;
}

// The list being built. Unless it is handed out, the roots opened for it
// are closed when it goes, before its entries are released: no caller will
// ever see them.
class PendingVolumes : public PendingEntryList {
 public:
  ~PendingVolumes() {
    BROWSE_ENTRY *First = this->First();
    if (First == nullptr) return;
    BROWSE_LIST_LINK *Link = &First->Link;
    do {
      EFI_FILE_PROTOCOL *Root = EntryFromLink(Link)->Context.FileHandle;
      if (Root != nullptr) Root->Close(Root);
      Link = Link->Forward;
    } while (Link != &First->Link);
  }
};

}  // namespace

EFI_STATUS EFIAPI GetVolumeList(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List, UINTN *Count) {
  (void)This;
  // Every relation question of the call is answered from this one table,
  // whose snapshot is made at the first of them and released when the call
  // returns.
  RelationTable Relations;
  return ListVolumes(&Relations, List, Count);
}

EFI_STATUS ListVolumes(RelationTable *Relations, BROWSE_ENTRY **List, UINTN *Count) {
  if (List == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  // Every interface below belongs to a device that may leave meanwhile:
  // its removal waits until the list is built (task_priority.h).
  CallbackTplScope Priority;
  if (!Priority.Entered()) return EFI_UNSUPPORTED;

  TouchRemovableMedia();

  // Only EFI_NOT_FOUND says the machine has no volume. Any other failure
  // (an exhausted pool above all) says nothing about the volumes, and an
  // empty list would tell the front end there are none.
  HandleBuffer Handles;
  EFI_STATUS Status = LocateHandles<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(&Handles);
  if (Status == EFI_NOT_FOUND) {
    *List = nullptr;
    *Count = 0;
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) return Status;

  PendingVolumes Volumes;
  for (UINTN Index = 0; Index < Handles.Count(); ++Index) {
    EFI_HANDLE Handle = Handles[Index];
    if (IsRecoveryPartition(Handle)) continue;
    BROWSE_ENTRY *Entry = DescribeVolume(Handle, Relations);
    if (Entry == nullptr) return EFI_OUT_OF_RESOURCES;
    Volumes.Append(Entry);
  }

  *Count = Volumes.Count();
  *List = Volumes.Release();
  return EFI_SUCCESS;
}
