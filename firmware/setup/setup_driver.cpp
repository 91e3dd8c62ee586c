#include "setup_driver.h"

#include "platform/protocols/device_path.h"
#include "support/lookups.h"
#include "support/memory.h"

#include "hii_builder.h"

namespace {

constexpr EFI_GUID kFileBrowseGuid = FILE_BROWSE_PROTOCOL_GUID;

bool SameBytes(const UINT8 *A, const UINT8 *B, UINTN Count) {
  for (UINTN I = 0; I < Count; ++I) {
    if (A[I] != B[I]) return false;
  }
  return true;
}

#pragma pack(push, 1)
// The handle's device path: one hardware vendor node with the form set's
// GUID, and the end node. The browser finds the handle through it.
struct SetupDevicePath {
  EFI_DEVICE_PATH_PROTOCOL Vendor;
  EFI_GUID Guid;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(offsetof(SetupDevicePath, Guid) == 4);
static_assert(offsetof(SetupDevicePath, End) == 20);
static_assert(sizeof(SetupDevicePath) == 24);

constexpr SetupDevicePath kDevicePath = {
    {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {20, 0}}, kSetupFormSetGuid, {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}}};

// No question keeps a value in a store: there is nothing to extract or
// route, and the browser never asks with none declared.
EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const EFI_STRING Request, EFI_STRING *Progress, EFI_STRING *) {
  if (Progress != nullptr) *Progress = Request;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const EFI_STRING Configuration, EFI_STRING *Progress) {
  if (Progress != nullptr) *Progress = Configuration;
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS SetupDriver::Start(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SystemTable_ = SystemTable;
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  EFI_STATUS Status = LocateFirstProtocol(&Database_);
  if (EFI_ERROR(Status)) return Status;

  SetupEnvironment Environment;
  Environment.ImageHandle = ImageHandle;
  Environment.SystemTable = SystemTable;
  LocateFirstProtocol(&Environment.PathToText);
  FILE_BROWSE_PROTOCOL *Protocol = nullptr;
  if (EFI_ERROR(Boot->LocateProtocol(GuidPointer(kFileBrowseGuid), nullptr, reinterpret_cast<VOID **>(&Protocol)))) Protocol = nullptr;
  Menu_.Start(Environment, Protocol);

  Access_.Protocol.ExtractConfig = ExtractConfig;
  Access_.Protocol.RouteConfig = RouteConfig;
  Access_.Protocol.Callback = Callback;
  Access_.Driver = this;
  Status = Boot->InstallMultipleProtocolInterfaces(&DriverHandle_, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(),
                                                   const_cast<SetupDevicePath *>(&kDevicePath), ProtocolGuid<EFI_HII_CONFIG_ACCESS_PROTOCOL>(),
                                                   &Access_.Protocol, nullptr);
  if (EFI_ERROR(Status)) {
    DriverHandle_ = nullptr;
    Release();
    return Status;
  }
  if (Protocol == nullptr) {
    Status = Boot->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ProtocolInstalled, this, &Arrival_);
    if (!EFI_ERROR(Status)) Status = Boot->RegisterProtocolNotify(GuidPointer(kFileBrowseGuid), Arrival_, &Registration_);
    if (EFI_ERROR(Status)) {
      Release();
      return Status;
    }
  }
  Status = Publish();
  if (EFI_ERROR(Status)) Release();
  return Status;
}

EFI_STATUS SetupDriver::Uninstall() {
  if (DriverHandle_ == nullptr) return EFI_SUCCESS;
  EFI_STATUS Status = SystemTable_->BootServices->UninstallMultipleProtocolInterfaces(
      DriverHandle_, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), const_cast<SetupDevicePath *>(&kDevicePath),
      ProtocolGuid<EFI_HII_CONFIG_ACCESS_PROTOCOL>(), &Access_.Protocol, nullptr);
  if (!EFI_ERROR(Status)) DriverHandle_ = nullptr;
  return Status;
}

// Everything Start made, in reverse; what is not there is skipped.
void SetupDriver::Release() {
  if (HiiHandle_ != nullptr) Database_->RemovePackageList(Database_, HiiHandle_);
  HiiHandle_ = nullptr;
  if (Arrival_ != nullptr) SystemTable_->BootServices->CloseEvent(Arrival_);
  Arrival_ = nullptr;
  Registration_ = nullptr;
  Uninstall();
  DriverHandle_ = nullptr;
  Published_.Clear();
  Menu_.Stop();
}

EFI_STATUS SetupDriver::Stop() {
  EFI_STATUS Status = Uninstall();
  if (EFI_ERROR(Status)) return Status;
  Release();
  return EFI_SUCCESS;
}

EFI_STATUS SetupDriver::Publish() {
  HiiStrings Strings;
  IfrWriter Forms;
  EFI_STATUS Status = Menu_.Build(Strings, Forms);
  if (EFI_ERROR(Status)) return Status;
  ByteBuffer List;
  Status = BuildPackageList(kSetupFormSetGuid, Strings, Forms, &List);
  if (EFI_ERROR(Status)) return Status;
  const auto *Header = reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.Bytes());
  if (HiiHandle_ == nullptr) {
    Status = Database_->NewPackageList(Database_, Header, DriverHandle_, &HiiHandle_);
    if (EFI_ERROR(Status)) {
      HiiHandle_ = nullptr;
      return Status;
    }
  } else {
    // The browser opens a form again after an update of its form set, and
    // the volume form lists when it opens: the same bytes again end that.
    if (List.Size() == Published_.Size() && SameBytes(List.Bytes(), Published_.Bytes(), List.Size())) {
      ++Skipped_;
      return EFI_SUCCESS;
    }
    Status = Database_->UpdatePackageList(Database_, HiiHandle_, Header);
    if (EFI_ERROR(Status)) return Status;
  }
  ++Updates_;
  Published_.Clear();
  Published_.Append(List.Bytes(), List.Size());
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupDriver::Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action, EFI_QUESTION_ID QuestionId,
                                         UINT8, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SetupDriver *Driver = reinterpret_cast<const SetupConfigAccess *>(This)->Driver;
  if (ActionRequest != nullptr) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
  SetupChange Change = SetupChange::None;
  EFI_STATUS Status = Driver->Menu_.Callback(Action, QuestionId, &Change);
  if (Change == SetupChange::Rebuilt) Driver->Publish();
  return Status;
}

VOID EFIAPI SetupDriver::ProtocolInstalled(EFI_EVENT, VOID *Context) {
  auto *Driver = static_cast<SetupDriver *>(Context);
  FILE_BROWSE_PROTOCOL *Protocol = nullptr;
  EFI_STATUS Status = Driver->SystemTable_->BootServices->LocateProtocol(GuidPointer(kFileBrowseGuid), Driver->Registration_,
                                                                         reinterpret_cast<VOID **>(&Protocol));
  if (EFI_ERROR(Status) || Protocol == nullptr) return;
  Driver->Menu_.ProtocolArrived(Protocol);
  Driver->Publish();
}
