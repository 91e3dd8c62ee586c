// Finding the PCI controller in front of a volume and choosing how to
// describe the device behind it.
#include "storage_description.h"

#include "../devicepath/locate_on_path.h"
#include "../driver/support.h"
#include "../naming/relation_table.h"
#include "../platform/protocols/pci_io.h"
#include "storage_describers.h"

namespace {

EFI_STATUS ReadClassCode(EFI_HANDLE Controller, PciClassCode *Class) {
  EFI_PCI_IO_PROTOCOL *PciIo = nullptr;
  EFI_STATUS Status = GetHandleProtocol(Controller, &PciIo);
  if (EFI_ERROR(Status)) return Status;

  UINT32 Header[16] = {};
  Status = PciIo->Pci.Read(PciIo, EfiPciIoWidthUint32, 0, 16, Header);
  if (EFI_ERROR(Status)) return Status;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Header);
  Class->ProgrammingInterface = Bytes[PCI_CLASS_PROGRAMMING_INTERFACE_OFFSET];
  Class->SubClass = Bytes[PCI_CLASS_SUBCLASS_OFFSET];
  Class->BaseClass = Bytes[PCI_CLASS_BASE_CLASS_OFFSET];
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS DescribeStorageDevice(BROWSE_FILE_CONTEXT *Context, EFI_HANDLE FileSystemHandle) {
  RelationTable FreshWalks(RelationTable::Keeping::OneQuestion);
  return DescribeStorageDevice(&FreshWalks, Context, FileSystemHandle);
}

EFI_STATUS DescribeStorageDevice(RelationTable *Relations, BROWSE_FILE_CONTEXT *Context, EFI_HANDLE FileSystemHandle) {
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  EFI_STATUS Status = GetHandleProtocol(FileSystemHandle, &Path);
  if (EFI_ERROR(Status)) return Status;

  EFI_HANDLE Controller = nullptr;
  Status = LocateOnDevicePath<EFI_PCI_IO_PROTOCOL>(Path, &Controller);
  if (EFI_ERROR(Status)) return Status;

  PciClassCode Class = {};
  Status = ReadClassCode(Controller, &Class);
  if (EFI_ERROR(Status)) return Status;

  // The USB test ignores the programming interface: UHCI, OHCI, EHCI and
  // xHCI all carry USB mass storage.
  if (Class.BaseClass == PCI_CLASS_SERIAL_BUS && Class.SubClass == PCI_SUBCLASS_USB) return DescribeUsbDevice(Context, Path);
  if (Class.ProgrammingInterface == PCI_INTERFACE_SD_HOST_DMA && Class.SubClass == PCI_SUBCLASS_SD_HOST &&
      Class.BaseClass == PCI_CLASS_BASE_SYSTEM_PERIPHERAL) {
    return DescribeSdDevice(Context);
  }
  return DescribeControllerDevice(Relations, Context, FileSystemHandle, Path, Class);
}
