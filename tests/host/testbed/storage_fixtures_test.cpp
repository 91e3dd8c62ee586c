// The storage machines: what a consumer finds when it walks from a volume
// to its controller and device, checked through the firmware's services
// and the raw records, with every kind of description on one machine.
#include "testbed/storage_fixtures.h"

#include <cstring>

#include "platform/device_name_variable.h"
#include "platform/protocols/file.h"
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::PciClass;

class StorageFixturesTest : public testbed::TestbedTest {
 protected:
  template <typename T>
  T *Get(EFI_HANDLE Handle) {
    VOID *Interface = nullptr;
    if (EFI_ERROR(BS()->HandleProtocol(Handle, ProtocolGuid<T>(), &Interface))) return nullptr;
    return static_cast<T *>(Interface);
  }

  // The path's bytes without its end node.
  std::vector<UINT8> PathOf(EFI_HANDLE Handle) {
    const auto *Node = Get<EFI_DEVICE_PATH_PROTOCOL>(Handle);
    std::vector<UINT8> Bytes;
    while (Node != nullptr && Node->Type != END_DEVICE_PATH_TYPE) {
      const auto *Start = reinterpret_cast<const UINT8 *>(Node);
      Bytes.insert(Bytes.end(), Start, Start + DevicePathNodeLength(Node));
      Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Start + DevicePathNodeLength(Node));
    }
    return Bytes;
  }

  // The PCI controller nearest the end of Handle's path, found as a
  // consumer finds it; NULL when the path passes none.
  EFI_HANDLE PciControllerOf(EFI_HANDLE Handle) {
    auto *Path = Get<EFI_DEVICE_PATH_PROTOCOL>(Handle);
    EFI_HANDLE Controller = nullptr;
    if (EFI_ERROR(BS()->LocateDevicePath(ProtocolGuid<EFI_PCI_IO_PROTOCOL>(), &Path, &Controller))) return nullptr;
    return Controller;
  }

  PciClass ClassOf(EFI_HANDLE Controller) {
    EFI_PCI_IO_PROTOCOL *Pci = Get<EFI_PCI_IO_PROTOCOL>(Controller);
    UINT32 Header[16] = {};
    EXPECT_EQ(Pci->Pci.Read(Pci, EfiPciIoWidthUint32, 0, 16, Header), EFI_SUCCESS);
    const auto *Bytes = reinterpret_cast<const UINT8 *>(Header);
    return PciClass{Bytes[11], Bytes[10], Bytes[9]};
  }

  // Handles that opened a protocol by child controller for Child.
  std::vector<EFI_HANDLE> ParentsOf(EFI_HANDLE Child) {
    std::vector<EFI_HANDLE> Parents;
    for (EFI_HANDLE Handle : Firmware.Handles().Handles()) {
      bool IsParent = false;
      for (const testbed::ProtocolRecord &Protocol : Firmware.Handles().Find(Handle)->Protocols) {
        for (const testbed::OpenRecord &Open : Protocol.Opens) {
          if (Open.ControllerHandle == Child && (Open.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0) IsParent = true;
        }
      }
      if (IsParent) Parents.push_back(Handle);
    }
    return Parents;
  }

  std::u16string NameOf(testbed::DriverImage &Driver, EFI_HANDLE Controller, EFI_HANDLE Child) {
    EFI_COMPONENT_NAME2_PROTOCOL *Name2 = Driver.ComponentName2();
    CHAR16 *Name = nullptr;
    if (EFI_ERROR(Name2->GetControllerName(Name2, Controller, Child, const_cast<CHAR8 *>("en"), &Name))) return u"(none)";
    return Name;
  }

  testbed::Topology Machine{Firmware};
  testbed::StorageMachine Storage{Machine};
};

bool SameClass(PciClass A, PciClass B) {
  return A.BaseClass == B.BaseClass && A.SubClass == B.SubClass && A.ProgrammingInterface == B.ProgrammingInterface;
}

TEST_F(StorageFixturesTest, EveryKindOfDescriptionOnOneMachineLeadsToItsControllerAndParent) {
  testbed::UsbStick &Stick = Storage.AddUsbStick({.DeviceName = "Stick"});
  testbed::SdCard &Card = Storage.AddSdCard();
  testbed::SataDevice &Cd = Storage.AddSataOptical();
  testbed::SataDevice &Hdd = Storage.AddSataHardDisk();
  testbed::SataDevice &Empty = Storage.AddEmptyOpticalDrive();
  testbed::NvmeDisk &Nvme = Storage.AddNvmeDisk();
  testbed::VirtioDisk &Gpt = Storage.AddGptDiskWithRecovery();
  testbed::VirtioDisk &NoRoot = Storage.AddVolumeWithoutRoot();
  testbed::VirtioDisk &Long = Storage.AddLongLabelVolume();
  testbed::RamDisk &Ram = Storage.AddRamDisk();
  EXPECT_TRUE(Firmware.Violations().empty());

  struct Case {
    const char *Name;
    EFI_HANDLE Volume, Controller;
    PciClass Class;
    EFI_HANDLE Parent;
  };
  const PciClass Virtio{0x01, 0x00, 0x00};
  const Case Cases[] = {
      {"usb", Stick.Device, Stick.Controller, testbed::kXhciClass, Stick.Controller},
      {"sd", Card.Card, Card.Controller, testbed::kSdHostClass, Card.Controller},
      {"optical", Cd.Partition, Cd.Controller, testbed::kAhciClass, Cd.Disk},
      {"sata", Hdd.Partition, Hdd.Controller, testbed::kAhciClass, Hdd.Disk},
      {"nvme", Nvme.Partition, Nvme.Controller, testbed::kNvmeClass, Nvme.Namespace},
      {"esp", Gpt.Partitions[0], Gpt.Controller, Virtio, Gpt.Controller},
      {"recovery", Gpt.Partitions[1], Gpt.Controller, Virtio, Gpt.Controller},
      {"no root", NoRoot.Partitions[0], NoRoot.Controller, Virtio, NoRoot.Controller},
      {"long label", Long.Partitions[0], Long.Controller, Virtio, Long.Controller},
  };
  UINTN Count = 0;
  EFI_HANDLE *Volumes = nullptr;
  ASSERT_EQ(BS()->LocateHandleBuffer(ByProtocol, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), nullptr, &Count, &Volumes), EFI_SUCCESS);
  ASSERT_EQ(Count, std::size(Cases) + 1);
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const Case &R = Cases[I];
    SCOPED_TRACE(R.Name);
    EXPECT_EQ(Volumes[I], R.Volume) << "volumes stand in the order they were added";
    ASSERT_EQ(PciControllerOf(R.Volume), R.Controller);
    EXPECT_TRUE(SameClass(ClassOf(R.Controller), R.Class));
    EXPECT_EQ(ParentsOf(R.Volume), std::vector<EFI_HANDLE>{R.Parent});
  }
  EXPECT_EQ(Volumes[std::size(Cases)], Ram.Disk);
  BS()->FreePool(Volumes);
  EXPECT_EQ(PciControllerOf(Ram.Disk), nullptr) << "a RAM disk's path passes no PCI controller";
  EXPECT_TRUE(ParentsOf(Ram.Disk).empty());
  EXPECT_EQ(Get<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(Empty.Disk), nullptr);
  // The AHCI controller is shared: three devices on three ports.
  EXPECT_EQ(Cd.Controller, Empty.Controller);
  EXPECT_NE(PathOf(Cd.Disk), PathOf(Empty.Disk));
}

TEST_F(StorageFixturesTest, UsbSticksCarryTheirTagAndStringsWithOrWithoutAVariable) {
  testbed::UsbStick &Named = Storage.AddUsbStick({.DeviceName = "Stick"});
  testbed::UsbStick &Plain = Storage.AddUsbStick();
  EXPECT_NE(Named.Tag, Plain.Tag);
  EXPECT_NE(PathOf(Named.Device), PathOf(Plain.Device));
  for (testbed::UsbStick *Stick : {&Named, &Plain}) {
    // The USB I/O handle and the Block I/O handle are one; the tag sits 56
    // bytes into that Block I/O interface.
    ASSERT_NE(Get<EFI_USB_IO_PROTOCOL>(Stick->Device), nullptr);
    auto *Block = reinterpret_cast<const UINT8 *>(Get<EFI_BLOCK_IO_PROTOCOL>(Stick->Device));
    UINT64 Tag;
    std::memcpy(&Tag, Block + USB_BLOCK_IO_DEVICE_TAG_OFFSET, 8);
    EXPECT_EQ(Tag, Stick->Tag);
  }
  UINT8 Data[32];
  UINTN Size = sizeof(Data);
  std::u16string Name = testbed::DeviceNameVariableName(Named.Tag);
  ASSERT_EQ(Firmware.RuntimeServices()->GetVariable(Name.data(), GuidPointer(DEVICE_NAME_VARIABLE_GUID), nullptr, &Size, Data),
            EFI_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(Data), "Stick");
  Name = testbed::DeviceNameVariableName(Plain.Tag);
  Size = sizeof(Data);
  EXPECT_EQ(Firmware.RuntimeServices()->GetVariable(Name.data(), GuidPointer(DEVICE_NAME_VARIABLE_GUID), nullptr, &Size, Data),
            EFI_NOT_FOUND);

  EFI_USB_IO_PROTOCOL *Usb = Get<EFI_USB_IO_PROTOCOL>(Plain.Device);
  EFI_USB_DEVICE_DESCRIPTOR Descriptor{};
  ASSERT_EQ(Usb->UsbGetDeviceDescriptor(Usb, &Descriptor), EFI_SUCCESS);
  CHAR16 *Product = nullptr;
  ASSERT_EQ(Usb->UsbGetStringDescriptor(Usb, testbed::kUsbLanguageEnglishUs, Descriptor.StrProduct, &Product), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Product), u"QEMU USB HARDDRIVE");
  BS()->FreePool(Product);
  // Bus and mass-storage drivers hold the device as firmware's do.
  EXPECT_EQ(Firmware.Handles().FindProtocol(Plain.Device, EFI_USB_IO_PROTOCOL::Guid)->Opens.at(0).Attributes, EFI_OPEN_PROTOCOL_BY_DRIVER);
}

TEST_F(StorageFixturesTest, SdHostInformationIsFoundByProtocolWithItsNodes) {
  testbed::SdCard &Card = Storage.AddSdCard({.Nodes = {{1, "first"}, {0, "other"}, {1, "second"}}});
  UINTN Count = 0;
  EFI_HANDLE *Hosts = nullptr;
  ASSERT_EQ(BS()->LocateHandleBuffer(ByProtocol, ProtocolGuid<SD_HOST_INFO_PROTOCOL>(), nullptr, &Count, &Hosts), EFI_SUCCESS);
  ASSERT_EQ(Count, 1u);
  EXPECT_EQ(Hosts[0], Card.Controller);
  BS()->FreePool(Hosts);
  ASSERT_EQ(Card.Host->NodeCount(), 3u);
  auto *Link = reinterpret_cast<const UINT8 *>(Card.Host->LinkOf(2));
  const UINT8 *Record;
  std::memcpy(&Record, Link - SD_HOST_NODE_RECORD_BEFORE_LINK, sizeof(Record));
  EXPECT_EQ(Link[-static_cast<ptrdiff_t>(SD_HOST_NODE_SELECTOR_BEFORE_LINK)], 1);
  EXPECT_STREQ(reinterpret_cast<const char *>(Record + SD_HOST_DEVICE_NAME_OFFSET), "second");
  EXPECT_EQ(Get<EFI_BLOCK_IO_PROTOCOL>(Card.Card)->Media->RemovableMedia, TRUE);
}

TEST_F(StorageFixturesTest, SataDevicesReportInquiryMediaAndNamesAsFirmwareDoes) {
  testbed::SataDevice &Cd = Storage.AddSataOptical();
  testbed::SataDevice &Hdd = Storage.AddSataHardDisk();
  testbed::SataDevice &Empty = Storage.AddEmptyOpticalDrive();
  UINT8 Inquiry[128];
  UINT32 Size = sizeof(Inquiry);
  EFI_DISK_INFO_PROTOCOL *Info = Get<EFI_DISK_INFO_PROTOCOL>(Cd.Disk);
  ASSERT_EQ(Info->Inquiry(Info, Inquiry, &Size), EFI_SUCCESS);
  EXPECT_EQ(Inquiry[0], 0x05);
  Info = Get<EFI_DISK_INFO_PROTOCOL>(Hdd.Disk);
  Size = sizeof(Inquiry);
  EXPECT_EQ(Info->Inquiry(Info, Inquiry, &Size), EFI_NOT_FOUND);

  const EFI_BLOCK_IO_MEDIA *Media = Get<EFI_BLOCK_IO_PROTOCOL>(Cd.Partition)->Media;
  EXPECT_TRUE(Media->RemovableMedia && Media->MediaPresent && Media->LogicalPartition);
  EXPECT_EQ(Media->BlockSize, 2048u);
  EXPECT_EQ(Get<EFI_PARTITION_INFO_PROTOCOL>(Cd.Partition)->Type, PARTITION_TYPE_OTHER);
  EXPECT_EQ(Get<EFI_PARTITION_INFO_PROTOCOL>(Hdd.Partition)->Type, PARTITION_TYPE_GPT);
  EXPECT_FALSE(Get<EFI_BLOCK_IO_PROTOCOL>(Hdd.Disk)->Media->RemovableMedia);

  EFI_BLOCK_IO_PROTOCOL *Drive = Get<EFI_BLOCK_IO_PROTOCOL>(Empty.Disk);
  std::vector<UINT8> Block(Drive->Media->BlockSize);
  EXPECT_TRUE(Drive->Media->RemovableMedia);
  EXPECT_EQ(Drive->ReadBlocks(Drive, Drive->Media->MediaId, 0, Block.size(), Block.data()), EFI_NO_MEDIA);

  testbed::DriverImage &AtaBus = Storage.Driver("AtaBusDxe", u"");
  testbed::DriverImage &Ahci = Storage.Driver("AtaAtapiPassThruDxe", u"");
  EXPECT_EQ(NameOf(AtaBus, Cd.Controller, Cd.Disk), testbed::kSataOpticalName);
  EXPECT_EQ(NameOf(AtaBus, Hdd.Controller, Hdd.Disk), testbed::kSataDiskName);
  EXPECT_EQ(NameOf(Ahci, Cd.Controller, nullptr), testbed::kAhciControllerName);
  EXPECT_EQ(NameOf(Storage.Driver("Fat", u""), Cd.Partition, nullptr), testbed::kFatVolumeName);
}

TEST_F(StorageFixturesTest, FailureVolumesFailWhereTheyShould) {
  testbed::NvmeDisk &Nvme = Storage.AddNvmeDisk();
  testbed::VirtioDisk &Gpt = Storage.AddGptDiskWithRecovery();
  testbed::VirtioDisk &NoRoot = Storage.AddVolumeWithoutRoot();
  testbed::VirtioDisk &Long = Storage.AddLongLabelVolume();

  EFI_DISK_INFO_PROTOCOL *Info = Get<EFI_DISK_INFO_PROTOCOL>(Nvme.Namespace);
  UINT8 Inquiry[128];
  UINT32 Size = sizeof(Inquiry);
  EXPECT_EQ(Info->Inquiry(Info, Inquiry, &Size), EFI_NOT_FOUND);
  EXPECT_EQ(Get<EFI_DISK_INFO_PROTOCOL>(Gpt.Controller), nullptr) << "virtio disks have no disk information";

  EXPECT_TRUE(
      GuidEquals(Get<EFI_PARTITION_INFO_PROTOCOL>(Gpt.Partitions[0])->Info.Gpt.PartitionTypeGUID, testbed::kEfiSystemPartitionType));
  EXPECT_TRUE(GuidEquals(Get<EFI_PARTITION_INFO_PROTOCOL>(Gpt.Partitions[1])->Info.Gpt.PartitionTypeGUID, testbed::kRecoveryPartitionType));

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume = Get<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(NoRoot.Partitions[0]);
  EFI_FILE_PROTOCOL *Root = nullptr;
  EXPECT_EQ(Volume->OpenVolume(Volume, &Root), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(Volume->OpenVolume(Volume, &Root), EFI_VOLUME_CORRUPTED);

  Volume = Get<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(Long.Partitions[0]);
  ASSERT_EQ(Volume->OpenVolume(Volume, &Root), EFI_SUCCESS);
  std::vector<UINT8> Label(200);
  UINTN LabelSize = Label.size();
  EXPECT_EQ(Root->GetInfo(Root, GuidPointer(EFI_FILE_SYSTEM_VOLUME_LABEL::Guid), &LabelSize, Label.data()), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(LabelSize, (testbed::StorageMachine::LongLabel().size() + 1) * 2);
  EXPECT_GT(LabelSize, 200u);
  Root->Close(Root);
}

TEST(StorageMachineLifetime, TakesEverythingItInstalledAlong) {
  testbed::Testbed Firmware;
  {
    testbed::Topology Machine{Firmware};
    testbed::StorageMachine Storage{Machine};
    Storage.AddUsbStick({.DeviceName = "Stick"});
    Storage.AddSataOptical();
    Storage.AddRamDisk();
    EXPECT_EQ(Firmware.Handles().Handles(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid).size(), 3u);
  }
  for (const EFI_GUID &Guid : {EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, EFI_BLOCK_IO_PROTOCOL::Guid, EFI_USB_IO_PROTOCOL::Guid,
                               EFI_PCI_IO_PROTOCOL::Guid, EFI_DISK_INFO_PROTOCOL::Guid, EFI_PARTITION_INFO_PROTOCOL::Guid}) {
    EXPECT_TRUE(Firmware.Handles().Handles(&Guid).empty());
  }
  EXPECT_TRUE(Firmware.Violations().empty());
}

}  // namespace
