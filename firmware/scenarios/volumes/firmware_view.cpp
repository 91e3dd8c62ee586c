#include "firmware_view.h"

#include "scenario.h"
// After the support library, whose UEFI environment the public header takes.
#include "include/file_browse.h"
#include "support/device_kinds.h"
#include "support/lookups.h"
#include "platform/protocols/block_io.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/disk_info.h"
#include "platform/protocols/partition_info.h"
#include "platform/protocols/pci_io.h"
#include "platform/protocols/simple_file_system.h"
#include "platform/protocols/usb_io.h"

namespace {

constexpr EFI_GUID RecoveryPartitionType = {0xDE94BBA4, 0x06D1, 0x4D40, {0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC}};

void ReadLabel(EFI_HANDLE Handle, VOLUME_VIEW *View) {
  auto *FileSystem = InterfaceOn<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(Handle);
  OpenFile Root;
  if (FileSystem == nullptr || EFI_ERROR(FileSystem->OpenVolume(FileSystem, Root.Receive()))) return;
  UINTN Size = sizeof(View->Label) - sizeof(CHAR16);
  View->LabelRead = !EFI_ERROR(Root->GetInfo(Root.Get(), ProtocolGuid<EFI_FILE_SYSTEM_VOLUME_LABEL>(), &Size, View->Label));
  if (!View->LabelRead) View->Label[0] = 0;
}

bool IsRecoveryPartition(EFI_HANDLE Handle) {
  auto *Partition = InterfaceOn<EFI_PARTITION_INFO_PROTOCOL>(Handle);
  if (Partition == nullptr || Partition->Type != PARTITION_TYPE_GPT) return false;
  EFI_GUID Type;
  __builtin_memcpy(&Type, reinterpret_cast<const UINT8 *>(Partition) + offsetof(EFI_PARTITION_INFO_PROTOCOL, Info), sizeof(Type));
  return GuidEquals(Type, RecoveryPartitionType);
}

CHAR16 *ReadDeviceNameVariable(UINT64 DeviceTag) {
  CHAR16 Name[DEVICE_NAME_VARIABLE_NAME_UNITS];
  DeviceNameVariableName(DeviceTag, Name);
  UINT8 Data[DEVICE_NAME_VARIABLE_DATA_SIZE] = {};
  UINTN Size = sizeof(Data);
  if (EFI_ERROR(gRuntimeServices->GetVariable(Name, GuidPointer(DEVICE_NAME_VARIABLE_GUID), nullptr, &Size, Data))) return nullptr;
  // Data shorter than the buffer leaves a zero behind it; a full buffer
  // is cut at its last byte.
  Data[sizeof(Data) - 1] = 0;
  return WidenSigned8BitText(Data);
}

void DescribeUsb(VOLUME_VIEW *View) {
  View->UsbDevice = HandleOnPath<EFI_USB_IO_PROTOCOL>(View->DevicePath);
  if (View->UsbDevice == nullptr) return;  // nothing is written, not even the kind
  if (auto *BlockIo = InterfaceOn<EFI_BLOCK_IO_PROTOCOL>(View->UsbDevice)) {
    __builtin_memcpy(&View->DeviceTag, reinterpret_cast<const UINT8 *>(BlockIo) + USB_BLOCK_IO_DEVICE_TAG_OFFSET, sizeof(UINT64));
    View->HasDeviceTag = true;
    View->DeviceName = ReadDeviceNameVariable(View->DeviceTag);
  }
  if (View->DeviceName != nullptr) {
    // Both texts are the variable's, in buffers of their own.
    const UINTN Bytes = (TextLength(View->DeviceName) + 1) * sizeof(CHAR16);
    View->ProductName = static_cast<CHAR16 *>(PoolAllocateZeroed(Bytes));
    if (View->ProductName != nullptr) __builtin_memcpy(View->ProductName, View->DeviceName, Bytes);
    View->NamedByVariable = true;
    View->DeviceKind = DEVICE_KIND_USB;
    return;
  }
  auto *UsbIo = InterfaceOn<EFI_USB_IO_PROTOCOL>(View->UsbDevice);
  if (UsbIo == nullptr) return;
  View->DeviceKind = DEVICE_KIND_USB;
  EFI_USB_DEVICE_DESCRIPTOR Device = {};
  UINT16 *Languages = nullptr;
  UINT16 TableBytes = 0;
  if (EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device)) ||
      EFI_ERROR(UsbIo->UsbGetSupportedLanguages(UsbIo, &Languages, &TableBytes)) || Languages == nullptr || TableBytes < 2) {
    return;
  }
  UsbIo->UsbGetStringDescriptor(UsbIo, Languages[0], Device.StrManufacturer, &View->DeviceName);
  UsbIo->UsbGetStringDescriptor(UsbIo, Languages[0], Device.StrProduct, &View->ProductName);
}

void DescribeByController(VOLUME_VIEW *View) {
  HandleSnapshot Db;
  HandleSet Parents;
  FindParents(Db, View->Handle, &Parents);
  View->ParentCount = Parents.Count;
  if (Parents.Count == 0) return;
  View->DeviceName = ControllerNameByWalk(Db, Parents.Items[0], &View->NamingDriver);
  if (View->BaseClass == 0x01) View->DeviceKind = DEVICE_KIND_MASS_STORAGE;
  if (View->SubClass != 0x01 && View->SubClass != 0x06) return;
  auto *DiskInfo = InterfaceOn<EFI_DISK_INFO_PROTOCOL>(HandleOnPath<EFI_DISK_INFO_PROTOCOL>(View->DevicePath));
  if (DiskInfo == nullptr) return;
  UINT8 Inquiry[128] = {};
  UINT32 Size = sizeof(Inquiry);
  if (EFI_ERROR(DiskInfo->Inquiry(DiskInfo, Inquiry, &Size))) return;
  View->InquiryRead = true;
  View->PeripheralType = Inquiry[0] & INQUIRY_PERIPHERAL_TYPE_MASK;
  if (View->PeripheralType == INQUIRY_PERIPHERAL_TYPE_OPTICAL) View->DeviceKind = DEVICE_KIND_OPTICAL;
}

void Describe(VOLUME_VIEW *View) {
  auto *PciIo = InterfaceOn<EFI_PCI_IO_PROTOCOL>(HandleOnPath<EFI_PCI_IO_PROTOCOL>(View->DevicePath));
  UINT8 Header[64] = {};
  if (PciIo == nullptr || EFI_ERROR(PciIo->Pci.Read(PciIo, EfiPciIoWidthUint32, 0, 16, Header))) return;
  View->ProgrammingInterface = Header[PCI_CLASS_PROGRAMMING_INTERFACE_OFFSET];
  View->SubClass = Header[PCI_CLASS_SUBCLASS_OFFSET];
  View->BaseClass = Header[PCI_CLASS_BASE_CLASS_OFFSET];
  if (View->BaseClass == 0x0C && View->SubClass == 0x03) {
    View->Source = SourceUsb;
    DescribeUsb(View);
  } else if (View->BaseClass == 0x08 && View->SubClass == 0x05 && View->ProgrammingInterface == 0x01) {
    // No SD host controller is part of this zoo: a volume behind one would
    // need a producer of the platform's SD host protocol, which this
    // firmware lacks. Its view stays undescribed, and the zoo check fails
    // on its description.
    View->Source = SourceSd;
  } else {
    View->Source = SourceController;
    DescribeByController(View);
  }
}

}  // namespace

VOLUME_VIEWS::~VOLUME_VIEWS() {
  for (UINTN I = 0; I < Count; ++I) {
    FreePoolIfSet(Items[I].DeviceName);
    FreePoolIfSet(Items[I].ProductName);
  }
}

void ReadVolumeViews(VOLUME_VIEWS *Views) {
  HandleBuffer Handles;
  Views->Status = LocateHandles<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(&Handles);
  if (EFI_ERROR(Views->Status)) return;
  Views->Truncated = Handles.Count() > MaxVolumes;
  for (UINTN I = 0; I < Handles.Count() && I < MaxVolumes; ++I) {
    VOLUME_VIEW *View = &Views->Items[Views->Count++];
    View->Handle = Handles[I];
    View->DevicePath = InterfaceOn<EFI_DEVICE_PATH_PROTOCOL>(Handles[I]);
    ReadLabel(Handles[I], View);
    if (!BootSectorLabel(Handles[I], View->DiskLabel, sizeof(View->DiskLabel) / sizeof(View->DiskLabel[0]))) View->DiskLabel[0] = 0;
    View->Recovery = IsRecoveryPartition(Handles[I]);
    if (!View->Recovery && View->DevicePath != nullptr) Describe(View);
  }
}

UINTN DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) return 0;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
  UINTN Offset = 0;
  while (Offset < 4096) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Offset);
    const UINTN Length = DevicePathNodeLength(Node);
    if (Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) return Offset + 4;
    if (Length < 4) return 0;
    Offset += Length;
  }
  return 0;
}

void DeviceNameVariableName(UINT64 DeviceTag, CHAR16 (&Name)[DEVICE_NAME_VARIABLE_NAME_UNITS]) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (UINTN I = 0; I < 16; ++I) Name[I] = static_cast<CHAR16>(Digits[(DeviceTag >> (60 - 4 * I)) & 0xF]);
  Name[16] = 0;
}

CHAR16 *WidenSigned8BitText(const UINT8 *Text) {
  if (Text == nullptr) return nullptr;
  UINTN Length = 0;
  while (Text[Length] != 0) ++Length;
  auto *Wide = static_cast<CHAR16 *>(PoolAllocateZeroed((Length + 1) * sizeof(CHAR16)));
  if (Wide == nullptr) return nullptr;
  for (UINTN I = 0; I < Length; ++I) Wide[I] = static_cast<CHAR16>(static_cast<INT16>(static_cast<INT8>(Text[I])));
  return Wide;
}

const char *DeviceKindName(UINT16 Kind) {
  const DEVICE_KIND_TEXT *Known = FindDeviceKind(Kind);
  return Known != nullptr ? Known->Description : "(unknown)";
}
