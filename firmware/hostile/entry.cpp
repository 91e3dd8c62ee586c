// The entry point: every producer, then the report on the image handle.
// A producer that cannot be installed is logged and left out; the scenario
// finds its handle NULL in the report and fails on that.
#include "hostile.h"

constinit HOSTILE_REPORT_PROTOCOL gReport = {};

namespace {

void Install(const char *What, EFI_STATUS (*Installer)(EFI_HANDLE), EFI_HANDLE ImageHandle) {
  EFI_STATUS Status = Installer(ImageHandle);
  LogLine("hostile: ", What, ": ", StatusText{Status});
}

}  // namespace

extern "C" EFI_STATUS EFIAPI HostileEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  InitializeFirmwareLib(ImageHandle, SystemTable);
  SetConsoleMirror(false);
  Install("nameless controller", InstallNamelessController, ImageHandle);
  Install("USB device", InstallUsbDevice, ImageHandle);
  Install("SD volume", InstallSdVolume, ImageHandle);
  EFI_HANDLE Handle = ImageHandle;
  return gBootServices->InstallMultipleProtocolInterfaces(&Handle, ProtocolGuid<HOSTILE_REPORT_PROTOCOL>(), &gReport, nullptr);
}
