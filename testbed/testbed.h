// The host testbed: a simulated UEFI firmware that the driver sources link
// against unchanged.
//
// A Testbed owns a system table with boot and runtime services, a pool with
// accounting, a handle database and a variable store. Constructing one makes
// it the current firmware (services reach it through Testbed::Current(),
// since firmware calls carry no context); only one exists at a time.
//
// Every service call is counted. Any service can be made to fail with a
// chosen status; services the testbed does not implement return
// EFI_UNSUPPORTED and are counted too, so a test sees when code under test
// reaches for something unexpected.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "events.h"
#include "fault_schedule.h"
#include "handle_database.h"
#include "images.h"
#include "platform/uefi.h"
#include "pool.h"
#include "variables.h"

namespace testbed {

// Every member of the two service tables, in table order.
enum class Service : unsigned {
  // Boot services
  RaiseTPL,
  RestoreTPL,
  AllocatePages,
  FreePages,
  GetMemoryMap,
  AllocatePool,
  FreePool,
  CreateEvent,
  SetTimer,
  WaitForEvent,
  SignalEvent,
  CloseEvent,
  CheckEvent,
  InstallProtocolInterface,
  ReinstallProtocolInterface,
  UninstallProtocolInterface,
  HandleProtocol,
  RegisterProtocolNotify,
  LocateHandle,
  LocateDevicePath,
  InstallConfigurationTable,
  LoadImage,
  StartImage,
  Exit,
  UnloadImage,
  ExitBootServices,
  GetNextMonotonicCount,
  Stall,
  SetWatchdogTimer,
  ConnectController,
  DisconnectController,
  OpenProtocol,
  CloseProtocol,
  OpenProtocolInformation,
  ProtocolsPerHandle,
  LocateHandleBuffer,
  LocateProtocol,
  InstallMultipleProtocolInterfaces,
  UninstallMultipleProtocolInterfaces,
  CalculateCrc32,
  CopyMem,
  SetMem,
  CreateEventEx,
  // Runtime services
  GetTime,
  SetTime,
  GetWakeupTime,
  SetWakeupTime,
  SetVirtualAddressMap,
  ConvertPointer,
  GetVariable,
  GetNextVariableName,
  SetVariable,
  GetNextHighMonotonicCount,
  ResetSystem,
  UpdateCapsule,
  QueryCapsuleCapabilities,
  QueryVariableInfo,
  Count
};

const char *ServiceName(Service Which);

// "TPL_CALLBACK", or the number of a level UEFI gives no name.
std::string TplName(EFI_TPL Tpl);

class Testbed {
 public:
  Testbed();
  ~Testbed();
  Testbed(const Testbed &) = delete;
  Testbed &operator=(const Testbed &) = delete;

  // The firmware that services reach. Aborts when there is none.
  static Testbed &Current();

  EFI_SYSTEM_TABLE *SystemTable() { return &SystemTable_; }
  EFI_BOOT_SERVICES *BootServices() { return &BootServices_; }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return &RuntimeServices_; }

  class Pool &Pool() { return Pool_; }
  HandleDatabase &Handles() { return Handles_; }
  VariableStore &Variables() { return Variables_; }
  EventTable &Events() { return Events_; }
  class Console &Console() { return Console_; }
  ImageRegistry &Images() { return Images_; }

  // For programs without GoogleTest: prints every violation, every pool
  // buffer still live that the program has not adopted, every event left
  // open, and a TPL left raised, to Out. True when there was nothing to
  // print.
  bool Report(std::FILE *Out = stderr) const;

  // Ends a program whose run cannot go on (waits for keys that no script
  // will ever bring): prints Why, then what the console was given (its
  // transcript, in UTF-8) and its screen as it stands, to standard error,
  // so that the author of the code under test sees what it drew last; then
  // aborts.
  [[noreturn]] void Stop(const std::string &Why) const;

  // Call counting.
  uint64_t Calls(Service Which) const { return Schedule_.Calls(Which); }
  void ResetCalls() { Schedule_.ResetCalls(); }
  // Calls to services that the testbed does not implement.
  uint64_t UnsupportedCalls() const { return UnsupportedCalls_; }

  // Fault injection: after Skip more calls that succeed normally, the next
  // Times calls of Which return Status without doing anything. Times 0
  // means every call from then on.
  void FailService(Service Which, EFI_STATUS Status, unsigned Skip = 0, unsigned Times = 1) {
    Schedule_.Fail(Which, Status, Skip, Times);
  }
  void ClearFaults() { Schedule_.Clear(); }

  // Violations of the firmware's rules by code under test (a wrong memory
  // type, a bad free, ...). A handler installed here sees each one as it
  // happens; they are kept either way.
  void SetViolationHandler(std::function<void(const std::string &)> Handler) { ViolationHandler_ = std::move(Handler); }
  void ReportViolation(const std::string &What);
  const std::vector<std::string> &Violations() const { return Violations_; }

  // The last ResetSystem call, if any.
  std::optional<EFI_RESET_TYPE> ResetRequested() const { return Reset_; }

  // A new handle standing for a loaded image, to pass as ImageHandle. It
  // carries EFI_LOADED_IMAGE_PROTOCOL; set its load options with
  // Images().SetLoadOptions.
  EFI_HANDLE CreateImageHandle(std::string Label = "image");

  // Starts an image the way firmware starts a driver that stays resident:
  // calls EntryPoint with a new image handle labelled Label and the system
  // table. When the entry point succeeds, every pool buffer it left live is
  // adopted, since a resident driver keeps its records for the rest of
  // boot; after a failure whatever it left stays a leak. Returns the entry
  // point's status; Image, when not NULL, receives the handle.
  EFI_STATUS StartImage(EFI_IMAGE_ENTRY_POINT EntryPoint, std::string Label, EFI_HANDLE *Image = nullptr);

  // For service implementations: counts the call, checks it against the
  // service's TPL limit, and returns the injected status when a fault is
  // due.
  std::optional<EFI_STATUS> Enter(Service Which);
  // For protocol producers: a violation when the current TPL is above
  // Limit, the highest level at which UEFI lets Member be called.
  void CheckTpl(const char *Member, EFI_TPL Limit) {
    if (Events_.Tpl() > Limit) ReportTplViolation(Member, Limit);
  }
  void ReportTplViolation(const std::string &Member, EFI_TPL Limit);
  void NoteUnsupported() { ++UnsupportedCalls_; }
  void NoteReset(EFI_RESET_TYPE Type) { Reset_ = Type; }

 private:
  EFI_SYSTEM_TABLE SystemTable_{};
  EFI_BOOT_SERVICES BootServices_{};
  EFI_RUNTIME_SERVICES RuntimeServices_{};
  class Pool Pool_;
  HandleDatabase Handles_;
  VariableStore Variables_;
  FaultSchedule<Service> Schedule_;
  uint64_t UnsupportedCalls_ = 0;
  std::function<void(const std::string &)> ViolationHandler_;
  std::vector<std::string> Violations_;
  std::optional<EFI_RESET_TYPE> Reset_;
  EventTable Events_{*this};
  class Console Console_{*this};
  ImageRegistry Images_;
};

// Fills the service tables: every member first gets a counted
// EFI_UNSUPPORTED stub, then each group of implemented services installs
// its own members. A new group of services (file systems, the driver
// model, ...) adds one Install function here and one call in the Testbed
// constructor.
void InstallUnsupportedStubs(EFI_BOOT_SERVICES &Boot, EFI_RUNTIME_SERVICES &Runtime);
void InstallPoolServices(EFI_BOOT_SERVICES &Boot);
void InstallHandleServices(EFI_BOOT_SERVICES &Boot);
void InstallDevicePathServices(EFI_BOOT_SERVICES &Boot);
void InstallOpenProtocolServices(EFI_BOOT_SERVICES &Boot);
void InstallVariableServices(EFI_RUNTIME_SERVICES &Runtime);
void InstallMiscServices(EFI_BOOT_SERVICES &Boot, EFI_RUNTIME_SERVICES &Runtime);
void InstallEventServices(EFI_BOOT_SERVICES &Boot);
void InstallImageServices(EFI_BOOT_SERVICES &Boot);

}  // namespace testbed
