#include "planted_name.h"

#include "listing.h"
#include "scenario.h"
#include "platform/device_name_variable.h"

namespace {

const VOLUME_VIEW *UsbView(const VOLUME_VIEWS &Views) {
  for (UINTN I = 0; I < Views.Count; ++I) {
    if (Views.Items[I].Source == SourceUsb && Views.Items[I].HasDeviceTag) return &Views.Items[I];
  }
  return nullptr;
}

BROWSE_ENTRY *EntryOf(const ENTRY_LISTING &List, const VOLUME_VIEW &View) {
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    if (SamePath(E->Context.DevicePath, View.DevicePath)) return E;
  }
  return nullptr;
}

}  // namespace

void CheckPlantedDeviceName(FILE_BROWSE_PROTOCOL *Browse, const VOLUME_VIEWS &Views) {
  CheckScope Scope(u"device-name variable");
  const VOLUME_VIEW *Usb = UsbView(Views);
  if (FirmwareIsUBoot()) {
    // The variable is named after the tag of a USB device, which U-Boot,
    // with no USB I/O, gives none: there is nothing to plant.
    Check(Usb == nullptr, u"U-Boot has no USB I/O: no volume is described as a USB device");
    return;
  }
  if (!Check(Usb != nullptr, u"the USB stick has a Block I/O tag")) return;
  CHAR16 Name[DEVICE_NAME_VARIABLE_NAME_UNITS];
  DeviceNameVariableName(Usb->DeviceTag, Name);
  LogLine("    tag ", Hex{Usb->DeviceTag, 16}, ", variable ", Name);
  // A byte above 0x7F shows the widening: 0xE9 is the unit 0xFFE9.
  UINT8 Text[] = {'Z', 'o', 'o', ' ', 's', 't', 'i', 'c', 'k', ' ', 0xE9, 0};
  constexpr CHAR16 Widened[] = u"Zoo stick \uFFE9";
  EFI_STATUS Status = gRuntimeServices->SetVariable(Name, GuidPointer(DEVICE_NAME_VARIABLE_GUID), EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                                    sizeof(Text), Text);
  if (!CheckStatus(Status, EFI_SUCCESS, u"SetVariable plants the name")) return;

  {
    VOLUME_VIEWS Planted;
    ReadVolumeViews(&Planted);
    const VOLUME_VIEW *View = UsbView(Planted);
    Check(View != nullptr && View->NamedByVariable && SameText(View->DeviceName, Widened), u"the firmware view reads the variable back");
    ENTRY_LISTING List = ListVolumes(Browse);
    CheckStatus(List.Status, EFI_SUCCESS, u"GetVolumeList succeeds");
    BROWSE_ENTRY *E = EntryOf(List, *Usb);
    if (Check(E != nullptr, u"the USB stick is listed")) {
      const BROWSE_FILE_CONTEXT &C = E->Context;
      if (!Check(SameText(C.DeviceName, Widened) && SameText(C.ProductName, Widened), u"DeviceName and ProductName hold the variable's text")) {
        LogLine("    DeviceName \"", OrNone(C.DeviceName), "\", ProductName \"", OrNone(C.ProductName), "\"");
      }
      Check(C.DeviceName != C.ProductName, u"in buffers of their own");
      CheckEqual(C.DeviceKind, DEVICE_KIND_USB, u"DeviceKind USB");
    }
  }

  Status = gRuntimeServices->SetVariable(Name, GuidPointer(DEVICE_NAME_VARIABLE_GUID), 0, 0, nullptr);
  CheckStatus(Status, EFI_SUCCESS, u"SetVariable deletes it");
  UINT8 Data[DEVICE_NAME_VARIABLE_DATA_SIZE];
  UINTN Size = sizeof(Data);
  CheckStatus(gRuntimeServices->GetVariable(Name, GuidPointer(DEVICE_NAME_VARIABLE_GUID), nullptr, &Size, Data), EFI_NOT_FOUND,
              u"the variable is gone");
  ENTRY_LISTING List = ListVolumes(Browse);
  BROWSE_ENTRY *E = EntryOf(List, *Usb);
  Check(E != nullptr && SameText(E->Context.DeviceName, Usb->DeviceName) && SameText(E->Context.ProductName, Usb->ProductName),
        u"without it, the string descriptors again");
}
