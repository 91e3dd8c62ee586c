#include "demo.h"
#include "platform/global_variable.h"
#include "platform/protocols/device_path_to_text.h"
#include "devicepath/load_option.h"
#include "support/lookups.h"
#include "support/owners.h"

namespace {

// Name under EFI_GLOBAL_VARIABLE in new pool; NULL when it cannot be read.
UINT8 *ReadGlobal(const CHAR16 *Name, UINTN *Size) {
  *Size = 0;
  EFI_STATUS Status = gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), nullptr, Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) return nullptr;
  PoolPointer<UINT8> Data(static_cast<UINT8 *>(PoolAllocateZeroed(*Size)));
  if (!Data) return nullptr;
  Status = gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), nullptr, Size, Data.Get());
  return EFI_ERROR(Status) ? nullptr : Data.Release();
}

}  // namespace

void LogFirstLoadOption(LoadOptionKind Kind) {
  UINTN Size = 0;
  const CHAR16 *OrderName = LoadOptionOrderName(Kind);
  PoolPointer<UINT8> Order(ReadGlobal(OrderName, &Size));
  if (!Order || Size < sizeof(UINT16)) {
    LogLine(OrderName, ": none");
    return;
  }
  const auto First = static_cast<UINT16>(Order[0] | (Order[1] << 8));
  const LOAD_OPTION_NAME Name = LoadOptionName(Kind, First);
  PoolPointer<UINT8> Option(ReadGlobal(Name.Text, &Size));
  UINTN PathOffset = 0;
  const UINTN PathBytes = LoadOptionFirstPath(Option.Get(), Size, &PathOffset);
  if (PathBytes == 0) {
    LogLine(OrderName, " starts with ", Name.Text, ", which cannot be read as a load option");
    return;
  }
  PoolPointer<CHAR16> Text;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText = nullptr;
  if (!EFI_ERROR(LocateFirstProtocol(&ToText))) {
    Text.Reset(ToText->ConvertDevicePathToText(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Option.Get() + PathOffset), FALSE, FALSE));
  }
  // The description ends with its zero unit before the path: the check
  // above found it.
  LogLine(OrderName, " starts with ", Name.Text, ": \"", reinterpret_cast<const CHAR16 *>(Option.Get() + LOAD_OPTION_DESCRIPTION_OFFSET),
          "\" ", Text.Get() != nullptr ? static_cast<const CHAR16 *>(Text.Get()) : u"(no device-path text)");
}
