// The USB description's firmware variable: a friendly name kept by the platform
// under the device's tag.
#include "../driver/support.h"
#include "../platform/device_name_variable.h"
#include "storage_description.h"

namespace {

void FormatTag(UINT64 DeviceTag, CHAR16 (&Name)[DEVICE_NAME_VARIABLE_NAME_UNITS]) {
  for (UINTN Digit = 0; Digit < 16; ++Digit) {
    UINTN Nibble = (DeviceTag >> (60 - 4 * Digit)) & 0xF;
    Name[Digit] = static_cast<CHAR16>(Nibble < 10 ? u'0' + Nibble : u'A' + (Nibble - 10));
  }
  Name[16] = 0;
}

}  // namespace

UINT8 *ReadDeviceNameVariable(UINT64 DeviceTag) {
  PoolPointer<UINT8> Data(static_cast<UINT8 *>(PoolAllocateZeroed(DEVICE_NAME_VARIABLE_DATA_SIZE)));
  if (!Data) return nullptr;

  CHAR16 Name[DEVICE_NAME_VARIABLE_NAME_UNITS];
  FormatTag(DeviceTag, Name);
  UINTN Size = DEVICE_NAME_VARIABLE_DATA_SIZE;
  EFI_STATUS Status = gRuntimeServices->GetVariable(Name, GuidPointer(DEVICE_NAME_VARIABLE_GUID), nullptr, &Size, Data.Get());
  if (EFI_ERROR(Status)) return nullptr;
  return Data.Release();
}
