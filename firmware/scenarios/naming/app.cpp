// Controller naming in real firmware: for every file-system volume, the
// driver's own FindRelatedHandles (parents) and LookUpControllerName (the
// first parent's name), checked against the application's own walk of the
// open-protocol records and the drivers' component-name protocols
// (lib/driver_walk.h); then the same questions of one relation table,
// against the routines' own fresh walks.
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
#include "naming/relation_table.h"
#include "support/lookups.h"
#include "platform/protocols/simple_file_system.h"

namespace {

void CheckVolume(UINTN Index, EFI_HANDLE Volume, UINT64 TicksPerMicrosecond) {
  CHAR16 Label[32] = u"volume ";
  Label[7] = static_cast<CHAR16>(u'0' + Index % 10);
  CheckScope Scope(Label);
  HandleSnapshot Db;

  UINTN ParentCount = 0;
  PoolPointer<EFI_HANDLE> Parents;
  EFI_STATUS Status = FindRelatedHandles(nullptr, Volume, RELATION_MASK_PARENTS, &ParentCount, Parents.Receive());
  HandleSet Expected;
  FindParents(Db, Volume, &Expected);
  CheckStatus(Status, EFI_SUCCESS, u"FindRelatedHandles finds the parents");
  CheckEqual(ParentCount, Expected.Count, u"as many parents as the open records show");
  bool SameOrder = ParentCount == Expected.Count;
  for (UINTN I = 0; SameOrder && I < ParentCount; ++I) SameOrder = Parents.Get()[I] == Expected.Items[I];
  Check(SameOrder, u"the same parents in the same order");

  if (ParentCount != 0) {
    EFI_HANDLE First = Parents.Get()[0];
    PoolPointer<CHAR16> Name;
    const UINT64 Start = ReadTimestampCounter();
    Status = LookUpControllerName(First, Name.Receive());
    const UINT64 Ticks = ReadTimestampCounter() - Start;
    CheckStatus(Status, EFI_SUCCESS, u"LookUpControllerName succeeds");
    PoolPointer<CHAR16> Want(ControllerNameByWalk(Db, First));
    Check(Name.Get() != nullptr, u"the first parent has a name");
    if (!Check(SameText(Name.Get(), Want.Get()), u"the name the drivers' own protocols give")) {
      LogLine(u"    expected \"", Want.Get() ? Want.Get() : u"(none)", u"\"");
    }
    PoolPointer<CHAR16> Where(DevicePathText(Volume));
    LogLine(u"NAME volume ", Dec{Index}, u" ", Where.Get() ? Where.Get() : u"(no device path)", u" parents ", Dec{ParentCount}, u": \"",
            Name.Get() ? Name.Get() : u"(none)", u"\" lookup ", Dec{Ticks}, u" ticks (",
            Dec{TicksPerMicrosecond ? Ticks / TicksPerMicrosecond : 0}, u" us)");
  }
}

// The parents of Volume and its first parent's name from Table, as a
// volume list asks them, against the standalone routines' answers.
bool TableAnswersAsWalks(RelationTable *Table, EFI_HANDLE Volume) {
  UINTN FreshCount = 0, TableCount = 0;
  PoolPointer<EFI_HANDLE> Fresh, FromTable;
  const EFI_STATUS FreshStatus = FindRelatedHandles(nullptr, Volume, RELATION_MASK_PARENTS, &FreshCount, Fresh.Receive());
  const EFI_STATUS TableStatus = Table->Find(nullptr, Volume, RELATION_MASK_PARENTS, &TableCount, FromTable.Receive());
  bool Same = FreshStatus == TableStatus && FreshCount == TableCount;
  for (UINTN I = 0; Same && I < FreshCount; ++I) Same = Fresh.Get()[I] == FromTable.Get()[I];
  if (!Same || FreshCount == 0) return Same;
  PoolPointer<CHAR16> FreshName, TableName;
  LookUpControllerName(Fresh.Get()[0], FreshName.Receive());
  LookUpControllerName(Table, Fresh.Get()[0], TableName.Receive());
  return SameText(FreshName.Get(), TableName.Get());
}

// One relation table for every volume's questions, as GetVolumeList keeps
// one for a call: the same answers as fresh walks. Then what taking it
// costs beside a bare walk of the same database, each fastest of five.
void CheckOneTable(const HandleBuffer &Volumes, UINT64 TicksPerMicrosecond) {
  CheckScope Scope(u"one table");
  RelationTable Table;
  bool Same = true;
  for (UINTN I = 0; I < Volumes.Count(); ++I) Same = TableAnswersAsWalks(&Table, Volumes[I]) && Same;
  Check(Table.HasSnapshot(), u"the first question made the snapshot");
  Check(Same, u"every volume's parents and first parent's name as fresh walks give them");

  UINT64 Asked = ~0ULL, Walk = ~0ULL;
  for (UINTN Round = 0; Round <= 5; ++Round) {
    UINT64 Start = ReadTimestampCounter();
    {
      RelationTable Timed;
      UINTN Count = 0;
      PoolPointer<EFI_HANDLE> Parents;
      Timed.Find(nullptr, Volumes[0], RELATION_MASK_PARENTS, &Count, Parents.Receive());
    }
    const UINT64 AskedTicks = ReadTimestampCounter() - Start;
    Start = ReadTimestampCounter();
    {
      HandleSnapshot Db;
      for (UINTN H = 0; H < Db.Count; ++H) ForEachOpenRecord(Db.Handles[H], [](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &) {});
    }
    const UINT64 WalkTicks = ReadTimestampCounter() - Start;
    // Round 0 warms up.
    if (Round > 0 && AskedTicks < Asked) Asked = AskedTicks;
    if (Round > 0 && WalkTicks < Walk) Walk = WalkTicks;
  }
  const UINT64 PerMicrosecond = TicksPerMicrosecond != 0 ? TicksPerMicrosecond : 1;
  LogLine(u"TIME a relation table made and asked once: ", Dec{Asked / PerMicrosecond}, u" us; a bare walk: ", Dec{Walk / PerMicrosecond},
          u" us; ", Dec{Walk ? Asked * 100 / Walk : 0}, u" % of it");
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  Check(gBootServices == SystemTable->BootServices, u"the driver code reaches the firmware's boot services");
  ConnectAllControllers();
  const UINT64 TicksPerMicrosecond = MeasureTimestampFrequency(100) / 1000000;

  HandleBuffer Volumes;
  EFI_STATUS Status = LocateHandles<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(&Volumes);
  if (!CheckStatus(Status, EFI_SUCCESS, u"volumes found")) return Status;
  UINT64 Expected = 0;
  if (HostParameterNumber("expected-volumes", &Expected)) CheckEqual(Volumes.Count(), Expected, u"every disk's volume is there");
  for (UINTN I = 0; I < Volumes.Count(); ++I) CheckVolume(I, Volumes[I], TicksPerMicrosecond);
  CheckOneTable(Volumes, TicksPerMicrosecond);
  return EFI_SUCCESS;
}
