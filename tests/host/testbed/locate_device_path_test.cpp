// LocateDevicePath: the handle carrying the protocol whose path is the
// longest whole-node prefix of the given path, and the path advanced past
// it.
#include <map>
#include <string>
#include <vector>

#include "testbed/device_path_nodes.h"
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::DevicePathNodes;
using testbed::Join;
using testbed::Service;

const EFI_GUID kWanted = {0x3C1B0F2E, 0x4D5A, 0x4B6C, {0x9D, 0x8E, 0x7F, 0x60, 0x51, 0x42, 0x33, 0x24}};
const EFI_GUID kOther = {0x3C1B0F2F, 0x4D5A, 0x4B6C, {0x9D, 0x8E, 0x7F, 0x60, 0x51, 0x42, 0x33, 0x24}};

const DevicePathNodes kRoot = testbed::PciRootNode(0);
const DevicePathNodes kPci = Join(kRoot, testbed::PciNode(1, 0));
const DevicePathNodes kDisk = Join(kPci, testbed::SataNode(0, 0xFFFF, 0));

class LocateDevicePathTest : public testbed::TestbedTest {
 protected:
  LocateDevicePathTest() {
    Add("root", kRoot, kWanted);
    Add("pci", kPci, kWanted);
    // Longer than "pci", but its last node is a shorter name than the one
    // the paths below carry: equal bytes up to there, not a whole node.
    Add("file ab", Join(kRoot, testbed::FilePathNode(u"ab")), kWanted);
    // The closest of all to a disk path, but without the protocol.
    Add("disk", kDisk, kOther);
    // The protocol, no path.
    EFI_HANDLE Bare = nullptr;
    Firmware.Handles().Install(&Bare, kWanted, &Interface);
    Names[Bare] = "bare";
  }
  ~LocateDevicePathTest() override {
    for (auto &[Handle, Name] : Names) {
      Firmware.Handles().Uninstall(Handle, kWanted, &Interface);
      Firmware.Handles().Uninstall(Handle, kOther, &Interface);
    }
    for (auto &[Handle, Path] : Paths) Firmware.Handles().Uninstall(Handle, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, Path.data());
  }

  void Add(const std::string &Name, const DevicePathNodes &Nodes, const EFI_GUID &Protocol) {
    EFI_HANDLE Handle = nullptr;
    Firmware.Handles().Install(&Handle, Protocol, &Interface);
    std::vector<UINT8> &Path = Paths[Handle] = testbed::Terminated(Nodes);
    Firmware.Handles().Install(&Handle, ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, Path.data());
    Names[Handle] = Name;
  }

  UINT64 Interface = 0;
  std::map<EFI_HANDLE, std::string> Names;
  std::map<EFI_HANDLE, std::vector<UINT8>> Paths;
};

struct MatchCase {
  const char *What;
  DevicePathNodes Asked;
  const char *Found;  // nullptr: EFI_NOT_FOUND
  size_t Advanced;    // bytes *DevicePath moves on
};

TEST_F(LocateDevicePathTest, FindsTheLongestWholeNodePrefixAmongHandlesWithTheProtocol) {
  const MatchCase Cases[] = {
      {"exact match ends on the End node", kPci, "pci", kPci.size()},
      {"the longest of several prefixes", Join(kPci, testbed::FilePathNode(u"x")), "pci", kPci.size()},
      {"a partly equal last node is no prefix", Join(kRoot, testbed::FilePathNode(u"abc")), "root", kRoot.size()},
      {"the handle without the protocol is passed over", Join(kDisk, testbed::FilePathNode(u"x")), "pci", kPci.size()},
      {"no handle's path is a prefix", testbed::PciRootNode(1), nullptr, 0},
      {"a path that ends inside longer handles' paths", kRoot, "root", kRoot.size()},
  };
  for (const MatchCase &Case : Cases) {
    std::vector<UINT8> Asked = testbed::Terminated(Case.Asked);
    auto *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Asked.data());
    EFI_HANDLE Device = nullptr;
    EFI_STATUS Status = BS()->LocateDevicePath(const_cast<EFI_GUID *>(&kWanted), &Path, &Device);
    if (Case.Found == nullptr) {
      EXPECT_EQ(Status, EFI_NOT_FOUND) << Case.What;
      EXPECT_EQ(Path, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Asked.data())) << Case.What << ": the path stays";
      EXPECT_EQ(Device, nullptr) << Case.What;
      continue;
    }
    ASSERT_EQ(Status, EFI_SUCCESS) << Case.What;
    EXPECT_EQ(Names[Device], Case.Found) << Case.What;
    EXPECT_EQ(reinterpret_cast<UINT8 *>(Path) - Asked.data(), static_cast<ptrdiff_t>(Case.Advanced)) << Case.What;
    if (Case.Advanced == Case.Asked.size()) EXPECT_EQ(Path->Type, END_DEVICE_PATH_TYPE) << Case.What;
  }
}

TEST_F(LocateDevicePathTest, NullArgumentsAreInvalid) {
  std::vector<UINT8> Asked = testbed::Terminated(kPci);
  auto *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Asked.data());
  EFI_DEVICE_PATH_PROTOCOL *NullPath = nullptr;
  EFI_HANDLE Device = nullptr;
  struct {
    const char *What;
    EFI_GUID *Protocol;
    EFI_DEVICE_PATH_PROTOCOL **DevicePath;
    EFI_HANDLE *Device;
  } const Cases[] = {
      {"Protocol", nullptr, &Path, &Device},
      {"DevicePath", const_cast<EFI_GUID *>(&kWanted), nullptr, &Device},
      {"*DevicePath", const_cast<EFI_GUID *>(&kWanted), &NullPath, &Device},
      {"Device", const_cast<EFI_GUID *>(&kWanted), &Path, nullptr},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(BS()->LocateDevicePath(Case.Protocol, Case.DevicePath, Case.Device), EFI_INVALID_PARAMETER) << "NULL " << Case.What;
    EXPECT_EQ(Path, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Asked.data())) << "NULL " << Case.What;
  }
  EXPECT_EQ(Device, nullptr);
}

TEST_F(LocateDevicePathTest, IsCountedAndTakesFaults) {
  std::vector<UINT8> Asked = testbed::Terminated(kPci);
  auto *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Asked.data());
  EFI_HANDLE Device = nullptr;
  Firmware.FailService(Service::LocateDevicePath, EFI_DEVICE_ERROR);
  EXPECT_EQ(BS()->LocateDevicePath(const_cast<EFI_GUID *>(&kWanted), &Path, &Device), EFI_DEVICE_ERROR);
  EXPECT_EQ(Path, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Asked.data()));
  EXPECT_EQ(BS()->LocateDevicePath(const_cast<EFI_GUID *>(&kWanted), &Path, &Device), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Calls(Service::LocateDevicePath), 2u);
  EXPECT_EQ(Firmware.UnsupportedCalls(), 0u);
}

}  // namespace
