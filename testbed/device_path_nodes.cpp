#include "device_path_nodes.h"

#include <cstring>
#include <utility>

namespace testbed {

namespace {

// A node of Type/SubType whose data is Fields, each copied as its bytes in
// order with no padding: device-path nodes are packed.
DevicePathNodes Node(UINT8 Type, UINT8 SubType, std::initializer_list<std::pair<const void *, size_t>> Fields) {
  DevicePathNodes Bytes = {Type, SubType, 0, 0};
  for (auto [Data, Size] : Fields) {
    const auto *From = static_cast<const UINT8 *>(Data);
    Bytes.insert(Bytes.end(), From, From + Size);
  }
  SetDevicePathNodeLength(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data()), static_cast<UINT16>(Bytes.size()));
  return Bytes;
}

template <typename T>
std::pair<const void *, size_t> F(const T &Value) {
  return {&Value, sizeof(T)};
}

std::pair<const void *, size_t> F(const std::vector<UINT8> &Bytes) { return {Bytes.data(), Bytes.size()}; }

// Hard-drive node: the signature field is 16 bytes whatever its type.
DevicePathNodes HardDriveNode(UINT32 Number, UINT64 Start, UINT64 Size, const UINT8 (&Signature)[16], UINT8 MbrType, UINT8 SignatureType) {
  return Node(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, {F(Number), F(Start), F(Size), F(Signature), F(MbrType), F(SignatureType)});
}

}  // namespace

DevicePathNodes Join(DevicePathNodes Path, const DevicePathNodes &More) {
  Path.insert(Path.end(), More.begin(), More.end());
  return Path;
}

std::vector<UINT8> Terminated(DevicePathNodes Nodes) {
  Nodes.insert(Nodes.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return Nodes;
}

DevicePathNodes PciRootNode(UINT32 Uid) {
  const UINT32 Hid = 0x0A0341D0;  // PNP0A03 in compressed EISA form
  return Node(ACPI_DEVICE_PATH, ACPI_DP, {F(Hid), F(Uid)});
}

DevicePathNodes PciNode(UINT8 Device, UINT8 Function) { return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {F(Function), F(Device)}); }

DevicePathNodes SataNode(UINT16 Port, UINT16 MultiplierPort, UINT16 Lun) {
  return Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, {F(Port), F(MultiplierPort), F(Lun)});
}

DevicePathNodes AtaNode(bool Secondary, bool Slave, UINT16 Lun) {
  const UINT8 Channel = Secondary, Device = Slave;
  return Node(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, {F(Channel), F(Device), F(Lun)});
}

DevicePathNodes NvmeNode(UINT32 NamespaceId, UINT64 Eui64) {
  return Node(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, {F(NamespaceId), F(Eui64)});
}

DevicePathNodes UsbNode(UINT8 ParentPortNumber, UINT8 InterfaceNumber) {
  return Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, {F(ParentPortNumber), F(InterfaceNumber)});
}

DevicePathNodes SdNode(UINT8 SlotNumber) { return Node(MESSAGING_DEVICE_PATH, MSG_SD_DP, {F(SlotNumber)}); }

DevicePathNodes EmmcNode(UINT8 SlotNumber) { return Node(MESSAGING_DEVICE_PATH, MSG_EMMC_DP, {F(SlotNumber)}); }

DevicePathNodes ScsiNode(UINT16 Pun, UINT16 Lun) { return Node(MESSAGING_DEVICE_PATH, MSG_SCSI_DP, {F(Pun), F(Lun)}); }

DevicePathNodes GptPartitionNode(UINT32 Number, UINT64 Start, UINT64 Size, const EFI_GUID &Signature) {
  UINT8 Bytes[16];
  static_assert(sizeof(EFI_GUID) == sizeof(Bytes));
  std::memcpy(Bytes, &Signature, sizeof(Bytes));
  return HardDriveNode(Number, Start, Size, Bytes, /*MbrType=*/2, /*SignatureType=*/2);
}

DevicePathNodes MbrPartitionNode(UINT32 Number, UINT64 Start, UINT64 Size, UINT32 DiskSignature) {
  UINT8 Bytes[16] = {};
  std::memcpy(Bytes, &DiskSignature, sizeof(DiskSignature));
  return HardDriveNode(Number, Start, Size, Bytes, /*MbrType=*/1, /*SignatureType=*/1);
}

DevicePathNodes CdromNode(UINT32 BootEntry, UINT64 PartitionStart, UINT64 PartitionSize) {
  return Node(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, {F(BootEntry), F(PartitionStart), F(PartitionSize)});
}

DevicePathNodes HardwareVendorNode(const EFI_GUID &Vendor, const std::vector<UINT8> &Data) {
  return Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {F(Vendor), F(Data)});
}

DevicePathNodes MessagingVendorNode(const EFI_GUID &Vendor, const std::vector<UINT8> &Data) {
  return Node(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {F(Vendor), F(Data)});
}

DevicePathNodes MediaVendorNode(const EFI_GUID &Vendor, const std::vector<UINT8> &Data) {
  return Node(MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, {F(Vendor), F(Data)});
}

DevicePathNodes RamDiskNode(UINT64 StartingAddress, UINT64 EndingAddress, const EFI_GUID &DiskType, UINT16 Instance) {
  return Node(MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP, {F(StartingAddress), F(EndingAddress), F(DiskType), F(Instance)});
}

DevicePathNodes FilePathNode(const std::u16string &PathName) {
  const UINT16 Zero = 0;
  return Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {{PathName.data(), PathName.size() * sizeof(char16_t)}, F(Zero)});
}

}  // namespace testbed
