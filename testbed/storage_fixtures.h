// Machines for volume-discovery tests: storage devices as real firmware
// builds them — driver images with the names they give, controllers,
// devices and partitions with device paths, the open records of the driver
// model, and real interfaces wherever a consumer calls or reads one (PCI
// I/O, USB I/O, Block I/O, disk information, partition information, the
// SD host information, simple file systems).
//
// One StorageMachine is one machine: each Add... puts one more device with
// its volume on it, so a test can build a machine with one volume of every
// kind of description. Driver images, the PCI root bridge and the AHCI controller are made
// once, when the first device needs them; SATA devices take the next port
// of that one controller, every other device gets a PCI function of its
// own. Everything is owned by the StorageMachine, which must be declared
// after the Topology it builds on (and so be destroyed before it):
//
//   class MyTest : public testbed::TestbedTest {
//    protected:
//     testbed::Topology Machine{Firmware};
//     testbed::StorageMachine Storage{Machine};
//   };
//   auto &Stick = Storage.AddUsbStick({.DeviceName = "Stick"});
//   auto &Cd = Storage.AddSataOptical();
//
// BuildSataDisk (topology.h) makes driver images and a root bridge of its
// own; on the same Topology, give the StorageMachine another RootUid.
//
// Placeholders stand in for the protocols nobody calls here (root-bridge
// I/O, pass-thru, USB host controller, disk I/O).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"
#include "platform/protocols/ram_disk.h"
#include "storage_producers.h"
#include "topology.h"

namespace testbed {

// Names the firmware's drivers give the devices built here (kAhciControllerName,
// kSataDiskName and kFatVolumeName are in topology.h).
inline constexpr const char16_t *kSataOpticalName = u"QEMU DVD-ROM                            ";
inline constexpr const char16_t *kNvmeControllerName = u"QEMU NVMe Ctrl";
inline constexpr const char16_t *kNvmeNamespaceName = u"QEMU NVMe Ctrl 0001";

struct UsbStickOptions {
  // The tag its Block I/O record carries; 0 picks one unique in the machine.
  UINT64 Tag = 0;
  // Planted as the device-name variable for the tag (with its zero byte).
  std::optional<std::string> DeviceName;
  bool Removable = false;  // as QEMU's usb-storage reports without removable=on
  UsbIoProducer::Device Strings{};
  std::u16string Label = u"USBSTICK";
};
// xHCI controller (0C 03 30); USB device handle with USB I/O, the Block I/O
// record with the tag, and the FAT volume itself (no partition table).
struct UsbStick {
  EFI_HANDLE Controller, Device;
  UINT64 Tag;
  PciIoProducer *Pci;
  UsbIoProducer *Usb;
  BlockIoProducer *Block;
  FileSystem *Volume;
};

struct SdNodeChoice {
  UINT8 Selector;
  std::string Name;
};
struct SdCardOptions {
  // The list of the controller's SD host information, in order.
  std::vector<SdNodeChoice> Nodes = {{0, "SD host slot"}, {1, "SD16G"}, {2, "MMC boot area"}};
  std::u16string Label = u"SDCARD";
};
// SD host controller (08 05 01) carrying SD_HOST_INFO_PROTOCOL; a card
// handle made by a test driver (no driver of the firmware binds SD hosts)
// with removable Block I/O and the FAT volume.
struct SdCard {
  EFI_HANDLE Controller, Card;
  PciIoProducer *Pci;
  SdHostInfoProducer *Host;
  BlockIoProducer *Block;
  FileSystem *Volume;
};

// A device on the machine's AHCI controller (01 06 01): the disk handle
// with Block I/O and disk information, and the volume's handle (a
// partition) when there is a medium with a file system.
struct SataDevice {
  EFI_HANDLE Controller, Disk, Partition;
  PciIoProducer *Pci;
  BlockIoProducer *DiskBlock, *PartitionBlock;
  DiskInfoProducer *Info;
  PartitionInfoProducer *PartitionInfo;
  FileSystem *Volume;
};

// NVMe controller (01 08 02); namespace with Block I/O and disk information
// without inquiry data; one GPT partition with the FAT volume.
struct NvmeDisk {
  EFI_HANDLE Controller, Namespace, Partition;
  PciIoProducer *Pci;
  BlockIoProducer *NamespaceBlock, *PartitionBlock;
  DiskInfoProducer *Info;
  PartitionInfoProducer *PartitionInfo;
  FileSystem *Volume;
};

struct GptPartitionChoice {
  EFI_GUID Type;
  std::u16string Label;
  bool RootOpens = true;  // false: OpenVolume fails every time
};
// A virtio block device (01 00 00): Block I/O on the PCI handle itself, no
// disk information, no driver naming the controller; GPT partitions with
// FAT volumes.
struct VirtioDisk {
  EFI_HANDLE Controller;
  std::vector<EFI_HANDLE> Partitions;
  PciIoProducer *Pci;
  BlockIoProducer *DiskBlock;
  std::vector<PartitionInfoProducer *> PartitionInfo;
  std::vector<FileSystem *> Volumes;
};

// A FAT image registered as a RAM disk: a path of a RAM-disk node alone,
// passing no PCI controller; the volume on the disk handle.
struct RamDisk {
  EFI_HANDLE Disk;
  BlockIoProducer *Block;
  FileSystem *Volume;
};

class StorageMachine {
 public:
  explicit StorageMachine(Topology &Machine, UINT32 RootUid = 0);
  StorageMachine(const StorageMachine &) = delete;
  StorageMachine &operator=(const StorageMachine &) = delete;

  Topology &Machine() { return Machine_; }
  EFI_HANDLE RootBridge();
  // A driver image made on first use; later calls return the same one.
  DriverImage &Driver(const std::string &Label, const std::u16string &DriverName);

  // A USB stick, with or without its device-name variable.
  UsbStick &AddUsbStick(UsbStickOptions Choice = {});
  // An SD card behind an SD host controller.
  SdCard &AddSdCard(SdCardOptions Choice = {});
  // An optical drive with an El Torito FAT image: inquiry type 5,
  // removable, 2048-byte blocks; the volume on the El Torito partition.
  SataDevice &AddSataOptical(std::u16string Label = u"CDROM");
  // A hard disk without inquiry data, one GPT basic-data partition.
  SataDevice &AddSataHardDisk(std::u16string Label = u"SATADISK");
  // An optical drive without a medium: removable Block I/O whose medium is
  // absent, inquiry type 5, no volume.
  SataDevice &AddEmptyOpticalDrive();
  NvmeDisk &AddNvmeDisk(std::u16string Label = u"NVMEDISK");
  VirtioDisk &AddVirtioDisk(std::vector<GptPartitionChoice> Partitions);
  // A GPT disk with an EFI system partition and a recovery partition
  // (DE94BBA4-06D1-4D40-A16A-BFD50179D6AC), both FAT.
  VirtioDisk &AddGptDiskWithRecovery();
  // One volume whose OpenVolume always fails (EFI_VOLUME_CORRUPTED).
  VirtioDisk &AddVolumeWithoutRoot();
  // One volume whose label record is longer than 200 bytes.
  VirtioDisk &AddLongLabelVolume();
  RamDisk &AddRamDisk(std::u16string Label = u"RAMDISK");

  // The stick leaves the machine as its USB bus driver removes it: FAT,
  // disk I/O and mass storage stop and the bus driver destroys the device,
  // so its handle goes with every open record naming it; the USB I/O and
  // Block I/O interfaces are freed memory from then on, and the volume's
  // open handles answer EFI_MEDIA_CHANGED. UsbHotPlug (usb_hot_plug.h)
  // does this from the bus driver's polling timer.
  void RemoveUsbStick(UsbStick &Stick);

  // The label AddLongLabelVolume gives: 120 units, a 242-byte record.
  static std::u16string LongLabel();

 private:
  EFI_HANDLE AddPciFunction(const std::string &Label, PciClass Class, PciIoProducer *&Pci);
  EFI_HANDLE AhciController();
  // Disk I/O on a Block I/O handle, and the partition driver on top.
  void AddDiskIo(EFI_HANDLE Handle, bool PartitionDriver);
  // The partition driver's child of Disk with its Block I/O over the
  // disk's medium.
  EFI_HANDLE AddPartition(EFI_HANDLE Disk, const BlockIoProducer &DiskBlock, const std::string &Label, const DevicePathNodes &Node,
                          EFI_LBA Blocks, BlockIoProducer *&Block);
  FileSystem *AddFatVolume(EFI_HANDLE Handle, std::u16string Label);
  template <typename T, typename... Args>
  T *Make(Args &&...Arguments);

  Topology &Machine_;
  UINT32 RootUid_;
  EFI_HANDLE RootBridge_ = nullptr;
  EFI_HANDLE Ahci_ = nullptr;
  PciIoProducer *AhciPci_ = nullptr;
  UINT8 NextPciDevice_ = 2;
  UINT16 NextSataPort_ = 0;
  UINT8 NextUsbPort_ = 1;
  UINT64 NextTag_ = 0x0000000100000001;
  std::map<std::string, DriverImage *> Drivers_;
  // Everything built, in the order made.
  std::deque<std::shared_ptr<void>> Owned_;
  std::deque<UsbStick> Sticks_;
  std::deque<SdCard> Cards_;
  std::deque<SataDevice> Sata_;
  std::deque<NvmeDisk> Nvme_;
  std::deque<VirtioDisk> Virtio_;
  std::deque<RamDisk> RamDisks_;
};

}  // namespace testbed
