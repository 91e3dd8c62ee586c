// What a person reads: device texts without the firmware's padding, one
// mark for every cut, and the volume list of a machine with every kind of
// device, at the sizes a terminal may have.
#include <string>
#include <vector>

#include "browser_test_fixture.h"
#include "display_text.h"
#include "testbed/storage_fixtures.h"

namespace {

using Shown = std::vector<std::string>;

std::string Trimmed(const char16_t *Text, UINTN Capacity = 64) {
  std::vector<CHAR16> Out(Capacity, u'#');
  TrimPadding(Text, Out.data(), Capacity);
  return Narrow(Out.data());
}

TEST(DisplayText, PaddingIsDroppedAndWordsKeepOneBlank) {
  struct Case {
    const char16_t *Text;
    std::string Shown;
  } Cases[] = {
      {u"QEMU HARDDISK                           ", "QEMU HARDDISK"},
      // An NVMe name: serial, model and namespace, each padded to its field.
      {u"ZOONVME1            -QEMU NVMe Ctrl                          -0", "ZOONVME1-QEMU NVMe Ctrl-0"},
      {u"   QEMU   DVD-ROM ", "QEMU DVD-ROM"},
      {u"Vendor - Model", "Vendor - Model"},  // one blank is a word's, not padding
      {u"QEMU QEMU DVD-ROM", "QEMU QEMU DVD-ROM"},
      {u"     ", ""},
      {u"", ""},
      {nullptr, ""},
  };
  for (const Case &C : Cases) EXPECT_EQ(Trimmed(C.Text), C.Shown) << Narrow(C.Text);
  // What does not fit is cut, never a blank left at the end.
  EXPECT_EQ(Trimmed(u"abc def", 5), "abc");
  EXPECT_EQ(Trimmed(u"abcdef", 4), "abc");
  EXPECT_EQ(Trimmed(u"abc", 1), "");
}

TEST(DisplayText, EveryCutShowsTheSameMark) {
  struct Case {
    const char *Kind;
    void (*Add)(ScreenLine &, const CHAR16 *, UINTN);
    const char16_t *Text;
    UINTN Width;
    std::string Shown;
  } Cases[] = {
      {"field", AddField, u"QEMU HARDDISK", 20, "QEMU HARDDISK       "},
      {"field", AddField, u"QEMU HARDDISK", 13, "QEMU HARDDISK"},
      {"field", AddField, u"QEMU HARDDISK", 12, "QEMU HARD..."},
      {"field", AddField, nullptr, 3, "-  "},
      {"field", AddField, u"abcdef", 3, "abc"},  // too narrow for the mark
      {"head", AddHead, u"a-rather-long-name.dat", 12, "a-rather-..."},
      {"head", AddHead, u"short", 12, "short"},
      {"tail", AddTail, u"\\docs\\deep\\deeper", 12, "...ep\\deeper"},
      {"tail", AddTail, u"\\docs", 12, "\\docs"},
      {"tail", AddTail, u"\\docs\\deep", 2, "ep"},
  };
  for (const Case &C : Cases) {
    ScreenLine Out;
    C.Add(Out, C.Text, C.Width);
    EXPECT_EQ(Narrow(Out.Text()), C.Shown) << C.Kind << " " << Narrow(C.Text) << " in " << C.Width;
  }
}

TEST(DisplayText, ANameThatIsOnlyADevicePathIsToldApart) {
  for (const char16_t *Path : {u"PciRoot(0x0)", u"PciRoot(0x0)/Pci(0x3,0x0)", u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)",
                               u"MAC(525400123456,0x1)/IPv4(0.0.0.0)"}) {
    EXPECT_TRUE(IsOnlyADevicePath(Path)) << Narrow(Path);
  }
  for (const char16_t *Name : {u"QEMU HARDDISK", u"QEMU (2.5+)", u"PciRoot(0x0) ", u"PciRoot(0x0)/", u"(0x0)", u"Pci(0x0", u"Pci()x",
                               u"", static_cast<const char16_t *>(nullptr)}) {
    EXPECT_FALSE(IsOnlyADevicePath(Name)) << Narrow(Name);
  }
}

// The volume list of a machine with a volume of every kind of description, each as the
// firmware's drivers name it.
class VolumeScreenTest : public BrowserTest {
 protected:
  void SetUp() override {
    StartDriver();
    Storage.AddSataHardDisk(u"GPTDISK");
    Storage.AddNvmeDisk(u"NVMEDISK");
    Storage.AddUsbStick({.Label = u"USBSTICK"});
    Storage.AddSataOptical(u"CDROM");
    Storage.AddSdCard({.Label = u"CARD"});
    Storage.AddRamDisk(u"RAM");
    Storage.AddGptDiskWithRecovery();
  }
  std::vector<testbed::FileSystem *> AllVolumes() override { return {}; }

  testbed::Topology Machine{Firmware};
  testbed::StorageMachine Storage{Machine};
};

TEST_F(VolumeScreenTest, EachVolumeSaysWhatItIsInWords) {
  // 80 columns leave the device 32: the padded names (40 units) would be
  // cut there. A name that is only a path says so, and is cut with the
  // mark every cut shows.
  StartBrowser(80, 25);
  EXPECT_EQ(Row(2), "  #  Label        Kind      Device                           Product");
  EXPECT_EQ(ListShown(), (Shown{
                             "> 1  GPTDISK      disk      QEMU HARDDISK                    -",
                             "  2  NVMEDISK     disk      QEMU NVMe Ctrl 0001              -",
                             "  3  USBSTICK     USB drive QEMU                             QEMU USB HARDDRIVE",
                             "  4  CDROM        CD/DVD    QEMU DVD-ROM                     -",
                             "  5  CARD         SD card   SD16G                            -",
                             "  6  RAM          other     -                                -",
                             "  7  EFI          disk      unnamed device at PciRoot(0x0... -",
                         }));
  Model.Stop();
  StartBrowser(100, 25);
  EXPECT_EQ(ListShown().back(), "  7  EFI          disk      unnamed device at PciRoot(0x0)/Pci(0x6,0x0)          -");
}

TEST_F(VolumeScreenTest, ColumnsWidenWithTheScreen) {
  // The device column's width at each size: more columns, more of it.
  UINTN Before = 0;
  for (UINTN Columns : {80u, 100u, 200u}) {
    SCOPED_TRACE(Columns);
    StartBrowser(Columns, 30);
    std::string Heading = Row(2);
    UINTN Device = Heading.find("Product") - Heading.find("Device");
    EXPECT_GT(Device, Before);
    Before = Device;
    Model.Stop();
  }
  EXPECT_GT(Before, 100u);
}

}  // namespace
