#include "device_name_variable.h"

namespace testbed {

std::u16string DeviceNameVariableName(UINT64 Tag) {
  std::u16string Name;
  for (int Shift = 60; Shift >= 0; Shift -= 4) Name += u"0123456789ABCDEF"[(Tag >> Shift) & 0xF];
  return Name;
}

void PlantDeviceName(Testbed &Firmware, UINT64 Tag, std::vector<uint8_t> Data) {
  Firmware.Variables().Set(DeviceNameVariableName(Tag), DEVICE_NAME_VARIABLE_GUID, std::move(Data),
                           EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
}

void PlantDeviceName(Testbed &Firmware, UINT64 Tag, const std::string &Text) {
  std::vector<uint8_t> Data(Text.begin(), Text.end());
  Data.push_back(0);
  PlantDeviceName(Firmware, Tag, std::move(Data));
}

}  // namespace testbed
