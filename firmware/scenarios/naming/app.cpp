// Controller naming in real firmware: for every file-system volume, the
// driver's own FindRelatedHandles (parents) and LookUpControllerName (the
// first parent's name), checked against the application's own walk of the
// open-protocol records and the drivers' component-name protocols
// (lib/driver_walk.h).
//
// The two routines are not part of the public protocol, so their sources
// are linked into this application. They reach the firmware through
// gBootServices, which the support library defines and sets before
// RunScenario: the driver code and the application share that one
// variable.
#include "scenario.h"
// After the support library: the naming headers take the UEFI types from
// the same platform declarations.
#include "naming/controller_name.h"
#include "naming/handle_relations.h"
#include "platform/protocols/simple_file_system.h"

namespace {

void CheckVolume(UINTN Index, EFI_HANDLE Volume, UINT64 TicksPerMicrosecond) {
  CHAR16 Label[32] = u"volume ";
  Label[7] = static_cast<CHAR16>(u'0' + Index % 10);
  CheckScope Scope(Label);
  HandleSnapshot Db;

  UINTN ParentCount = 0;
  EFI_HANDLE *Parents = nullptr;
  EFI_STATUS Status = FindRelatedHandles(nullptr, Volume, RELATION_MASK_PARENTS, &ParentCount, &Parents);
  HandleSet Expected;
  FindParents(Db, Volume, &Expected);
  CheckStatus(Status, EFI_SUCCESS, u"FindRelatedHandles finds the parents");
  CheckEqual(ParentCount, Expected.Count, u"as many parents as the open records show");
  bool SameOrder = ParentCount == Expected.Count;
  for (UINTN I = 0; SameOrder && I < ParentCount; ++I) SameOrder = Parents[I] == Expected.Items[I];
  Check(SameOrder, u"the same parents in the same order");

  if (ParentCount != 0) {
    EFI_HANDLE First = Parents[0];
    CHAR16 *Name = nullptr;
    const UINT64 Start = ReadTimestampCounter();
    Status = LookUpControllerName(First, &Name);
    const UINT64 Ticks = ReadTimestampCounter() - Start;
    CheckStatus(Status, EFI_SUCCESS, u"LookUpControllerName succeeds");
    CHAR16 *Want = ControllerNameByWalk(Db, First);
    Check(Name != nullptr, u"the first parent has a name");
    if (!Check(SameText(Name, Want), u"the name the drivers' own protocols give")) {
      LogLine(u"    expected \"", Want ? Want : u"(none)", u"\"");
    }
    CHAR16 *Where = DevicePathText(Volume);
    LogLine(u"NAME volume ", Dec{Index}, u" ", Where ? Where : u"(no device path)", u" parents ", Dec{ParentCount}, u": \"",
            Name ? Name : u"(none)", u"\" lookup ", Dec{Ticks}, u" ticks (", Dec{TicksPerMicrosecond ? Ticks / TicksPerMicrosecond : 0},
            u" us)");
    FreePoolIfSet(Where);
    FreePoolIfSet(Name);
    FreePoolIfSet(Want);
  }
  FreePoolIfSet(Parents);
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  Check(gBootServices == SystemTable->BootServices, u"the driver code reaches the firmware's boot services");
  ConnectAllControllers();
  const UINT64 TicksPerMicrosecond = MeasureTimestampFrequency(100) / 1000000;

  EFI_HANDLE *Volumes = nullptr;
  UINTN VolumeCount = 0;
  EFI_STATUS Status =
      gBootServices->LocateHandleBuffer(ByProtocol, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), nullptr, &VolumeCount, &Volumes);
  if (!CheckStatus(Status, EFI_SUCCESS, u"volumes found")) return Status;
  UINT64 Expected = 0;
  if (HostParameterNumber("expected-volumes", &Expected)) CheckEqual(VolumeCount, Expected, u"every disk's volume is there");
  for (UINTN I = 0; I < VolumeCount; ++I) CheckVolume(I, Volumes[I], TicksPerMicrosecond);
  FreePoolIfSet(Volumes);
  return EFI_SUCCESS;
}
