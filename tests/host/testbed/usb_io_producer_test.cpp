// The USB I/O producer: descriptor, language table and string descriptors,
// who owns what it hands out, and its faults.
#include "testbed/usb_io_producer.h"

#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::UsbCall;
using testbed::UsbIoProducer;

class UsbIoProducerTest : public testbed::TestbedTest {
 protected:
  EFI_USB_IO_PROTOCOL *Io() { return Device.Protocol(); }
  UsbIoProducer Device{Firmware, "usb device", {0x03, 0x05, 6, 0, 1, 0}, UsbIoProducer::Device{}};
};

TEST_F(UsbIoProducerTest, DescriptorNamesTheStringsTheLanguageTableHolds) {
  EFI_USB_DEVICE_DESCRIPTOR Descriptor{};
  ASSERT_EQ(Io()->UsbGetDeviceDescriptor(Io(), &Descriptor), EFI_SUCCESS);
  const auto *Bytes = reinterpret_cast<const UINT8 *>(&Descriptor);
  EXPECT_EQ(Bytes[0], 18);
  EXPECT_EQ(Bytes[14], 1);  // iManufacturer
  EXPECT_EQ(Bytes[15], 2);  // iProduct

  UINT16 *Table = nullptr;
  UINT16 TableSize = 0;
  ASSERT_EQ(Io()->UsbGetSupportedLanguages(Io(), &Table, &TableSize), EFI_SUCCESS);
  ASSERT_EQ(TableSize, 2u);
  EXPECT_EQ(Table[0], testbed::kUsbLanguageEnglishUs);
  // The table stays the producer's: it is not pool the caller must free.
  EXPECT_FALSE(Firmware.Pool().IsLive(Table));
}

TEST_F(UsbIoProducerTest, StringsArePoolTheCallerOwns) {
  CHAR16 *Manufacturer = nullptr, *Product = nullptr;
  ASSERT_EQ(Io()->UsbGetStringDescriptor(Io(), 0x0409, 1, &Manufacturer), EFI_SUCCESS);
  ASSERT_EQ(Io()->UsbGetStringDescriptor(Io(), 0x0409, 2, &Product), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Manufacturer), u"QEMU");
  EXPECT_EQ(std::u16string(Product), u"QEMU USB HARDDRIVE");
  ASSERT_TRUE(Firmware.Pool().IsLive(Manufacturer));
  EXPECT_EQ(Firmware.Pool().SizeOf(Manufacturer), sizeof(u"QEMU"));
  EXPECT_NE(Manufacturer, Product);
  // Not freeing one is a leak the fixture reports.
  EXPECT_EQ(Firmware.Pool().Leaks().size(), 2u);
  EXPECT_EQ(BS()->FreePool(Manufacturer), EFI_SUCCESS);
  EXPECT_EQ(BS()->FreePool(Product), EFI_SUCCESS);
}

struct StringCase {
  const char *Name;
  UINT16 LangId;
  UINT8 StringId;
  EFI_STATUS Expected;
};
void PrintTo(const StringCase &Case, std::ostream *Out) { *Out << Case.Name; }

class UsbStringRequests : public UsbIoProducerTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(UsbStringRequests, OutsideTheTablesAreNotFoundAndLeaveTheResultAlone) {
  CHAR16 Sentinel = u'S';
  CHAR16 *Text = &Sentinel;
  EXPECT_EQ(Io()->UsbGetStringDescriptor(Io(), GetParam().LangId, GetParam().StringId, &Text), GetParam().Expected);
  EXPECT_EQ(Text, &Sentinel);
  ASSERT_EQ(Device.StringRequests().size(), 1u);
  EXPECT_EQ(Device.StringRequests()[0].StringId, GetParam().StringId);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbStringRequests,
                         ::testing::Values(StringCase{"OtherLanguage", 0x0407, 1, EFI_NOT_FOUND},
                                           StringCase{"NoSuchIndex", 0x0409, 3, EFI_NOT_FOUND},
                                           StringCase{"IndexZero", 0x0409, 0, EFI_NOT_FOUND}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(UsbIoProducerTest, EachRequestFailsOnItsOwn) {
  Device.FailString(2, EFI_DEVICE_ERROR);
  CHAR16 *Text = nullptr;
  ASSERT_EQ(Io()->UsbGetStringDescriptor(Io(), 0x0409, 1, &Text), EFI_SUCCESS);
  BS()->FreePool(Text);
  Text = nullptr;
  EXPECT_EQ(Io()->UsbGetStringDescriptor(Io(), 0x0409, 2, &Text), EFI_DEVICE_ERROR);
  EXPECT_EQ(Text, nullptr);

  Device.Faults().Fail(UsbCall::GetDeviceDescriptor, EFI_DEVICE_ERROR);
  Device.Faults().Fail(UsbCall::GetSupportedLanguages, EFI_TIMEOUT);
  EFI_USB_DEVICE_DESCRIPTOR Descriptor{};
  UINT16 *Table = nullptr;
  UINT16 TableSize = 0;
  EXPECT_EQ(Io()->UsbGetDeviceDescriptor(Io(), &Descriptor), EFI_DEVICE_ERROR);
  EXPECT_EQ(Descriptor.Length, 0);
  EXPECT_EQ(Io()->UsbGetSupportedLanguages(Io(), &Table, &TableSize), EFI_TIMEOUT);
  EXPECT_EQ(Table, nullptr);
  EXPECT_EQ(Io()->UsbGetSupportedLanguages(Io(), &Table, &TableSize), EFI_SUCCESS);
  EXPECT_EQ(Device.Calls(UsbCall::GetStringDescriptor), 2u);
  EXPECT_EQ(Device.Calls(UsbCall::GetSupportedLanguages), 2u);

  // An exhausted pool fails the string and leaves nothing behind.
  Firmware.Pool().FailAllocation(1);
  EXPECT_EQ(Io()->UsbGetStringDescriptor(Io(), 0x0409, 1, &Text), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Text, nullptr);
}

TEST_F(UsbIoProducerTest, DeviceWithoutLanguagesHasAnEmptyTable) {
  UsbIoProducer Mute(Firmware, "mute", {0x03, 0x05, 6, 0, 2, 0}, UsbIoProducer::Device{.Languages = {}});
  UINT16 *Table = reinterpret_cast<UINT16 *>(1);
  UINT16 TableSize = 99;
  ASSERT_EQ(Mute.Protocol()->UsbGetSupportedLanguages(Mute.Protocol(), &Table, &TableSize), EFI_SUCCESS);
  EXPECT_EQ(TableSize, 0u);
  CHAR16 *Text = nullptr;
  EXPECT_EQ(Mute.Protocol()->UsbGetStringDescriptor(Mute.Protocol(), 0x0409, 1, &Text), EFI_NOT_FOUND);
}

}  // namespace
