// Planting the platform's device-name variable for a USB device tag in the
// testbed's variable store (see platform/device_name_variable.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device_name_variable.h"
#include "testbed.h"

namespace testbed {

// "00000000000000AB" for the tag 0xAB: 16 upper-case digits, most
// significant first.
std::u16string DeviceNameVariableName(UINT64 Tag);

// Sets the variable for Tag to Data exactly as given, with boot-service
// and runtime access.
void PlantDeviceName(Testbed &Firmware, UINT64 Tag, std::vector<uint8_t> Data);
// The same with Text and a zero byte behind it ("Stick" is 6 bytes).
void PlantDeviceName(Testbed &Firmware, UINT64 Tag, const std::string &Text);

}  // namespace testbed
