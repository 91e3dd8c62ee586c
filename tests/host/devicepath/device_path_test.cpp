// Checking, measuring, copying, joining and building device paths.
#include <cstring>
#include <vector>

#include "common/device_path_bytes.h"
#include "common/driver_test.h"
#include "devicepath/device_path.h"
#include "driver/support.h"

namespace {

using Bytes = DevicePathBytes;

const Bytes End = {0x7F, 0xFF, 0x04, 0x00};
// PCI node: type 1, subtype 1, 6 bytes.
const Bytes Pci = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F};
// ACPI node, 12 bytes.
const Bytes Acpi = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00};

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes All;
  for (const Bytes &Part : Parts) All.insert(All.end(), Part.begin(), Part.end());
  return All;
}

// Heap copy of exactly the given bytes, so a read past them is caught by the
// sanitizer build.
class ExactBuffer {
 public:
  explicit ExactBuffer(const Bytes &Data) : Data_(new UINT8[Data.size()]), Size_(Data.size()) {
    std::memcpy(Data_, Data.data(), Data.size());
  }
  ~ExactBuffer() { delete[] Data_; }
  const EFI_DEVICE_PATH_PROTOCOL *Path() const { return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Data_); }
  size_t Size() const { return Size_; }

 private:
  UINT8 *Data_;
  size_t Size_;
};

class DevicePathTest : public DriverTest {
 protected:
  void SetUp() override { StartDriver(); }

  // Takes over a returned path: its bytes, checked to be one pool buffer of
  // exactly that size, then released.
  Bytes Take(EFI_DEVICE_PATH_PROTOCOL *Path) {
    if (Path == nullptr) return {};
    UINTN Size = Firmware.Pool().SizeOf(Path);
    EXPECT_NE(Size, 0u) << "result is not a live pool buffer";
    Bytes Result(reinterpret_cast<UINT8 *>(Path), reinterpret_cast<UINT8 *>(Path) + Size);
    gBootServices->FreePool(Path);
    return Result;
  }
};

struct CheckCase {
  const char *Name;
  Bytes Path;
  UINTN Size;  // 0: invalid
};

class CheckDevicePathTest : public DevicePathTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckDevicePathTest, ValidityAndSizeAgree) {
  const CheckCase &Case = GetParam();
  ExactBuffer Buffer(Case.Path);
  EXPECT_EQ(CheckDevicePath(Buffer.Path()), Case.Size != 0 ? TRUE : FALSE);
  EXPECT_EQ(MeasureDevicePath(Buffer.Path()), Case.Size);
  Bytes Copy = Take(CopyDevicePath(Buffer.Path()));
  EXPECT_EQ(Copy, Case.Size == 0 ? Bytes{} : Bytes(Case.Path.begin(), Case.Path.begin() + Case.Size));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CheckDevicePathTest,
    ::testing::Values(
        CheckCase{"EndNodeAlone", End, 4}, CheckCase{"TwoNodes", Cat({Pci, Acpi, End}), 22},
        // Bytes after the end node are not part of the path.
        CheckCase{"TrailingBytesIgnored", Cat({Pci, End, {0xAA, 0xBB}}), 10},
        CheckCase{"EndLengthFive", {0x7F, 0xFF, 0x05, 0x00, 0x00}, 0}, CheckCase{"EndLengthZero", {0x7F, 0xFF, 0x00, 0x00}, 0},
        CheckCase{"NodeLengthZero", Cat({{0x01, 0x01, 0x00, 0x00}, End}), 0},
        CheckCase{"NodeLengthThree", Cat({{0x01, 0x01, 0x03, 0x00}, End}), 0},
        CheckCase{"NodeLengthFour", Cat({{0x01, 0x01, 0x04, 0x00}, End}), 8},
        // The high byte of Length counts: a 0x0104-byte node.
        CheckCase{"TwoByteLength", [] {
                    Bytes P = {0x01, 0x04, 0x04, 0x01};
                    P.resize(0x104, 0x11);
                    return Cat({P, End});
                  }(),
                  0x108},
        CheckCase{"FileNodeLengthFour", Cat({{0x04, 0x04, 0x04, 0x00}, End}), 0},
        CheckCase{"FileNodeEmptyName", Cat({{0x04, 0x04, 0x06, 0x00, 0x00, 0x00}, End}), 10},
        CheckCase{"FileNodeUnterminated", Cat({{0x04, 0x04, 0x08, 0x00, 'a', 0x00, 'b', 0x00}, End}), 0},
        CheckCase{"FileNodeOddLength", Cat({{0x04, 0x04, 0x07, 0x00, 'a', 0x00, 0x00}, End}), 11},
        CheckCase{"FileNodeHalfZeroUnit", Cat({{0x04, 0x04, 0x06, 0x00, 0x00, 0x01}, End}), 0},
        // End This Instance is an ordinary node.
        CheckCase{"TwoInstances", Cat({Pci, {0x7F, 0x01, 0x04, 0x00}, Acpi, End}), 26},
        CheckCase{"EndTypeOtherSubtype", Cat({{0x7F, 0x02, 0x06, 0x00, 0x00, 0x00}, End}), 10}),
    [](const ::testing::TestParamInfo<CheckCase> &Info) { return Info.param.Name; });

TEST_F(DevicePathTest, NullIsInvalidEverywhere) {
  EXPECT_EQ(CheckDevicePath(nullptr), FALSE);
  EXPECT_EQ(MeasureDevicePath(nullptr), 0u);
  EXPECT_EQ(CopyDevicePath(nullptr), nullptr);
  EXPECT_EQ(Firmware.Calls(testbed::Service::AllocatePool), 1u) << "only the driver's own instance record";
}

TEST_F(DevicePathTest, JoinDropsTheFirstEndNode) {
  ExactBuffer First(Cat({Pci, End}));
  ExactBuffer Second(Cat({Acpi, Pci, End}));
  EXPECT_EQ(Take(JoinDevicePaths(First.Path(), Second.Path())), Cat({Pci, Acpi, Pci, End}));
}

TEST_F(DevicePathTest, JoinWithNullSides) {
  ExactBuffer P(Cat({Acpi, End}));
  EXPECT_EQ(Take(JoinDevicePaths(nullptr, nullptr)), End);
  EXPECT_EQ(Take(JoinDevicePaths(nullptr, P.Path())), Cat({Acpi, End}));
  EXPECT_EQ(Take(JoinDevicePaths(P.Path(), nullptr)), Cat({Acpi, End}));
}

// Bare nodes appended to a path, as the hostile driver and the browser
// build theirs: one end node, the base's dropped; an unchecked base refused.
TEST_F(DevicePathTest, AppendedNodesGetOneEndNode) {
  ExactBuffer Base(Cat({Acpi, End}));
  ExactBuffer Bad(Cat({{0x01, 0x01, 0x02, 0x00}, End}));
  const Bytes Nodes = Cat({Pci, Pci});
  EXPECT_EQ(Take(AppendDevicePathNodes(Base.Path(), Nodes.data(), Nodes.size())), Cat({Acpi, Pci, Pci, End}));
  EXPECT_EQ(Take(AppendDevicePathNodes(nullptr, Nodes.data(), Nodes.size())), Cat({Pci, Pci, End}));
  EXPECT_EQ(Take(AppendDevicePathNodes(Base.Path(), nullptr, 0)), Cat({Acpi, End}));
  EXPECT_EQ(AppendDevicePathNodes(Bad.Path(), Nodes.data(), Nodes.size()), nullptr);
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(AppendDevicePathNodes(Base.Path(), Nodes.data(), Nodes.size()), nullptr);
}

TEST_F(DevicePathTest, JoinRefusesAnInvalidSide) {
  ExactBuffer Good(Cat({Pci, End}));
  ExactBuffer Bad(Cat({{0x01, 0x01, 0x02, 0x00}, End}));
  EXPECT_EQ(JoinDevicePaths(Good.Path(), Bad.Path()), nullptr);
  EXPECT_EQ(JoinDevicePaths(Bad.Path(), Good.Path()), nullptr);
  EXPECT_EQ(JoinDevicePaths(Bad.Path(), nullptr), nullptr);
  EXPECT_EQ(JoinDevicePaths(nullptr, Bad.Path()), nullptr);
}

TEST_F(DevicePathTest, CopyAndJoinReturnNullWhenThePoolRunsOut) {
  ExactBuffer P(Cat({Pci, End}));
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(CopyDevicePath(P.Path()), nullptr);
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(JoinDevicePaths(P.Path(), P.Path()), nullptr);
}

Bytes FileNode(const std::u16string &Name) {
  UINTN Length = 2 * Name.size() + 6;
  Bytes Node = {0x04, 0x04, static_cast<UINT8>(Length & 0xFF), static_cast<UINT8>(Length >> 8)};
  for (char16_t Unit : Name) {
    Node.push_back(static_cast<UINT8>(Unit & 0xFF));
    Node.push_back(static_cast<UINT8>(Unit >> 8));
  }
  Node.push_back(0);
  Node.push_back(0);
  return Node;
}

TEST_F(DevicePathTest, BuildWithoutDevice) {
  Bytes Built = Take(BuildFileDevicePath(nullptr, u"\\a\\b.efi"));
  ASSERT_EQ(Built.size(), 26u);
  EXPECT_EQ(Built, Cat({FileNode(u"\\a\\b.efi"), End}));
  EXPECT_EQ((Bytes{Built.begin(), Built.begin() + 4}), (Bytes{0x04, 0x04, 0x16, 0x00}));
  EXPECT_EQ(Take(BuildFileDevicePath(nullptr, u"")), (Bytes{0x04, 0x04, 0x06, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00}));
}

TEST_F(DevicePathTest, BuildOnDevicesWithAndWithoutPath) {
  Bytes DeviceBytes = Cat({Acpi, Pci, End});
  EFI_HANDLE WithPath = nullptr;
  ASSERT_EQ(Firmware.Handles().Install(&WithPath, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, DeviceBytes.data()), EFI_SUCCESS);
  EFI_HANDLE WithoutPath = Firmware.Handles().CreateHandle("no device path");
  EXPECT_EQ(Take(BuildFileDevicePath(WithPath, u"x.efi")), Cat({Acpi, Pci, FileNode(u"x.efi"), End}));
  EXPECT_EQ(Take(BuildFileDevicePath(WithoutPath, u"x.efi")), Cat({FileNode(u"x.efi"), End}));
  // The device's path is the firmware's: read, never changed.
  EXPECT_EQ(DeviceBytes, Cat({Acpi, Pci, End}));
}

TEST_F(DevicePathTest, BuildOnDeviceWithInvalidPathGivesNull) {
  Bytes DeviceBytes = Cat({{0x01, 0x01, 0x01, 0x00}, End});
  EFI_HANDLE Device = nullptr;
  ASSERT_EQ(Firmware.Handles().Install(&Device, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, DeviceBytes.data()), EFI_SUCCESS);
  EXPECT_EQ(BuildFileDevicePath(Device, u"x"), nullptr);
}

TEST_F(DevicePathTest, BuildNameLengthLimit) {
  std::u16string Longest(32764, u'n');
  Bytes Built = Take(BuildFileDevicePath(nullptr, Longest.c_str()));
  ASSERT_EQ(Built.size(), 65534u + 4u);
  EXPECT_EQ(Built[2] | (Built[3] << 8), 65534);
  uint64_t Before = Firmware.Pool().AllocationCount();
  std::u16string TooLong(32765, u'n');
  EXPECT_EQ(BuildFileDevicePath(nullptr, TooLong.c_str()), nullptr);
  // The pool must balance whether or not a block was made.
  EXPECT_LE(Firmware.Pool().AllocationCount() - Before, 1u);
}

TEST_F(DevicePathTest, BuildReleasesItsBlockWhenTheJoinFails) {
  // The first allocation is the temporary block, the second the result.
  Firmware.Pool().FailAllocation(2);
  EXPECT_EQ(BuildFileDevicePath(nullptr, u"abc"), nullptr);
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(BuildFileDevicePath(nullptr, u"abc"), nullptr);
  // The fixture fails the test if the block was left behind.
}

}  // namespace
