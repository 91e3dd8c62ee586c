// Disks behind any other controller: the name of the volume's first parent
// controller, and the kind from the class code and the disk's inquiry data.
#include "../devicepath/locate_on_path.h"
#include "../driver/support.h"
#include "../naming/controller_name.h"
#include "../naming/handle_relations.h"
#include "../platform/protocols/disk_info.h"
#include "../platform/protocols/pci_io.h"
#include "storage_describers.h"

namespace {

constexpr UINT32 InquiryBufferSize = 128;

BOOLEAN InquiryReportsOptical(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  EFI_HANDLE Disk = nullptr;
  if (EFI_ERROR(LocateOnDevicePath<EFI_DISK_INFO_PROTOCOL>(Path, &Disk))) return FALSE;
  EFI_DISK_INFO_PROTOCOL *DiskInfo = nullptr;
  if (EFI_ERROR(GetHandleProtocol(Disk, &DiskInfo))) return FALSE;

  UINT8 Inquiry[InquiryBufferSize] = {};
  UINT32 Size = InquiryBufferSize;
  if (EFI_ERROR(DiskInfo->Inquiry(DiskInfo, Inquiry, &Size))) return FALSE;
  return (Inquiry[0] & INQUIRY_PERIPHERAL_TYPE_MASK) == INQUIRY_PERIPHERAL_TYPE_OPTICAL;
}

}  // namespace

EFI_STATUS DescribeControllerDevice(RelationTable *Relations, BROWSE_FILE_CONTEXT *Context, EFI_HANDLE FileSystemHandle,
                                    const EFI_DEVICE_PATH_PROTOCOL *Path, const PciClassCode &Class) {
  UINTN ParentCount = 0;
  PoolPointer<EFI_HANDLE> Parents;
  EFI_STATUS Status = Relations->Find(nullptr, FileSystemHandle, RELATION_PARENT, &ParentCount, Parents.Receive());
  if (EFI_ERROR(Status)) return Status;

  // Only the first parent is asked, however many there are: it is the disk
  // (or the disk behind the partition) that the volume was made on.
  CHAR16 *Name = nullptr;
  LookUpControllerName(Relations, Parents.Get()[0], &Name);
  Context->DeviceName = Name;
  if (Class.BaseClass == PCI_CLASS_MASS_STORAGE) Context->DeviceKind = DEVICE_KIND_MASS_STORAGE;
  Parents.Reset();

  // IDE and Serial ATA disks answer a SCSI-style inquiry. The subclass
  // alone decides whether to ask: the inquiry is cheap and only an optical
  // drive answers with type 5.
  if ((Class.SubClass == PCI_SUBCLASS_IDE || Class.SubClass == PCI_SUBCLASS_SATA) && InquiryReportsOptical(Path)) {
    Context->DeviceKind = DEVICE_KIND_OPTICAL;
  }
  return EFI_SUCCESS;
}
