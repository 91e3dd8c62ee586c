// The node builder against the layouts of the UEFI device path chapter:
// every node's header, and the fields whose offsets consumers read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testbed/device_path_nodes.h"

namespace {

using testbed::DevicePathNodes;

const EFI_GUID kGuid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};

struct HeaderCase {
  const char *Name;
  DevicePathNodes Node;
  UINT8 Type, SubType;
  UINT16 Length;
};

TEST(DevicePathNodesTest, EveryNodeHasItsTypeSubtypeAndLength) {
  const HeaderCase Cases[] = {
      {"PciRoot", testbed::PciRootNode(0), 2, 1, 12},
      {"Pci", testbed::PciNode(1, 2), 1, 1, 6},
      {"Sata", testbed::SataNode(0, 0xFFFF, 0), 3, 18, 10},
      {"Atapi", testbed::AtaNode(false, true, 0), 3, 1, 8},
      {"NVMe", testbed::NvmeNode(1, 0), 3, 23, 16},
      {"USB", testbed::UsbNode(1, 0), 3, 5, 6},
      {"SD", testbed::SdNode(0), 3, 26, 5},
      {"eMMC", testbed::EmmcNode(0), 3, 29, 5},
      {"SCSI", testbed::ScsiNode(0, 0), 3, 2, 8},
      {"GPT partition", testbed::GptPartitionNode(1, 0, 0, kGuid), 4, 1, 42},
      {"MBR partition", testbed::MbrPartitionNode(1, 0, 0, 0), 4, 1, 42},
      {"CD-ROM", testbed::CdromNode(0, 0, 0), 4, 2, 24},
      {"hardware vendor", testbed::HardwareVendorNode(kGuid), 1, 4, 20},
      {"messaging vendor with data", testbed::MessagingVendorNode(kGuid, {1, 2, 3}), 3, 10, 23},
      {"media vendor", testbed::MediaVendorNode(kGuid, {9}), 4, 3, 21},
      {"RAM disk", testbed::RamDiskNode(0, 0, kGuid, 0), 4, 9, 38},
      {"file path", testbed::FilePathNode(u"\\a.efi"), 4, 4, 4 + 7 * 2},
  };
  for (const HeaderCase &Case : Cases) {
    ASSERT_GE(Case.Node.size(), 4u) << Case.Name;
    EXPECT_EQ(Case.Node[0], Case.Type) << Case.Name;
    EXPECT_EQ(Case.Node[1], Case.SubType) << Case.Name;
    EXPECT_EQ(Case.Node[2] | (Case.Node[3] << 8), Case.Length) << Case.Name;
    EXPECT_EQ(Case.Node.size(), Case.Length) << Case.Name << ": the bytes are the node, no End node";
  }
}

struct FieldCase {
  const char *Name;
  DevicePathNodes Node;
  size_t Offset;
  std::vector<UINT8> Bytes;
};

std::vector<UINT8> GuidBytes(const EFI_GUID &Guid) {
  std::vector<UINT8> Bytes(sizeof(Guid));
  std::memcpy(Bytes.data(), &Guid, sizeof(Guid));
  return Bytes;
}

TEST(DevicePathNodesTest, FieldsSitWhereTheLayoutsPutThem) {
  const FieldCase Cases[] = {
      {"PciRoot HID is PNP0A03", testbed::PciRootNode(7), 4, {0xD0, 0x41, 0x03, 0x0A, 7, 0, 0, 0}},
      {"Pci function then device", testbed::PciNode(0x1F, 0x2), 4, {0x02, 0x1F}},
      {"Sata port, multiplier, LUN", testbed::SataNode(1, 0xFFFF, 3), 4, {1, 0, 0xFF, 0xFF, 3, 0}},
      {"Atapi channel, drive, LUN", testbed::AtaNode(true, true, 2), 4, {1, 1, 2, 0}},
      {"NVMe namespace and EUI-64", testbed::NvmeNode(5, 0x1122334455667788ULL), 4, {5, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
      {"USB port then interface", testbed::UsbNode(3, 1), 4, {3, 1}},
      {"SD slot", testbed::SdNode(2), 4, {2}},
      {"eMMC slot", testbed::EmmcNode(4), 4, {4}},
      {"SCSI PUN then LUN", testbed::ScsiNode(0x0102, 0x0304), 4, {0x02, 0x01, 0x04, 0x03}},
      {"GPT number, start, size", testbed::GptPartitionNode(2, 0x800, 0x1000, kGuid), 4,
       {2, 0, 0, 0, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0}},
      {"GPT signature", testbed::GptPartitionNode(1, 0, 0, kGuid), 24, GuidBytes(kGuid)},
      {"GPT format and signature type", testbed::GptPartitionNode(1, 0, 0, kGuid), 40, {2, 2}},
      {"MBR signature padded with zeros", testbed::MbrPartitionNode(1, 0, 0, 0xAABBCCDD), 24,
       {0xDD, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"CD-ROM entry, start, size", testbed::CdromNode(1, 2, 3), 4,
       {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
      {"vendor GUID then data", testbed::MessagingVendorNode(kGuid, {0xAB}), 4,
       [] {
         std::vector<UINT8> Bytes = GuidBytes(kGuid);
         Bytes.push_back(0xAB);
         return Bytes;
       }()},
      {"RAM disk addresses", testbed::RamDiskNode(0x1000, 0x1FFF, kGuid, 3), 4,
       {0x00, 0x10, 0, 0, 0, 0, 0, 0, 0xFF, 0x1F, 0, 0, 0, 0, 0, 0}},
      {"RAM disk type", testbed::RamDiskNode(0, 0, kGuid, 3), 20, GuidBytes(kGuid)},
      {"RAM disk instance", testbed::RamDiskNode(0, 0, kGuid, 0x0102), 36, {0x02, 0x01}},
      {"file path with its zero unit", testbed::FilePathNode(u"ab"), 4, {'a', 0, 'b', 0, 0, 0}},
  };
  for (const FieldCase &Case : Cases) {
    ASSERT_LE(Case.Offset + Case.Bytes.size(), Case.Node.size()) << Case.Name;
    EXPECT_EQ(std::vector<UINT8>(Case.Node.begin() + Case.Offset, Case.Node.begin() + Case.Offset + Case.Bytes.size()), Case.Bytes)
        << Case.Name;
  }
}

TEST(DevicePathNodesTest, JoinConcatenatesAndTerminatedAddsOneEndNode) {
  DevicePathNodes Path = testbed::Join(testbed::PciRootNode(0), testbed::PciNode(1, 0));
  EXPECT_EQ(Path.size(), 12u + 6u);
  std::vector<UINT8> Whole = testbed::Terminated(Path);
  ASSERT_EQ(Whole.size(), Path.size() + 4);
  EXPECT_TRUE(std::equal(Path.begin(), Path.end(), Whole.begin()));
  EXPECT_EQ(std::vector<UINT8>(Whole.end() - 4, Whole.end()), (std::vector<UINT8>{0x7F, 0xFF, 4, 0}));
}

}  // namespace
