// The USB description's firmware variable: its name from the device tag, and
// which data come back.
#include "platform/device_name_variable.h"
#include "volume/storage_description.h"
#include "volume_test.h"

namespace {

using testbed::Service;

class DeviceNameVariableTest : public VolumeTest {
 protected:
  void Plant(const std::u16string &Name, std::vector<uint8_t> Data) {
    Firmware.Variables().Set(Name, DEVICE_NAME_VARIABLE_GUID, std::move(Data));
  }

  // The data read for Tag, or nullopt for NULL; the buffer is released.
  std::optional<std::vector<uint8_t>> Read(UINT64 Tag) {
    UINT8 *Data = ReadDeviceNameVariable(Tag);
    if (Data == nullptr) return std::nullopt;
    EXPECT_EQ(Firmware.Pool().SizeOf(Data), DEVICE_NAME_VARIABLE_DATA_SIZE);
    std::vector<uint8_t> Bytes(Data, Data + DEVICE_NAME_VARIABLE_DATA_SIZE);
    BS()->FreePool(Data);
    return Bytes;
  }
};

std::vector<uint8_t> Padded(std::vector<uint8_t> Bytes) {
  Bytes.resize(DEVICE_NAME_VARIABLE_DATA_SIZE, 0);
  return Bytes;
}

TEST_F(DeviceNameVariableTest, NameIsSixteenUpperCaseDigitsOfTheTag) {
  struct Case {
    UINT64 Tag;
    const char16_t *Name;
  };
  const Case Cases[] = {
      {0xAB, u"00000000000000AB"},
      {0x1234, u"0000000000001234"},
      {0, u"0000000000000000"},
      {0xFEDCBA9876543210ull, u"FEDCBA9876543210"},
      {0xA0B0C0D0E0F00000ull, u"A0B0C0D0E0F00000"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(Narrow(C.Name));
    Plant(C.Name, {'S', 't', 'i', 'c', 'k', 0});
    EXPECT_EQ(Read(C.Tag), Padded({'S', 't', 'i', 'c', 'k'}));
    Firmware.Variables().Erase(C.Name, DEVICE_NAME_VARIABLE_GUID);
  }
  // Lower-case digits name another variable.
  Plant(u"00000000000000ab", {'l', 0});
  EXPECT_EQ(Read(0xAB), std::nullopt);
}

TEST_F(DeviceNameVariableTest, OnlyTheSixteenDigitNameIsRead) {
  for (const char16_t *Name : {u"AB", u"000000000000000AB", u"0000000000000AB"}) Plant(Name, {'n', 'o', 0});
  EXPECT_EQ(Read(0xAB), std::nullopt);
}

TEST_F(DeviceNameVariableTest, DataUpToThirtyTwoBytesAreTakenLongerDataAreNot) {
  struct Case {
    size_t Size;
    bool Read;
  };
  for (Case C : {Case{0, true}, Case{1, true}, Case{31, true}, Case{32, true}, Case{33, false}, Case{200, false}}) {
    SCOPED_TRACE(C.Size);
    std::vector<uint8_t> Data(C.Size, 'x');
    Plant(u"0000000000000001", Data);
    std::optional<std::vector<uint8_t>> Got = Read(1);
    if (C.Read) {
      EXPECT_EQ(Got, Padded(Data));
    } else {
      EXPECT_EQ(Got, std::nullopt);
    }
  }
}

TEST_F(DeviceNameVariableTest, AnyFailureGivesNullAndLeavesNothingAllocated) {
  Plant(u"0000000000000002", {'a', 0});
  EXPECT_EQ(Read(3), std::nullopt) << "missing variable";
  // Same name under another vendor is not the platform's.
  constexpr EFI_GUID OtherVendor = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  Firmware.Variables().Set(u"0000000000000003", OtherVendor, {'b', 0});
  EXPECT_EQ(Read(3), std::nullopt);

  Firmware.FailService(Service::GetVariable, EFI_DEVICE_ERROR);
  EXPECT_EQ(Read(2), std::nullopt);
  Firmware.Pool().FailAllocation(1);
  Firmware.ResetCalls();
  EXPECT_EQ(Read(2), std::nullopt);
  EXPECT_EQ(Firmware.Calls(Service::GetVariable), 0u) << "no buffer, no read";
  EXPECT_EQ(Read(2), Padded({'a'}));
}

}  // namespace
