#include "topology.h"

#include <cstdio>
#include <cstring>

#include "platform/protocols/block_io.h"
#include "platform/protocols/disk_info.h"
#include "platform/protocols/partition_info.h"
#include "platform/protocols/pci_io.h"
#include "platform/protocols/usb_io.h"

namespace testbed {

static_assert(sizeof(EFI_PCI_IO_PROTOCOL) <= kPlaceholderSize && sizeof(EFI_PARTITION_INFO_PROTOCOL) <= kPlaceholderSize &&
              sizeof(EFI_USB_IO_PROTOCOL) <= kPlaceholderSize && sizeof(EFI_BLOCK_IO_PROTOCOL) <= kPlaceholderSize &&
              sizeof(EFI_DISK_INFO_PROTOCOL) <= kPlaceholderSize);

DriverImage &Topology::AddDriver(DriverImage::Options Choice) {
  Drivers_.push_back(std::make_unique<DriverImage>(Firmware_, std::move(Choice)));
  return *Drivers_.back();
}

DevicePathToText &Topology::AddDevicePathToText() {
  PathToText_ = std::make_unique<DevicePathToText>(Firmware_);
  return *PathToText_;
}

EFI_HANDLE Topology::AddDevice(const std::string &Label, const DevicePathNodes &Nodes, std::initializer_list<EFI_GUID> Protocols) {
  return AddDevice(Label, Nodes, Placeholders(Protocols));
}

EFI_HANDLE Topology::AddDevice(const std::string &Label, const DevicePathNodes &Nodes, const std::vector<ProtocolInterface> &Interfaces) {
  EFI_HANDLE Handle = Firmware_.Handles().CreateHandle(Label);
  Nodes_[Handle] = Nodes;
  if (!Nodes.empty()) {
    std::vector<UINT8> &Path = Paths_[Handle];
    Path = Terminated(Nodes);
    Firmware_.Handles().Install(&Handle, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, Path.data());
  }
  AddProtocols(Handle, Interfaces);
  return Handle;
}

std::vector<ProtocolInterface> Topology::Placeholders(std::initializer_list<EFI_GUID> Protocols) {
  std::vector<ProtocolInterface> Interfaces;
  for (const EFI_GUID &Guid : Protocols) {
    Placeholders_.emplace_back();
    std::memset(Placeholders_.back().Bytes, 0, kPlaceholderSize);
    Interfaces.push_back({Guid, Placeholders_.back().Bytes});
  }
  return Interfaces;
}

void Topology::AddProtocols(EFI_HANDLE Handle, std::initializer_list<EFI_GUID> Protocols) { AddProtocols(Handle, Placeholders(Protocols)); }

void Topology::AddProtocols(EFI_HANDLE Handle, const std::vector<ProtocolInterface> &Interfaces) {
  for (const ProtocolInterface &Entry : Interfaces) {
    if (EFI_ERROR(Firmware_.Handles().Install(&Handle, Entry.Guid, Entry.Interface))) {
      Firmware_.ReportViolation("topology: a protocol installed twice on " + Firmware_.Handles().Describe(Handle));
    }
  }
}

const DevicePathNodes &Topology::NodesOf(EFI_HANDLE Handle) const {
  static const DevicePathNodes None;
  auto It = Nodes_.find(Handle);
  return It == Nodes_.end() ? None : It->second;
}

void Topology::Open(EFI_HANDLE Agent, EFI_HANDLE Handle, const EFI_GUID &Protocol, EFI_HANDLE Controller, UINT32 Attributes) {
  VOID *Interface = nullptr;
  EFI_STATUS Status =
      Firmware_.BootServices()->OpenProtocol(Handle, GuidPointer(Protocol), &Interface, Agent, Controller, Attributes);
  if (EFI_ERROR(Status)) {
    char Text[160];
    std::snprintf(Text, sizeof(Text), "topology: OpenProtocol with attributes 0x%X refused (0x%llX) on ", Attributes,
                  static_cast<unsigned long long>(Status));
    Firmware_.ReportViolation(Text + Firmware_.Handles().Describe(Handle));
  }
}

void Topology::Manage(const DriverImage &Driver, EFI_HANDLE Controller, std::initializer_list<EFI_GUID> Protocols) {
  for (const EFI_GUID &Guid : Protocols) Open(Driver.Handle(), Controller, Guid, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
}

EFI_HANDLE Topology::AddChild(const DriverImage &Bus, EFI_HANDLE Parent, std::initializer_list<EFI_GUID> ParentProtocols,
                              const std::string &Label, const DevicePathNodes &Node, std::initializer_list<EFI_GUID> Protocols) {
  return AddChild(Bus, Parent, ParentProtocols, Label, Node, Placeholders(Protocols));
}

EFI_HANDLE Topology::AddChild(const DriverImage &Bus, EFI_HANDLE Parent, std::initializer_list<EFI_GUID> ParentProtocols,
                              const std::string &Label, const DevicePathNodes &Node, const std::vector<ProtocolInterface> &Interfaces) {
  EFI_HANDLE Child = AddDevice(Label, Join(NodesOf(Parent), Node), Interfaces);
  for (const EFI_GUID &Guid : ParentProtocols) Open(Bus.Handle(), Parent, Guid, Child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  return Child;
}

SataDisk BuildSataDisk(Topology &Machine) {
  using namespace TopologyGuid;
  SataDisk Disk{};
  Disk.PciBus = &Machine.AddDriver({.Label = "PciBusDxe", .DriverName = u"PCI Bus Driver"});
  Disk.Ahci = &Machine.AddDriver({.Label = "AtaAtapiPassThruDxe", .DriverName = u"ATA/ATAPI Pass Thru Driver"});
  Disk.AtaBus = &Machine.AddDriver({.Label = "AtaBusDxe", .DriverName = u"ATA Bus Driver"});
  Disk.DiskIoDriver = &Machine.AddDriver({.Label = "DiskIoDxe", .DriverName = u"Generic Disk I/O Driver"});
  Disk.PartitionDriver = &Machine.AddDriver({.Label = "PartitionDxe", .DriverName = u"Partition Driver(MBR/GPT/El Torito)"});
  Disk.Fat = &Machine.AddDriver({.Label = "Fat", .DriverName = u"FAT File System Driver"});
  if (Machine.PathToText() == nullptr) Machine.AddDevicePathToText();

  // The host bridge driver makes the root bridge; the PCI bus driver starts
  // on it and enumerates the AHCI function as its child.
  Disk.RootBridge = Machine.AddDevice("PciRoot(0x0)", PciRootNode(0), {PciRootBridgeIo});
  Machine.Manage(*Disk.PciBus, Disk.RootBridge, {PciRootBridgeIo, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>});
  Disk.Controller = Machine.AddChild(*Disk.PciBus, Disk.RootBridge, {PciRootBridgeIo}, "AHCI", PciNode(0x1F, 0x2), {PciIo});

  // The pass-thru driver puts ATA pass thru on the controller itself; the
  // ATA bus driver makes the disk child.
  Machine.Manage(*Disk.Ahci, Disk.Controller, {PciIo});
  Machine.AddProtocols(Disk.Controller, {AtaPassThru});
  Machine.Manage(*Disk.AtaBus, Disk.Controller, {AtaPassThru, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>});
  Disk.Disk = Machine.AddChild(*Disk.AtaBus, Disk.Controller, {AtaPassThru}, "SATA disk", SataNode(0, 0xFFFF, 0), {BlockIo, DiskInfo});

  // Disk I/O on the disk, then the partition driver on disk I/O, then disk
  // I/O and FAT on each partition.
  Machine.Manage(*Disk.DiskIoDriver, Disk.Disk, {BlockIo});
  Machine.AddProtocols(Disk.Disk, {DiskIo});
  Machine.Manage(*Disk.PartitionDriver, Disk.Disk, {DiskIo, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>});
  const EFI_GUID Signatures[2] = {{0x5E5D5C01, 0x1111, 0x4A4A, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
                                  {0x5E5D5C02, 0x2222, 0x4B4B, {0x80, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}}};
  const UINT64 Starts[2] = {0x800, 0x10800}, Sizes[2] = {0x10000, 0x8000};
  for (UINT32 I = 0; I < 2; ++I) {
    const std::string Label = "partition " + std::to_string(I + 1);
    Disk.Partitions[I] = Machine.AddChild(*Disk.PartitionDriver, Disk.Disk, {DiskIo}, Label,
                                          GptPartitionNode(I + 1, Starts[I], Sizes[I], Signatures[I]), {BlockIo, PartitionInfo});
    Machine.Manage(*Disk.DiskIoDriver, Disk.Partitions[I], {BlockIo});
    Machine.AddProtocols(Disk.Partitions[I], {DiskIo});
    Machine.Manage(*Disk.Fat, Disk.Partitions[I], {DiskIo});
    Disk.Volumes[I] = std::make_unique<FileSystem>(Machine.Firmware(), Disk.Partitions[I]);
    Disk.Fat->AnswerEverywhere(Disk.Partitions[I], nullptr, kFatVolumeName);
  }

  Disk.Ahci->AnswerEverywhere(Disk.Controller, nullptr, kAhciControllerName);
  Disk.AtaBus->AnswerEverywhere(Disk.Controller, Disk.Disk, kSataDiskName);
  return Disk;
}

}  // namespace testbed
