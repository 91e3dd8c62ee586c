// DescribeStorageDevice on the testbed's storage machines: each kind of description, its
// fallbacks, and the device texts that must not lead the driver outside a
// buffer.
#include "testbed/storage_fixtures.h"
#include "volume/storage_description.h"
#include "volume_test.h"

namespace {

using namespace testbed;

class DescriptionTest : public VolumeTest {
 protected:
  struct Description {
    EFI_STATUS Status;
    std::u16string DeviceName, ProductName;
    UINT16 Kind;
    CHAR16 *DeviceBuffer, *ProductBuffer;
  };

  // Describes into a fresh context (as the volume list passes one) and
  // releases the texts it got after noting them.
  Description Describe(EFI_HANDLE FileSystemHandle) {
    BROWSE_FILE_CONTEXT Context{};
    Description Result;
    Result.Status = DescribeStorageDevice(&Context, FileSystemHandle);
    Result.DeviceName = TextOf(Context.DeviceName);
    Result.ProductName = TextOf(Context.ProductName);
    Result.Kind = Context.DeviceKind;
    Result.DeviceBuffer = Context.DeviceName;
    Result.ProductBuffer = Context.ProductName;
    for (CHAR16 *Text : {Context.DeviceName, Context.ProductName}) {
      if (Text == nullptr) continue;
      EXPECT_TRUE(Firmware.Pool().IsLive(Text)) << "a text the entry cannot release";
      Sizes.push_back(Firmware.Pool().SizeOf(Text));
    }
    // Nothing else of the context is touched.
    EXPECT_EQ(Context.DevicePath, nullptr);
    EXPECT_EQ(Context.FileHandle, nullptr);
    EXPECT_EQ(Context.Path, nullptr);
    EXPECT_EQ(Context.FileName, nullptr);
    EXPECT_EQ(Context.VolumeLabel, nullptr);
    EXPECT_EQ(Context.IsRoot, 0);
    EXPECT_EQ(Context.IsDirectory, 0);
    FreePoolIfSet(Context.DeviceName);
    FreePoolIfSet(Context.ProductName);
    return Result;
  }

  static void FreePoolIfSet(VOID *Buffer) {
    if (Buffer != nullptr) Testbed::Current().BootServices()->FreePool(Buffer);
  }

  Topology Machine{Firmware};
  StorageMachine Storage{Machine};
  std::vector<UINTN> Sizes;  // of the texts the last descriptions made
};

// ---- Finding the controller ----------------------------------------------

TEST_F(DescriptionTest, VolumeWithoutPciControllerIsNotDescribed) {
  RamDisk &Disk = Storage.AddRamDisk();
  Description D = Describe(Disk.Volume->Handle());
  EXPECT_EQ(D.Status, EFI_NOT_FOUND) << "the status of LocateDevicePath";
  EXPECT_EQ(D.DeviceName, u"<null>");
  EXPECT_EQ(D.ProductName, u"<null>");
  EXPECT_EQ(D.Kind, DEVICE_KIND_NONE);
}

TEST_F(DescriptionTest, HandleWithoutDevicePathIsNotDescribed) {
  EFI_HANDLE Bare = Firmware.Handles().CreateHandle("bare");
  UINT64 Marker = 0;
  ASSERT_EQ(Firmware.Handles().Install(&Bare, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, &Marker), EFI_SUCCESS);
  Description D = Describe(Bare);
  EXPECT_TRUE(EFI_ERROR(D.Status));
  EXPECT_EQ(D.Kind, DEVICE_KIND_NONE);
  EXPECT_EQ(D.DeviceName, u"<null>");
  Firmware.Handles().Uninstall(Bare, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::Guid, &Marker);
}

TEST_F(DescriptionTest, ConfigurationHeaderIsReadAsSixteenDwordsFromZero) {
  SataDevice &Disk = Storage.AddSataHardDisk();
  ASSERT_EQ(Describe(Disk.Volume->Handle()).Status, EFI_SUCCESS);
  ASSERT_EQ(Disk.Pci->Reads().size(), 1u);
  EXPECT_EQ(Disk.Pci->Reads()[0].Width, EfiPciIoWidthUint32);
  EXPECT_EQ(Disk.Pci->Reads()[0].Offset, 0u);
  EXPECT_EQ(Disk.Pci->Reads()[0].Count, 16u);
}

TEST_F(DescriptionTest, FailedConfigurationReadWritesNothing) {
  UsbStick &Stick = Storage.AddUsbStick({.DeviceName = "Stick"});
  Stick.Pci->Faults().Fail(PciCall::PciRead, EFI_DEVICE_ERROR);
  Description D = Describe(Stick.Volume->Handle());
  EXPECT_EQ(D.Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(D.Kind, DEVICE_KIND_NONE);
  EXPECT_EQ(D.DeviceName, u"<null>");
  EXPECT_EQ(D.ProductName, u"<null>");
}

// ---- USB ------------------------------------------------------------------

TEST_F(DescriptionTest, UsbStickWithItsVariableGivesTheVariableTwice) {
  UsbStick &Stick = Storage.AddUsbStick({.DeviceName = "Stick"});
  Description D = Describe(Stick.Volume->Handle());
  EXPECT_EQ(D.Status, EFI_SUCCESS);
  EXPECT_EQ(D.DeviceName, u"Stick");
  EXPECT_EQ(D.ProductName, u"Stick");
  EXPECT_NE(D.DeviceBuffer, D.ProductBuffer) << "two separate buffers";
  EXPECT_EQ(Sizes, (std::vector<UINTN>{12, 12}));
  EXPECT_EQ(D.Kind, DEVICE_KIND_USB);
  EXPECT_EQ(Stick.Usb->Calls(UsbCall::GetStringDescriptor), 0u);
}

TEST_F(DescriptionTest, UsbStickWithoutVariableGivesItsStringsInTheFirstLanguage) {
  UsbStick &Stick = Storage.AddUsbStick({.Strings = {.Languages = {0x0407, 0x0409}, .Manufacturer = u"Maker", .Product = u"Thing"}});
  Description D = Describe(Stick.Volume->Handle());
  EXPECT_EQ(D.Status, EFI_SUCCESS);
  EXPECT_EQ(D.DeviceName, u"Maker");
  EXPECT_EQ(D.ProductName, u"Thing");
  EXPECT_EQ(D.Kind, DEVICE_KIND_USB);
  ASSERT_EQ(Stick.Usb->StringRequests().size(), 2u);
  EXPECT_EQ(Stick.Usb->StringRequests()[0].LangId, 0x0407);
  EXPECT_EQ(Stick.Usb->StringRequests()[0].StringId, Stick.Usb->Descriptor().StrManufacturer);
  EXPECT_EQ(Stick.Usb->StringRequests()[1].StringId, Stick.Usb->Descriptor().StrProduct);
}

// What the variable's data become.
TEST_F(DescriptionTest, VariableTextsWidenedAndBounded) {
  struct Case {
    const char *What;
    std::vector<uint8_t> Data;
    std::u16string Expected;  // both fields; "<strings>" when the descriptors are used
  };
  const std::u16string FullWidth(32, u'W');
  const Case Cases[] = {
      {"five letters", {'S', 't', 'i', 'c', 'k', 0}, u"Stick"},
      {"empty text", {0, 'x', 'y'}, u""},
      {"high bytes widen as signed", {0xE9, 0x80, 0xFF, 0x7F, 0}, std::u16string{0xFFE9, 0xFF80, 0xFFFF, 0x007F}},
      {"32 bytes without a zero byte", std::vector<uint8_t>(32, 'W'), FullWidth},
      {"33 bytes are not taken", std::vector<uint8_t>(33, 'W'), u"<strings>"},
      {"zero-length data", {}, u""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Topology OwnMachine{Firmware};
    StorageMachine OwnStorage{OwnMachine};
    UsbStick &Stick = OwnStorage.AddUsbStick({.Strings = {.Manufacturer = u"M", .Product = u"P"}});
    PlantDeviceName(Firmware, Stick.Tag, C.Data);
    Sizes.clear();
    Description D = Describe(Stick.Volume->Handle());
    EXPECT_EQ(D.Status, EFI_SUCCESS);
    EXPECT_EQ(D.Kind, DEVICE_KIND_USB);
    if (C.Expected == u"<strings>") {
      EXPECT_EQ(D.DeviceName, u"M");
      EXPECT_EQ(D.ProductName, u"P");
    } else {
      EXPECT_EQ(D.DeviceName, C.Expected);
      EXPECT_EQ(D.ProductName, C.Expected);
      EXPECT_EQ(Sizes, (std::vector<UINTN>{(C.Expected.size() + 1) * 2, (C.Expected.size() + 1) * 2}));
      EXPECT_EQ(Stick.Usb->Calls(UsbCall::GetStringDescriptor), 0u);
    }
    Firmware.Variables().Erase(DeviceNameVariableName(Stick.Tag), DEVICE_NAME_VARIABLE_GUID);
  }
}

TEST_F(DescriptionTest, UsbRequestsThatFailLeaveTheirFieldsEmpty) {
  struct Case {
    const char *What;
    UsbCall Fail;
    std::optional<UINT8> FailString;
    bool EmptyLanguages;
    std::u16string Device, Product;
    unsigned StringRequests;
  };
  const Case Cases[] = {
      {"device descriptor", UsbCall::GetDeviceDescriptor, std::nullopt, false, u"<null>", u"<null>", 0},
      {"language table", UsbCall::GetSupportedLanguages, std::nullopt, false, u"<null>", u"<null>", 0},
      {"table without an entry", UsbCall::Count, std::nullopt, true, u"<null>", u"<null>", 0},
      {"manufacturer string", UsbCall::Count, UINT8{1}, false, u"<null>", u"QEMU USB HARDDRIVE", 2},
      {"product string", UsbCall::Count, UINT8{2}, false, u"QEMU", u"<null>", 2},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Topology OwnMachine{Firmware};
    StorageMachine OwnStorage{OwnMachine};
    UsbStick &Stick = OwnStorage.AddUsbStick();
    if (C.Fail != UsbCall::Count) Stick.Usb->Faults().Fail(C.Fail, EFI_DEVICE_ERROR);
    if (C.FailString) Stick.Usb->FailString(*C.FailString, EFI_NOT_FOUND);
    if (C.EmptyLanguages) Stick.Usb->Languages().clear();
    Description D = Describe(Stick.Volume->Handle());
    EXPECT_EQ(D.Status, EFI_SUCCESS);
    EXPECT_EQ(D.Kind, DEVICE_KIND_USB);
    EXPECT_EQ(D.DeviceName, C.Device);
    EXPECT_EQ(D.ProductName, C.Product);
    EXPECT_EQ(Stick.Usb->Calls(UsbCall::GetStringDescriptor), C.StringRequests);
  }
}

TEST_F(DescriptionTest, UsbControllerWithoutUsbDeviceOnThePathWritesNothing) {
  UsbStick &Stick = Storage.AddUsbStick({.DeviceName = "Stick"});
  // The device's USB I/O is gone: the path passes no USB device any more.
  EFI_HANDLE Device = Stick.Device;
  ASSERT_EQ(Firmware.Handles().Uninstall(Device, EFI_USB_IO_PROTOCOL::Guid, Stick.Usb->Protocol()), EFI_SUCCESS);
  Description D = Describe(Stick.Volume->Handle());
  EXPECT_EQ(D.Status, EFI_NOT_FOUND);
  EXPECT_EQ(D.Kind, DEVICE_KIND_NONE);
  EXPECT_EQ(D.DeviceName, u"<null>");
  EFI_HANDLE Again = Device;
  Firmware.Handles().Install(&Again, EFI_USB_IO_PROTOCOL::Guid, Stick.Usb->Protocol());
}

TEST_F(DescriptionTest, UsbDeviceWithoutBlockIoUsesItsStrings) {
  UsbStick &Stick = Storage.AddUsbStick({.DeviceName = "Stick"});
  EFI_HANDLE Device = Stick.Device;
  ASSERT_EQ(Firmware.Handles().Uninstall(Device, EFI_BLOCK_IO_PROTOCOL::Guid, Stick.Block->Protocol()), EFI_SUCCESS);
  Description D = Describe(Stick.Volume->Handle());
  EXPECT_EQ(D.DeviceName, u"QEMU");
  EXPECT_EQ(D.ProductName, u"QEMU USB HARDDRIVE");
  EXPECT_EQ(D.Kind, DEVICE_KIND_USB);
  EFI_HANDLE Again = Device;
  Firmware.Handles().Install(&Again, EFI_BLOCK_IO_PROTOCOL::Guid, Stick.Block->Protocol());
}

TEST_F(DescriptionTest, TextAllocationFailureEmptiesOnlyThatField) {
  UsbStick &Stick = Storage.AddUsbStick({.DeviceName = "Stick"});
  // Allocations of the USB description with a variable: the path copies for the
  // two LocateDevicePath calls, the variable buffer, then the two texts.
  for (uint64_t N : {4u, 5u}) {
    SCOPED_TRACE(N);
    Firmware.Pool().FailAllocation(N);
    Description D = Describe(Stick.Volume->Handle());
    Firmware.Pool().FailAllocation(0);
    EXPECT_EQ(D.Status, EFI_SUCCESS);
    EXPECT_EQ(D.Kind, DEVICE_KIND_USB);
    EXPECT_EQ(D.DeviceName, N == 4 ? u"<null>" : u"Stick");
    EXPECT_EQ(D.ProductName, N == 5 ? u"<null>" : u"Stick");
  }
}

// ---- SD -------------------------------------------------------------------

TEST_F(DescriptionTest, SdCardTakesTheLastMatchingNodesName) {
  SdCard &Card = Storage.AddSdCard({.Nodes = {{1, "FIRST"}, {0, "skip"}, {1, "SECOND"}, {2, "other"}}});
  size_t LiveBefore = Firmware.Pool().LiveCount();
  Description D = Describe(Card.Volume->Handle());
  EXPECT_EQ(D.Status, EFI_SUCCESS);
  EXPECT_EQ(D.DeviceName, u"SECOND");
  EXPECT_EQ(D.ProductName, u"<null>");
  EXPECT_EQ(D.Kind, DEVICE_KIND_SD);
  EXPECT_EQ(Sizes, std::vector<UINTN>{96});
  // The first match's buffer went back to the pool along the way.
  EXPECT_EQ(Firmware.Pool().LiveCount(), LiveBefore);
}

TEST_F(DescriptionTest, SdCardWithoutMatchingNodeIsLeftAlone) {
  for (std::vector<SdNodeChoice> Nodes : {std::vector<SdNodeChoice>{}, std::vector<SdNodeChoice>{{0, "a"}, {2, "b"}}}) {
    Topology OwnMachine{Firmware};
    StorageMachine OwnStorage{OwnMachine};
    SdCard &Card = OwnStorage.AddSdCard({.Nodes = Nodes});
    Description D = Describe(Card.Volume->Handle());
    EXPECT_EQ(D.Status, EFI_SUCCESS);
    EXPECT_EQ(D.Kind, DEVICE_KIND_NONE);
    EXPECT_EQ(D.DeviceName, u"<null>");
  }
}

TEST_F(DescriptionTest, EverySdHostOfTheMachineIsAskedLastOneWins) {
  SdCard &Card = Storage.AddSdCard({.Nodes = {{1, "MINE"}}});
  // Another host's list, on a handle of its own, made after this card's.
  SdHostInfoProducer Other(Firmware, "platform SD list", HardwareVendorNode({0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}}));
  Other.AddNode(1, "THEIRS");
  Description D = Describe(Card.Volume->Handle());
  EXPECT_EQ(D.DeviceName, u"THEIRS");
  EXPECT_EQ(D.Kind, DEVICE_KIND_SD);
}

// Lists the platform may hand over broken; each must end the walk inside
// the memory the producer made (AddressSanitizer watches every node and
// name at its exact size).
TEST_F(DescriptionTest, BrokenSdListsEndTheWalkSafely) {
  struct Case {
    const char *What;
    std::function<void(SdHostInfoProducer &)> Break;
    std::u16string Name;
    UINT16 Kind;
  };
  const Case Cases[] = {
      {"record pointer NULL", [](SdHostInfoProducer &H) { H.SetRecordNull(1); }, u"", DEVICE_KIND_SD},
      {"NULL forward link", [](SdHostInfoProducer &H) { H.SetForwardNull(0); }, u"ONE", DEVICE_KIND_SD},
      {"cycle that misses the head", [](SdHostInfoProducer &H) { H.LoopBackTo(1); }, u"TWO", DEVICE_KIND_SD},
      {"NULL head", [](SdHostInfoProducer &H) { H.SetHeadForwardNull(); }, u"<null>", DEVICE_KIND_NONE},
      {"name of 100 bytes without zero", [](SdHostInfoProducer &H) { H.SetNameWithoutTerminator(1, 100); }, std::u16string(47, u'?'),
       DEVICE_KIND_SD},
      {"name of 47 bytes without zero", [](SdHostInfoProducer &H) { H.SetNameWithoutTerminator(1, 47); }, std::u16string(47, u'?'),
       DEVICE_KIND_SD},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Topology OwnMachine{Firmware};
    StorageMachine OwnStorage{OwnMachine};
    SdCard &Card = OwnStorage.AddSdCard({.Nodes = {{1, "ONE"}, {1, "TWO"}}});
    C.Break(*Card.Host);
    Description D = Describe(Card.Volume->Handle());
    EXPECT_EQ(D.Status, EFI_SUCCESS);
    EXPECT_EQ(D.Kind, C.Kind);
    if (C.Name.size() == 47 && C.Name[0] == u'?') {
      EXPECT_EQ(D.DeviceName.size(), 47u);
    } else {
      EXPECT_EQ(D.DeviceName, C.Name);
    }
  }
}

TEST_F(DescriptionTest, LongSdNameIsCutToFortySevenUnits) {
  const std::string Long(60, 'N');
  SdCard &Card = Storage.AddSdCard({.Nodes = {{1, Long}}});
  Description D = Describe(Card.Volume->Handle());
  EXPECT_EQ(D.DeviceName, std::u16string(47, u'N'));
  const std::string Exact(47, 'E');
  Topology OwnMachine{Firmware};
  StorageMachine OwnStorage{OwnMachine};
  SdCard &Other = OwnStorage.AddSdCard({.Nodes = {{1, Exact}}});
  // Only the first card's host list is on this machine's handles too: the
  // last host wins, so this card names itself.
  EXPECT_EQ(Describe(Other.Volume->Handle()).DeviceName, std::u16string(47, u'E'));
}

// ---- Every other controller -----------------------------------------------

TEST_F(DescriptionTest, ControllerDescriptionNamesTheFirstParentAndTakesTheKindFromClassAndInquiry) {
  SataDevice &Optical = Storage.AddSataOptical();
  SataDevice &Disk = Storage.AddSataHardDisk();
  NvmeDisk &Nvme = Storage.AddNvmeDisk();
  struct Case {
    const char *What;
    EFI_HANDLE Volume;
    std::u16string Name;
    UINT16 Kind;
    DiskInfoProducer *Info;
    unsigned Inquiries;
  };
  const Case Cases[] = {
      {"SATA optical", Optical.Volume->Handle(), kSataOpticalName, DEVICE_KIND_OPTICAL, Optical.Info, 1},
      {"SATA hard disk", Disk.Volume->Handle(), kSataDiskName, DEVICE_KIND_MASS_STORAGE, Disk.Info, 1},
      {"NVMe: subclass 8 asks no inquiry", Nvme.Volume->Handle(), kNvmeNamespaceName, DEVICE_KIND_MASS_STORAGE, Nvme.Info, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    uint64_t Before = C.Info->Calls(DiskInfoCall::Inquiry);
    Description D = Describe(C.Volume);
    EXPECT_EQ(D.Status, EFI_SUCCESS);
    EXPECT_EQ(D.DeviceName, C.Name);
    EXPECT_EQ(D.ProductName, u"<null>");
    EXPECT_EQ(D.Kind, C.Kind);
    EXPECT_EQ(C.Info->Calls(DiskInfoCall::Inquiry) - Before, C.Inquiries);
  }
  EXPECT_EQ(Optical.Info->InquirySizes().back(), 128u);
}

TEST_F(DescriptionTest, SubclassAloneDecidesTheInquiry) {
  SataDevice &Optical = Storage.AddSataOptical();
  SataDevice &Disk = Storage.AddSataHardDisk();
  // Another base class, IDE's subclass: asked, and only type 5 counts.
  for (PciIoProducer *Pci : {Optical.Pci}) {
    Pci->Config()[PCI_CLASS_BASE_CLASS_OFFSET] = 0x02;
    Pci->Config()[PCI_CLASS_SUBCLASS_OFFSET] = 0x01;
  }
  EXPECT_EQ(Describe(Optical.Volume->Handle()).Kind, DEVICE_KIND_OPTICAL);
  EXPECT_EQ(Describe(Disk.Volume->Handle()).Kind, DEVICE_KIND_NONE) << "same controller: not mass storage any more";
  // Mass storage of another subclass: no inquiry, kind 2.
  Optical.Pci->Config()[PCI_CLASS_BASE_CLASS_OFFSET] = 0x01;
  Optical.Pci->Config()[PCI_CLASS_SUBCLASS_OFFSET] = 0x08;
  uint64_t Before = Optical.Info->Calls(DiskInfoCall::Inquiry);
  EXPECT_EQ(Describe(Optical.Volume->Handle()).Kind, DEVICE_KIND_MASS_STORAGE);
  EXPECT_EQ(Optical.Info->Calls(DiskInfoCall::Inquiry), Before);
}

TEST_F(DescriptionTest, FailedInquiryKeepsTheClassCodesKind) {
  SataDevice &Optical = Storage.AddSataOptical();
  Optical.Info->Faults().Fail(DiskInfoCall::Inquiry, EFI_DEVICE_ERROR);
  Description D = Describe(Optical.Volume->Handle());
  EXPECT_EQ(D.Status, EFI_SUCCESS);
  EXPECT_EQ(D.Kind, DEVICE_KIND_MASS_STORAGE);
  EXPECT_EQ(D.DeviceName, kSataOpticalName);
}

TEST_F(DescriptionTest, VolumeWithoutParentIsNotFoundAndAsksNoInquiry) {
  SataDevice &Disk = Storage.AddSataHardDisk();
  // A file system on a handle of its own below the AHCI controller's path,
  // which no bus driver made: it has no parent.
  FileSystem Orphan(Firmware, u"ORPHAN", Terminated(Join(Machine.NodesOf(Disk.Controller), SataNode(7, 0xFFFF, 0))));
  uint64_t Before = Disk.Info->Calls(DiskInfoCall::Inquiry);
  Description D = Describe(Orphan.Handle());
  EXPECT_EQ(D.Status, EFI_NOT_FOUND);
  EXPECT_EQ(D.Kind, DEVICE_KIND_NONE);
  EXPECT_EQ(D.DeviceName, u"<null>");
  EXPECT_EQ(Disk.Info->Calls(DiskInfoCall::Inquiry), Before);
}

}  // namespace
