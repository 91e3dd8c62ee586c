// The fixtures that stand in for other drivers: device-path text, driver
// images answering GetControllerName, and the firmware-like SATA topology.
#include <algorithm>

#include "platform/protocols/block_io.h"
#include "platform/protocols/partition_info.h"
#include "platform/protocols/pci_io.h"
#include "testbed/gtest/testbed_test.h"
#include "testbed/topology.h"

namespace {

using namespace testbed::TopologyGuid;
using testbed::DevicePathNodes;
using testbed::DriverImage;
using testbed::Terminated;

struct TextCase {
  const char *Name;
  DevicePathNodes Nodes;
  std::u16string Text;
};
void PrintTo(const TextCase &Case, std::ostream *Out) { *Out << Case.Name; }

class NodeTexts : public testbed::TestbedTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(NodeTexts, FollowTheSpecificationForms) {
  std::vector<UINT8> Path = Terminated(GetParam().Nodes);
  EXPECT_EQ(testbed::DevicePathText(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data())), GetParam().Text);
}

const EFI_GUID kSignature = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeTexts,
    ::testing::Values(
        TextCase{"PciRoot", testbed::PciRootNode(0), u"PciRoot(0x0)"},
        TextCase{"Pci", testbed::Join(testbed::PciRootNode(0), testbed::PciNode(0x1F, 0x2)), u"PciRoot(0x0)/Pci(0x1F,0x2)"},
        TextCase{"Sata", testbed::SataNode(1, 0xFFFF, 0), u"Sata(0x1,0xFFFF,0x0)"},
        TextCase{"Ata", testbed::AtaNode(true, false, 0), u"Ata(Secondary,Master,0x0)"},
        TextCase{"NVMe", testbed::NvmeNode(1, 0x0807060504030201ULL), u"NVMe(0x1,01-02-03-04-05-06-07-08)"},
        TextCase{"GptPartition", testbed::GptPartitionNode(2, 0x800, 0x1000, kSignature),
                 u"HD(2,GPT,12345678-9ABC-DEF0-0123-456789ABCDEF,0x800,0x1000)"},
        TextCase{"Unknown", DevicePathNodes{0x05, 0x01, 6, 0, 0xAB, 0xCD}, u"Path(5,1,ABCD)"},
        TextCase{"Empty", DevicePathNodes{}, u""}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(DevicePathTextInstances, AreSeparatedByCommas) {
  DevicePathNodes Nodes = testbed::PciRootNode(0);
  Nodes.insert(Nodes.end(), {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4, 0});
  std::vector<UINT8> Path = Terminated(testbed::Join(Nodes, testbed::PciRootNode(1)));
  EXPECT_EQ(testbed::DevicePathText(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data())), u"PciRoot(0x0),PciRoot(0x1)");
}

class FixtureTest : public testbed::TestbedTest {
 protected:
  testbed::Topology Machine{Firmware};
};

TEST_F(FixtureTest, ConverterHandsOutPoolTextAndFailsOnRequest) {
  testbed::DevicePathToText &ToText = Machine.AddDevicePathToText();
  VOID *Found = nullptr;
  ASSERT_EQ(BS()->LocateProtocol(ProtocolGuid<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>(), nullptr, &Found), EFI_SUCCESS);
  auto *Protocol = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *>(Found);
  std::vector<UINT8> Path = Terminated(testbed::Join(testbed::PciRootNode(0), testbed::PciNode(3, 0)));
  auto *Head = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data());

  CHAR16 *Text = Protocol->ConvertDevicePathToText(Head, FALSE, TRUE);
  ASSERT_NE(Text, nullptr);
  EXPECT_TRUE(Firmware.Pool().IsLive(Text));
  EXPECT_EQ(std::u16string(Text), u"PciRoot(0x0)/Pci(0x3,0x0)");
  BS()->FreePool(Text);
  Text = Protocol->ConvertDeviceNodeToText(Head, TRUE, FALSE);
  EXPECT_EQ(std::u16string(Text), u"PciRoot(0x0)");
  BS()->FreePool(Text);

  ToText.FailConversions(0, 1);
  EXPECT_EQ(Protocol->ConvertDevicePathToText(Head, FALSE, TRUE), nullptr);
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(Protocol->ConvertDevicePathToText(Head, FALSE, TRUE), nullptr);
  ASSERT_EQ(ToText.Calls().size(), 4u);
  EXPECT_FALSE(ToText.Calls()[1].WholePath);
  EXPECT_TRUE(ToText.Calls()[1].DisplayOnly);
}

TEST_F(FixtureTest, DriverImageAnswersPerVersionLanguageControllerAndChild) {
  DriverImage &Driver = Machine.AddDriver({.Label = "driver", .ComponentName = true, .SupportedLanguages = "fr-FR;en"});
  EFI_HANDLE Controller = Machine.AddDevice("controller", {}, {PciIo});
  EFI_HANDLE Child = Machine.AddDevice("child", {}, {PciIo});
  Driver.AnswerEverywhere(Controller, Child, u"Child name");
  Driver.Answer(DriverImage::Version::ComponentName2, Controller, nullptr, "en", u"Own name");

  EFI_COMPONENT_NAME2_PROTOCOL *Name2 = Driver.ComponentName2();
  CHAR16 *Name = nullptr;
  EXPECT_EQ(Name2->GetControllerName(Name2, Controller, Child, const_cast<CHAR8 *>("fr-FR"), &Name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"Child name");
  EXPECT_EQ(Name2->GetControllerName(Name2, Controller, nullptr, const_cast<CHAR8 *>("en"), &Name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"Own name");
  EXPECT_EQ(Name2->GetControllerName(Name2, Controller, nullptr, const_cast<CHAR8 *>("fr-FR"), &Name), EFI_UNSUPPORTED);
  EXPECT_EQ(Name2->GetControllerName(Name2, Controller, Child, const_cast<CHAR8 *>("en-US"), &Name), EFI_UNSUPPORTED);
  EFI_COMPONENT_NAME_PROTOCOL *Name1 = Driver.ComponentName();
  EXPECT_EQ(Name1->GetControllerName(Name1, Controller, Child, const_cast<CHAR8 *>("eng"), &Name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"Child name");
  EXPECT_EQ(Driver.Calls().size(), 5u);
  EXPECT_STREQ(Name2->SupportedLanguages, "fr-FR;en");

  // The image handle carries what a driver's image handle carries.
  for (const EFI_GUID &Guid : {EFI_LOADED_IMAGE_PROTOCOL::Guid, EFI_DRIVER_BINDING_PROTOCOL::Guid, EFI_COMPONENT_NAME2_PROTOCOL::Guid,
                               EFI_COMPONENT_NAME_PROTOCOL::Guid}) {
    EXPECT_NE(Firmware.Handles().Interface(Driver.Handle(), Guid), nullptr);
  }
  auto *Binding = static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(Firmware.Handles().Interface(Driver.Handle(), EFI_DRIVER_BINDING_PROTOCOL::Guid));
  EXPECT_EQ(Binding->DriverBindingHandle, Driver.Handle());
}

// The shape real firmware gives a SATA disk with two partitions, checked
// on the open records themselves.
TEST_F(FixtureTest, SataDiskHasTheFirmwareOpenRecords) {
  testbed::SataDisk Disk = testbed::BuildSataDisk(Machine);
  EXPECT_TRUE(Firmware.Violations().empty());
  auto OpensOf = [&](EFI_HANDLE Handle, const EFI_GUID &Guid) { return Firmware.Handles().FindProtocol(Handle, Guid)->Opens; };

  auto DiskIoOpens = OpensOf(Disk.Disk, DiskIo);
  ASSERT_EQ(DiskIoOpens.size(), 3u);
  EXPECT_EQ(DiskIoOpens[0].AgentHandle, Disk.PartitionDriver->Handle());
  EXPECT_EQ(DiskIoOpens[0].Attributes, EFI_OPEN_PROTOCOL_BY_DRIVER);
  for (int I = 0; I < 2; ++I) {
    EXPECT_EQ(DiskIoOpens[1 + I].Attributes, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    EXPECT_EQ(DiskIoOpens[1 + I].ControllerHandle, Disk.Partitions[I]);
  }
  auto PassThru = OpensOf(Disk.Controller, AtaPassThru);
  ASSERT_EQ(PassThru.size(), 2u);
  EXPECT_EQ(PassThru[1].ControllerHandle, Disk.Disk);
  EXPECT_EQ(OpensOf(Disk.Partitions[0], DiskIo)[0].AgentHandle, Disk.Fat->Handle());
}

// A caller that finds a volume on a partition and opens it reaches a real
// file system on that partition's own path, not a placeholder.
TEST_F(FixtureTest, SataDiskPartitionsCarryRealVolumesOnTheirOwnPaths) {
  EFI_HANDLE Partitions[2];
  {
    testbed::SataDisk Disk = testbed::BuildSataDisk(Machine);
    for (int I = 0; I < 2; ++I) {
      Partitions[I] = Disk.Partitions[I];
      ASSERT_NE(Disk.Volumes[I], nullptr);
      Disk.Volumes[I]->AddFile(u"\\f" + std::u16string(1, u'0' + I));
      auto *Volume = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(Firmware.Handles().Interface(Partitions[I], SimpleFileSystem));
      ASSERT_EQ(Volume, Disk.Volumes[I]->Protocol());
      EFI_FILE_PROTOCOL *Root = nullptr;
      ASSERT_EQ(Volume->OpenVolume(Volume, &Root), EFI_SUCCESS);
      alignas(8) UINT8 Buffer[128];
      UINTN Size = sizeof(Buffer);
      ASSERT_EQ(Root->Read(Root, &Size, Buffer), EFI_SUCCESS);
      EXPECT_EQ(std::u16string(reinterpret_cast<EFI_FILE_INFO *>(Buffer)->FileName), u"f" + std::u16string(1, u'0' + I));
      Disk.Volumes[I]->SetLabel(u"P" + std::u16string(1, u'0' + I));
      Size = sizeof(Buffer);
      ASSERT_EQ(Root->GetInfo(Root, const_cast<EFI_GUID *>(&EFI_FILE_SYSTEM_VOLUME_LABEL::Guid), &Size, Buffer), EFI_SUCCESS);
      EXPECT_EQ(std::u16string(reinterpret_cast<CHAR16 *>(Buffer)), u"P" + std::u16string(1, u'0' + I));
      const UINT8 *Path = static_cast<const UINT8 *>(Firmware.Handles().Interface(Partitions[I], ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>));
      EXPECT_EQ(Disk.Volumes[I]->DevicePath(), Terminated(Machine.NodesOf(Partitions[I])));
      EXPECT_TRUE(std::equal(Disk.Volumes[I]->DevicePath().begin(), Disk.Volumes[I]->DevicePath().end(), Path));
    }
  }
  // Letting the disk go removes the volumes and nothing else.
  for (EFI_HANDLE Partition : Partitions) {
    EXPECT_EQ(Firmware.Handles().Interface(Partition, SimpleFileSystem), nullptr);
    EXPECT_NE(Firmware.Handles().Interface(Partition, DiskIo), nullptr);
    EXPECT_NE(Firmware.Handles().Interface(Partition, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>), nullptr);
  }
}

TEST_F(FixtureTest, TopologyHandlesCarryRealInterfacesOrWholeZeroPlaceholders) {
  EFI_BLOCK_IO_PROTOCOL Real{};
  UINT64 Other = 0;
  EFI_HANDLE Device = Machine.AddDevice("device", testbed::PciRootNode(0), {{BlockIo, &Real}, {DiskIo, &Other}});
  EXPECT_EQ(Firmware.Handles().Interface(Device, BlockIo), &Real);
  EXPECT_EQ(Firmware.Handles().Interface(Device, DiskIo), &Other);

  // Placeholders, several at once and one by one: each is zero over its
  // whole size, and no two overlap, so a member read past the first eight
  // bytes cannot land in a neighbour.
  EFI_HANDLE Bridge = Machine.AddDevice("bridge", testbed::PciRootNode(1), {PciRootBridgeIo, PciIo});
  Machine.AddProtocols(Bridge, {PartitionInfo});
  EFI_HANDLE Child = Machine.AddChild(Machine.AddDriver({.Label = "bus"}), Bridge, {}, "child", testbed::PciNode(1, 0), {{DiskInfo, &Other}});
  EXPECT_EQ(Firmware.Handles().Interface(Child, DiskInfo), &Other);
  // The largest records a placeholder stands for.
  const size_t Span = std::max(sizeof(EFI_PCI_IO_PROTOCOL), sizeof(EFI_PARTITION_INFO_PROTOCOL));
  std::vector<const UINT8 *> Starts;
  for (const EFI_GUID &Guid : {PciRootBridgeIo, PciIo, PartitionInfo}) {
    const auto *Bytes = static_cast<const UINT8 *>(Firmware.Handles().Interface(Bridge, Guid));
    ASSERT_NE(Bytes, nullptr);
    EXPECT_TRUE(std::all_of(Bytes, Bytes + Span, [](UINT8 B) { return B == 0; }));
    Starts.push_back(Bytes);
  }
  std::sort(Starts.begin(), Starts.end());
  for (size_t I = 1; I < Starts.size(); ++I) EXPECT_GE(static_cast<size_t>(Starts[I] - Starts[I - 1]), Span);
}

}  // namespace
