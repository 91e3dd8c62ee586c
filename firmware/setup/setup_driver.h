// FileBrowserSetup's registration with the firmware: a handle of its own
// with a vendor device path and EFI_HII_CONFIG_ACCESS_PROTOCOL, the one
// package list on it, the wait for FILE_BROWSE_PROTOCOL when that is not
// installed yet, and the unload that takes all of it back. Portable: it
// calls only boot services and the HII database, so host tests run it
// against the testbed with a fake database and browser.
#pragma once

#include "platform/protocols/hii_config_access.h"
#include "platform/protocols/hii_database.h"

#include "byte_buffer.h"
#include "setup_menu.h"

class SetupDriver;

// What the browser is given as the configuration access protocol; the
// driver is found from it.
struct SetupConfigAccess {
  EFI_HII_CONFIG_ACCESS_PROTOCOL Protocol;
  SetupDriver *Driver;
};

class SetupDriver {
 public:
  // Publishes the forms. Without FILE_BROWSE_PROTOCOL the volume form says
  // so and the driver waits for the protocol's installation. Errors:
  // EFI_NOT_FOUND without the HII database, the status of
  // InstallMultipleProtocolInterfaces, CreateEvent,
  // RegisterProtocolNotify or NewPackageList, EFI_OUT_OF_RESOURCES; on an
  // error nothing is left installed or allocated.
  EFI_STATUS Start(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
  // Removes the package list, uninstalls the protocols, closes the event
  // and lets go of every list. Errors: the status of
  // UninstallMultipleProtocolInterfaces (a consumer holds the protocol
  // BY_DRIVER); then the forms stay published and the driver stays whole.
  EFI_STATUS Stop();

  // Builds the forms and hands them to the database when their bytes
  // changed since the last time. Errors: EFI_OUT_OF_RESOURCES, or the
  // status of NewPackageList or UpdatePackageList.
  EFI_STATUS Publish();

  SetupMenu &Menu() { return Menu_; }
  EFI_HANDLE DriverHandle() const { return DriverHandle_; }
  EFI_HII_HANDLE HiiHandle() const { return HiiHandle_; }
  // Publish calls that reached the database, and those skipped unchanged.
  UINTN Updates() const { return Updates_; }
  UINTN SkippedUpdates() const { return Skipped_; }

  static EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action, EFI_QUESTION_ID QuestionId,
                                    UINT8 Type, EFI_IFR_TYPE_VALUE *Value, EFI_BROWSER_ACTION_REQUEST *ActionRequest);

 private:
  static VOID EFIAPI ProtocolInstalled(EFI_EVENT Event, VOID *Context);
  void Release();
  // The protocols off the handle; the status of UninstallMultipleProtocolInterfaces.
  EFI_STATUS Uninstall();

  EFI_SYSTEM_TABLE *SystemTable_ = nullptr;
  EFI_HII_DATABASE_PROTOCOL *Database_ = nullptr;
  SetupConfigAccess Access_ = {};
  EFI_HANDLE DriverHandle_ = nullptr;
  EFI_HII_HANDLE HiiHandle_ = nullptr;
  EFI_EVENT Arrival_ = nullptr;
  VOID *Registration_ = nullptr;
  ByteBuffer Published_;
  UINTN Updates_ = 0;
  UINTN Skipped_ = 0;
  SetupMenu Menu_;
};
