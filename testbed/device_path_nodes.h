// Device-path nodes as bytes, laid out as the UEFI specification's device
// path chapter gives them, for building the paths of test topologies and
// volumes.
//
// One convention throughout: a node or a run of nodes is DevicePathNodes
// (bytes, no End node), so runs join with Join(); Terminated() makes a whole
// path of them, with its End node, ready to install as a device path
// protocol.
#pragma once

#include <string>
#include <vector>

#include "platform/protocols/device_path.h"

namespace testbed {

using DevicePathNodes = std::vector<UINT8>;

// Path joined with More behind it.
DevicePathNodes Join(DevicePathNodes Path, const DevicePathNodes &More);
// Nodes followed by the End-of-entire-path node.
std::vector<UINT8> Terminated(DevicePathNodes Nodes);

// ACPI (2/1) with HID PNP0A03.
DevicePathNodes PciRootNode(UINT32 Uid);
// Hardware (1/1).
DevicePathNodes PciNode(UINT8 Device, UINT8 Function);
// Messaging (3/18).
DevicePathNodes SataNode(UINT16 Port, UINT16 MultiplierPort, UINT16 Lun);
// Messaging (3/1): primary or secondary channel, master or slave.
DevicePathNodes AtaNode(bool Secondary, bool Slave, UINT16 Lun);
// Messaging (3/23).
DevicePathNodes NvmeNode(UINT32 NamespaceId, UINT64 Eui64);
// Messaging (3/5).
DevicePathNodes UsbNode(UINT8 ParentPortNumber, UINT8 InterfaceNumber);
// Messaging (3/26).
DevicePathNodes SdNode(UINT8 SlotNumber);
// Messaging (3/29).
DevicePathNodes EmmcNode(UINT8 SlotNumber);
// Messaging (3/2).
DevicePathNodes ScsiNode(UINT16 Pun, UINT16 Lun);
// Media (4/1), a GPT partition: number from 1, start and size in blocks.
DevicePathNodes GptPartitionNode(UINT32 Number, UINT64 Start, UINT64 Size, const EFI_GUID &Signature);
// Media (4/1), an MBR partition with the disk's 32-bit signature.
DevicePathNodes MbrPartitionNode(UINT32 Number, UINT64 Start, UINT64 Size, UINT32 DiskSignature);
// Media (4/2), an El Torito boot entry: start and size in blocks.
DevicePathNodes CdromNode(UINT32 BootEntry, UINT64 PartitionStart, UINT64 PartitionSize);
// Vendor-defined hardware (1/4), messaging (3/10) and media (4/3) nodes.
DevicePathNodes HardwareVendorNode(const EFI_GUID &Vendor, const std::vector<UINT8> &Data = {});
DevicePathNodes MessagingVendorNode(const EFI_GUID &Vendor, const std::vector<UINT8> &Data = {});
DevicePathNodes MediaVendorNode(const EFI_GUID &Vendor, const std::vector<UINT8> &Data = {});
// Media (4/9).
DevicePathNodes RamDiskNode(UINT64 StartingAddress, UINT64 EndingAddress, const EFI_GUID &DiskType, UINT16 Instance);
// Media (4/4): the name with its zero unit.
DevicePathNodes FilePathNode(const std::u16string &PathName);

}  // namespace testbed
