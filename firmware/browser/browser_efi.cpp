// FileBrowser.efi: the entry point that firmware calls. Everything else is
// in the portable files; this adds what only a real machine has.
#include "browser_session.h"
#include "platform/protocols/loaded_image.h"

namespace {

// QEMU's debug console: bytes written to this port land in a clean log
// file on the host, which is how a scripted run is read back.
constexpr UINT16 kDebugConsolePort = 0x402;

void DebugPortWrite(UINT8 Byte) { __asm__ __volatile__("outb %0, %1" : : "a"(Byte), "Nd"(kDebugConsolePort)); }

// The lines are printable ASCII already (tree_dump.h).
void MirrorToDebugPort(void *, const CHAR16 *Line) {
  for (UINTN I = 0; Line[I] != 0; ++I) DebugPortWrite(static_cast<UINT8>(Line[I]));
  DebugPortWrite('\n');
}

}  // namespace

extern "C" EFI_STATUS EFIAPI efi_main(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  // A boot option runs under a five-minute watchdog; a person browsing
  // takes longer.
  Boot->SetWatchdogTimer(0, 0, 0, nullptr);

  BrowserEnvironment Environment;
  Environment.ImageHandle = ImageHandle;
  Environment.SystemTable = SystemTable;
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (!EFI_ERROR(Boot->HandleProtocol(ImageHandle, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(), reinterpret_cast<VOID **>(&Image))) &&
      Image != nullptr && ParseBrowserOptions(Image->LoadOptions, Image->LoadOptionsSize).DebugPort) {
    Environment.Mirror = MirrorToDebugPort;
  }
  return RunFileBrowser(Environment);
}
