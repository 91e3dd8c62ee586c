// The application of the setup-menu runs and of make demo FRONT=setup: it
// loads FileBrowserSetup.efi and FileBrowseDxe.efi from its boot volume, in
// the order fw_cfg opt/setup-order names ("setup-first", the default, or
// "driver-first"), logs its checks and the closing line, and returns to the
// boot manager, which then shows the firmware's front page: a person (or
// tmux) goes on from there to Device Manager > File Browser.
//
// With opt/setup-order "none" it loads nothing: the images are Driver####
// options that the boot manager has loaded already, and the application
// checks that the form set is there.
#include "app_entry.h"
#include "scenario.h"

#include "platform/protocols/hii_config_access.h"

namespace {

constexpr EFI_GUID kFileBrowseGuid = FILE_BROWSE_PROTOCOL_GUID;

bool SetupFirst(const CHAR16 *Order) {
  return !(Order[0] == u'd' && Order[1] == u'r');
}

}  // namespace

extern "C" EFI_STATUS EFIAPI efi_main(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  BeginScenario(ImageHandle, SystemTable);
  UINTN Handles = ConnectAllControllers();
  LogLine("connected ", Dec{Handles}, " handles");
  CHAR16 Order[32] = {};
  HostParameter("setup-order", Order, sizeof(Order) / sizeof(Order[0]));
  bool LoadNothing = Order[0] == u'n';
  if (!LoadNothing) {
    bool First = SetupFirst(Order);
    const CHAR16 *Images[2] = {u"\\FileBrowserSetup.efi", u"\\FileBrowseDxe.efi"};
    if (!First) {
      Images[0] = u"\\FileBrowseDxe.efi";
      Images[1] = u"\\FileBrowserSetup.efi";
    }
    for (const CHAR16 *Image : Images) {
      CheckStatus(LoadDriverFromOwnVolume(ImageHandle, Image, nullptr), EFI_SUCCESS, Image);
    }
  }
  VOID *Protocol = nullptr;
  Check(!EFI_ERROR(SystemTable->BootServices->LocateProtocol(GuidPointer(kFileBrowseGuid), nullptr, &Protocol)),
        u"FILE_BROWSE_PROTOCOL is installed");
  HandleBuffer Forms;
  Check(!EFI_ERROR(LocateHandles<EFI_HII_CONFIG_ACCESS_PROTOCOL>(&Forms)) && Forms.Count() > 0,
        u"a configuration access protocol is installed");
  LogCheckSummary();
  // The console is the firmware's from here.
  SetConsoleMirror(false);
  return EFI_SUCCESS;
}
