// Secure Boot as the firmware enforces it, with a key in db that the run
// signed this application and the driver with (the firmware would not have
// started an unsigned application): Debian's test key in its test store
// (run.sh: ovmf.secure_boot, aavmf.secure_boot), or keys the run made and
// enrolled itself (../own_key/run.sh: ovmf.own_key and the others on every
// architecture). This application loads
// nothing before its checks (app_main_no_driver.cpp); it asks LoadImage for
// the driver three times, from the boot volume:
//
//   \FileBrowseDxe-unsigned.efi   the image as the build made it
//   \FileBrowseDxe-tampered.efi   the signed image with one byte of its code changed
//   \FileBrowseDxe.efi            the signed image
//
// The first two must be refused with the status this firmware gives for an
// image that db does not allow, and start nothing; the third must load,
// start and list the volumes.
#include "scenario.h"
// After the support library, whose UEFI environment the public header takes.
#include "listing.h"
#include "include/file_browse.h"
#include "platform/global_variable.h"
#include "platform/protocols/file.h"

namespace {

EFI_GUID BrowseGuid = FILE_BROWSE_PROTOCOL_GUID;

bool ProtocolPresent() {
  VOID *Interface = nullptr;
  return !EFI_ERROR(gBootServices->LocateProtocol(&BrowseGuid, nullptr, &Interface)) && Interface != nullptr;
}

UINT8 GlobalByte(const CHAR16 *Name) {
  UINT8 Value = 0xFF;
  UINTN Size = sizeof(Value);
  if (EFI_ERROR(gRuntimeServices->GetVariable(const_cast<CHAR16 *>(Name), GuidPointer(EFI_GLOBAL_VARIABLE), nullptr, &Size, &Value))) return 0xFF;
  return Value;
}

struct REFUSAL {
  const CHAR16 *File;
  const CHAR16 *What;
  EFI_STATUS Expected;
};

// The EDK2 firmwares, 64- and 32-bit, refuse both outright, without an
// image handle: an unsigned image has no signature db allows, a changed
// one no longer has the digest its signature covers.
constexpr REFUSAL Refusals[] = {
    {u"\\FileBrowseDxe-unsigned.efi", u"unsigned image refused by LoadImage", EFI_ACCESS_DENIED},
    {u"\\FileBrowseDxe-tampered.efi", u"signed image with one byte changed refused by LoadImage", EFI_ACCESS_DENIED},
};

constexpr const CHAR16 *DriverImages[] = {u"FileBrowseDxe.efi", u"FileBrowseDxe-unsigned.efi", u"FileBrowseDxe-tampered.efi"};

void CheckRefused(EFI_HANDLE ImageHandle, const REFUSAL &Refusal) {
  EFI_HANDLE Loaded = nullptr;
  const EFI_STATUS Status = LoadImageFromOwnVolume(ImageHandle, Refusal.File, &Loaded);
  LogLine("LoadImage(", Refusal.File, "): ", StatusText{Status});
  CheckStatus(Status, Refusal.Expected, Refusal.What);
  // A firmware that defers the verdict loads the image and answers
  // EFI_SECURITY_VIOLATION with a handle, which must not be started.
  if (Loaded != nullptr) {
    Check(false, u"no image handle for a refused image");
    gBootServices->UnloadImage(Loaded);
  }
  Check(!ProtocolPresent(), u"nothing of it ran: no FILE_BROWSE_PROTOCOL");
}

void CheckSignedWorks(EFI_HANDLE ImageHandle) {
  EFI_HANDLE Driver = nullptr;
  const EFI_STATUS Status = LoadDriverFromOwnVolume(ImageHandle, u"\\FileBrowseDxe.efi", &Driver);
  LogLine("LoadImage and StartImage(\\FileBrowseDxe.efi): ", StatusText{Status});
  if (!CheckStatus(Status, EFI_SUCCESS, u"signed image loaded and started")) return;

  VOID *Interface = nullptr;
  if (!CheckStatus(gBootServices->LocateProtocol(&BrowseGuid, nullptr, &Interface), EFI_SUCCESS, u"FILE_BROWSE_PROTOCOL installed")) return;
  auto *Browse = static_cast<FILE_BROWSE_PROTOCOL *>(Interface);
  EntryList Volumes(Browse, EntryHandles::Close);
  UINTN Count = 0;
  if (!CheckStatus(Browse->GetVolumeList(Browse, Volumes.Receive(), &Count), EFI_SUCCESS, u"GetVolumeList")) return;
  BROWSE_ENTRY *Boot = nullptr;
  for (BROWSE_ENTRY *Entry = Volumes.Get(); Entry != nullptr; Entry = Volumes.Next(Entry)) {
    const auto *Label = static_cast<const EFI_FILE_SYSTEM_VOLUME_LABEL *>(Entry->Context.VolumeLabel);
    if (Label != nullptr && SameText(Label->VolumeLabel, u"BOOTESP")) Boot = Entry;
  }
  if (!Check(Boot != nullptr, u"the boot volume BOOTESP listed")) return;

  EntryList Root(Browse, EntryHandles::Close);
  if (!CheckStatus(Browse->GetDirectoryList(Browse, &Boot->Context, Root.Receive(), &Count), EFI_SUCCESS, u"GetDirectoryList of its root")) return;
  UINTN Images = 0;
  for (BROWSE_ENTRY *Entry = Root.Get(); Entry != nullptr; Entry = Root.Next(Entry)) {
    LogLine("  ", Entry->Context.IsDirectory ? "dir  " : "file ", Entry->Context.Path);
    for (const CHAR16 *Name : DriverImages) {
      if (!Entry->Context.IsDirectory && SameText(Entry->Context.FileName, Name)) ++Images;
    }
  }
  CheckEqual(Images, 3, u"its root lists the three driver images");
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  CheckEqual(GlobalByte(u"SecureBoot"), SECURE_BOOT_MODE_ENABLE, u"SecureBoot is 1: the firmware enforces signatures");
  CheckEqual(GlobalByte(u"SetupMode"), 0, u"SetupMode is 0: a platform key is enrolled");
  Check(!ProtocolPresent(), u"no FILE_BROWSE_PROTOCOL before any load");

  for (const REFUSAL &Refusal : Refusals) CheckRefused(ImageHandle, Refusal);
  CheckSignedWorks(ImageHandle);
  return EFI_SUCCESS;
}
