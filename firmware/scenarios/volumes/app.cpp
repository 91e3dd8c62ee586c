// GetVolumeList over a zoo of storage devices in real firmware (disks.sh
// lists them): every volume entry is checked against what this application
// reads from the firmware itself (firmware_view.h), never against values
// taken from the driver.
//
// The zoo is the devices both machines have, and on x86-64 the ATA ones
// too (SATADISK, OPTICAL, PIIXDISK, the empty ATAPI drive), which the
// AArch64 firmware has no driver for; disks.sh names the labels of the run.
//
// Where each expected name comes from in this firmware (as a run shows it;
// the NAMES lines of the log say which driver answered; the same in OVMF
// and AAVMF for the devices both have):
//   BOOTESP             virtio-blk, whole disk: the volume's parent is the
//                       PCI root bridge, which no driver names, so its
//                       device-path text "PciRoot(0x0)"
//   GPTESP, MBRONE, MBRTWO  virtio-blk partitions: the parent is the virtio
//                       function, unnamed too: its device-path text
//                       ("PciRoot(0x0)/Pci(0x2,0x0)" for GPTESP)
//   NVMEDISK            the NVMe driver's name of its namespace child: the
//                       padded serial (ZOONVME1) and model of QEMU's nvme
//                       device and the namespace number
//   SCSIDISK, SCSICD    the SCSI disk driver's name of the virtio-scsi LUN:
//                       vendor and product, "QEMU QEMU HARDDISK" and "QEMU
//                       QEMU CD-ROM"; a SCSI controller (class 01 00) gives
//                       no inquiry, so the CD is mass storage
//   SATADISK            the ATA bus driver's name of its disk child, the
//                       40-character padded model "QEMU HARDDISK" of ide-hd
//   OPTICAL             the SCSI disk driver's name of the ide-cd drive
//                       (ATAPI devices go through the SCSI layer): vendor
//                       and product, "QEMU QEMU DVD-ROM"
//   PIIXDISK            the SATA controller init driver's name of the PIIX
//                       IDE controller, "Sata Controller" (the whole-disk
//                       volume's parent is the controller itself)
//   USBSTICK            QEMU usb-storage's string descriptors in language
//                       0x0409, "QEMU" and "QEMU USB HARDDRIVE"; once
//                       planted, the device-name variable's text
//   RAMDISK             none: the firmware's RAM disk has no PCI device
//
// In U-Boot's UEFI (disks.sh gives it the devices it drives: no SCSI, no
// optical drive, no PIIX IDE, no RAM disk) the same checks hold against
// what the firmware offers, which is less: it has no PCI I/O, USB I/O,
// Disk Info, Partition Info or component names, keeps no open-protocol
// records, and its FAT driver reports every label empty. So every volume is
// described as one on no PCI device (kind none, no names), the recovery
// partition cannot be told from another and is
// listed, and the zoo's volumes are told apart by the labels of their FAT
// boot sectors, which this application reads itself. Each check that
// differs there says so.
//
// Steps: the zoo is all there; one list checked entry by entry and each
// volume's root listed; two lists side by side; the removable-media pass
// (removable_pass.h); the planted device name of the USB stick
// (planted_name.h); the time per call, next to one walk of the handle
// database and the call's other firmware work (volume_list_timing.h).
// After the run, disks.sh's post-run check holds the printed table against
// expected-table.txt, which is the same for both machines' common devices.
#include "scenario.h"
#include "file_browse_protocol.h"
// After the support library, whose UEFI environment the public header takes.
#include "listing.h"
#include "firmware_view.h"
#include "include/file_browse.h"
#include "support/lookups.h"
#include "platform/protocols/block_io.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/simple_file_system.h"
#include "planted_name.h"
#include "ram_disk.h"
#include "removable_pass.h"
#include "volume_list_timing.h"

namespace {

constinit FILE_BROWSE_PROTOCOL *Browse = nullptr;

// The driver never closes the roots it opened for a volume list, nor a
// directory list's shared handle: an ENTRY_LISTING (listing.h) closes the
// handles its entries still hold, then hands the list back, when it goes
// out of scope.

const CHAR16 *LabelOf(const BROWSE_ENTRY *Entry) {
  return Entry->Context.VolumeLabel != nullptr ? static_cast<const EFI_FILE_SYSTEM_VOLUME_LABEL *>(Entry->Context.VolumeLabel)->VolumeLabel
                                               : nullptr;
}

// --- The zoo ----------------------------------------------------------------

// What each device of disks.sh must show, as the device table of this
// QEMU and OVMF gives it: a cross-check that the firmware view took the
// description the zoo meant (the entries themselves are checked against the view).
struct ZOO_VOLUME {
  const CHAR16 *Label;
  DESCRIPTION_SOURCE Source;
  UINT16 Kind;
};
constexpr ZOO_VOLUME Zoo[] = {
    {u"BOOTESP", SourceController, DEVICE_KIND_MASS_STORAGE},  {u"GPTESP", SourceController, DEVICE_KIND_MASS_STORAGE},
    {u"MBRONE", SourceController, DEVICE_KIND_MASS_STORAGE},   {u"MBRTWO", SourceController, DEVICE_KIND_MASS_STORAGE},
    {u"NVMEDISK", SourceController, DEVICE_KIND_MASS_STORAGE}, {u"USBSTICK", SourceUsb, DEVICE_KIND_USB},
    {u"SATADISK", SourceController, DEVICE_KIND_MASS_STORAGE}, {u"OPTICAL", SourceController, DEVICE_KIND_OPTICAL},
    {u"PIIXDISK", SourceController, DEVICE_KIND_MASS_STORAGE}, {u"RAMDISK", SourceNoPci, DEVICE_KIND_NONE},
    {u"SCSIDISK", SourceController, DEVICE_KIND_MASS_STORAGE}, {u"SCSICD", SourceController, DEVICE_KIND_MASS_STORAGE},
};
// QEMU's usb-storage device, language 0x0409.
constexpr const CHAR16 *UsbManufacturer = u"QEMU";
constexpr const CHAR16 *UsbProduct = u"QEMU USB HARDDRIVE";

const ZOO_VOLUME *ZooVolume(const CHAR16 *Label) {
  for (const ZOO_VOLUME &Z : Zoo) {
    if (SameText(Z.Label, Label)) return &Z;
  }
  return nullptr;
}

// What U-Boot shows of every device: with no PCI I/O a volume's device
// path leads to no PCI controller the application can read, so every
// volume is described as one on no PCI device, kind none.
constexpr ZOO_VOLUME UBootVolume = {u"(any)", SourceNoPci, DEVICE_KIND_NONE};

// Every label the host names appears on exactly one file system; the one
// it names as excluded is the only recovery partition.
void CheckZoo(const VOLUME_VIEWS &Views) {
  CheckScope Scope(u"zoo");
  CHAR16 Labels[256];
  CHAR16 Excluded[48];
  if (!Check(HostParameter("labels", Labels, 256) && HostParameter("excluded-label", Excluded, 48), u"the host names the labels")) return;
  CheckStatus(Views.Status, EFI_SUCCESS, u"file systems found");
  Check(!Views.Truncated, u"no more file systems than the scenario can hold");
  UINTN Named = 0;
  bool EachOnce = true;
  for (UINTN Start = 0; Labels[Start] != 0;) {
    UINTN End = Start;
    while (Labels[End] != 0 && Labels[End] != u'/') ++End;
    const CHAR16 Saved = Labels[End];
    Labels[End] = 0;
    UINTN Found = 0;
    for (UINTN I = 0; I < Views.Count; ++I) Found += SameText(ZooName(Views.Items[I]), &Labels[Start]) ? 1 : 0;
    if (Found != 1) LogLine("    label ", &Labels[Start], " on ", Dec{Found}, " file systems");
    EachOnce = EachOnce && Found == 1;
    ++Named;
    Labels[End] = Saved;
    Start = Saved == 0 ? End : End + 1;
  }
  Check(EachOnce, u"every label of the zoo on exactly one file system");
  CheckEqual(Views.Count, Named, u"no file system the zoo does not name");
  const bool UBoot = FirmwareIsUBoot();
  UINTN Recoveries = 0;
  bool RecoveryIsExcluded = true;
  for (UINTN I = 0; I < Views.Count; ++I) {
    const VOLUME_VIEW &V = Views.Items[I];
    if (V.Recovery) {
      ++Recoveries;
      RecoveryIsExcluded = RecoveryIsExcluded && SameText(ZooName(V), Excluded);
    }
    if (V.Recovery || (!UBoot && SameText(ZooName(V), Excluded))) continue;
    CheckScope Volume(ZooName(V));
    if (UBoot) {
      Check(V.Label[0] == 0 && V.LabelRead, u"U-Boot's FAT driver reports the label empty");
      // Nor can a controller be found through the driver model: U-Boot
      // keeps no open-protocol records of a bus driver and its children.
      HandleSnapshot Db;
      HandleSet Parents;
      FindParents(Db, V.Handle, &Parents);
      CheckEqual(Parents.Count, 0, u"U-Boot keeps no open-protocol records: the volume has no parent controller");
    }
    const ZOO_VOLUME *Z = UBoot ? &UBootVolume : ZooVolume(ZooName(V));
    if (!Check(Z != nullptr && Z->Source == V.Source && Z->Kind == V.DeviceKind,
               UBoot ? u"U-Boot shows no PCI device behind the volume" : u"the firmware shows each device as the zoo meant it")) {
      LogLine("    ", ZooName(V), ": source ", Dec{V.Source}, " kind ", Dec{V.DeviceKind}, " class ", Hex{V.BaseClass, 2}, " ", Hex{V.SubClass, 2},
              " ", Hex{V.ProgrammingInterface, 2});
    }
    if (V.Source == SourceUsb) {
      // The names this application reads through USB I/O must be QEMU's.
      Check(SameText(V.DeviceName, UsbManufacturer) && SameText(V.ProductName, UsbProduct),
            u"the USB stick's own string descriptors are QEMU's");
    }
  }
  if (UBoot) {
    // With no Partition Info the partition's type is out of reach: the
    // recovery partition is a volume like any other, and listed.
    CheckEqual(Recoveries, 0, u"U-Boot has no partition information: no partition is known as recovery");
    return;
  }
  CheckEqual(Recoveries, 1, u"one recovery partition, found through its partition information");
  Check(RecoveryIsExcluded, u"the recovery partition is the volume labelled as excluded");
}

// --- One list, entry by entry ----------------------------------------------

void CheckEntry(const BROWSE_ENTRY *E, const VOLUME_VIEW &V) {
  const BROWSE_FILE_CONTEXT &C = E->Context;
  Check(E->Signature == BROWSE_ENTRY_SIGNATURE && SameText(C.Path, u"\\") && C.FileName == nullptr && C.IsRoot == 1 && C.IsDirectory == 1,
        u"signed volume entry: Path \\, no FileName, IsRoot and IsDirectory 1");
  Check(SamePath(C.DevicePath, V.DevicePath), u"device path byte-equal to the handle's");
  if (!Check(C.FileHandle != nullptr && SameText(LabelOf(E), V.Label), u"an open root and the label the volume gives")) {
    LogLine("    label \"", OrNone(LabelOf(E)), "\", the volume's \"", V.Label, "\"");
  }
  if (!CheckEqual(C.DeviceKind, V.DeviceKind, u"DeviceKind from the class code and inquiry data")) {
    LogLine("    class ", Hex{V.BaseClass, 2}, " ", Hex{V.SubClass, 2}, " ", Hex{V.ProgrammingInterface, 2}, ", inquiry ",
            V.InquiryRead ? u"read" : u"none", " type ", Dec{V.PeripheralType}, ", parents ", Dec{V.ParentCount});
  }
  if (!Check(SameText(C.DeviceName, V.DeviceName), u"DeviceName as the firmware gives it")) {
    LogLine("    driver \"", OrNone(C.DeviceName), "\", firmware \"", OrNone(V.DeviceName), "\"");
  }
  if (!Check(SameText(C.ProductName, V.ProductName), u"ProductName as the firmware gives it")) {
    LogLine("    driver \"", OrNone(C.ProductName), "\", firmware \"", OrNone(V.ProductName), "\"");
  }
  if (C.DeviceName != nullptr && C.ProductName != nullptr) Check(C.DeviceName != C.ProductName, u"the two texts in buffers of their own");
}

// The entries are the views less the recovery partition, in handle-buffer
// order, and each carries what its view shows.
void CheckEntries(const ENTRY_LISTING &List, const VOLUME_VIEWS &Views) {
  UINTN Listed = 0;
  for (UINTN I = 0; I < Views.Count; ++I) Listed += Views.Items[I].Recovery ? 0 : 1;
  CheckStatus(List.Status, EFI_SUCCESS, u"GetVolumeList succeeds");
  CheckEqual(List.Count, Listed, u"every file system but the recovery partition listed");
  UINTN Walked = 0;
  UINTN ViewIndex = 0;
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr && Walked <= List.Count; E = List.Entries.Next(E), ++Walked) {
    while (ViewIndex < Views.Count && Views.Items[ViewIndex].Recovery) ++ViewIndex;
    if (ViewIndex == Views.Count) break;
    const VOLUME_VIEW &V = Views.Items[ViewIndex++];
    CheckScope Scope(ZooName(V));
    CheckEntry(E, V);
  }
  CheckEqual(Walked, List.Count, u"the ring holds Count entries and closes on the first");
  bool RecoveryListed = false;
  for (UINTN I = 0; I < Views.Count; ++I) {
    for (BROWSE_ENTRY *E = List.Entries.Get(); Views.Items[I].Recovery && E != nullptr; E = List.Entries.Next(E)) {
      RecoveryListed = RecoveryListed || SamePath(E->Context.DevicePath, Views.Items[I].DevicePath);
    }
  }
  Check(!RecoveryListed, u"the recovery partition is never listed");
}

// Two lists at once: each call opens roots of its own and copies of its
// own, and closing one list's roots leaves the other's working.
void CheckIndependentLists() {
  CheckScope Scope(u"two lists");
  ENTRY_LISTING A = ListVolumes(Browse);
  ENTRY_LISTING B = ListVolumes(Browse);
  bool Separate = A.Count == B.Count && A.Count > 0;
  for (BROWSE_ENTRY *E = A.Entries.Get(), *F = B.Entries.Get(); Separate && E != nullptr && F != nullptr;
       E = A.Entries.Next(E), F = B.Entries.Next(F)) {
    Separate = E != F && E->Context.FileHandle != F->Context.FileHandle && E->Context.DevicePath != F->Context.DevicePath &&
               E->Context.VolumeLabel != F->Context.VolumeLabel && SamePath(E->Context.DevicePath, F->Context.DevicePath);
  }
  Check(Separate, u"two calls give two lists with roots and buffers of their own");
  // A's roots are closed here, while B still holds its list: only separate
  // roots may be touched now, a shared one is closed.
  A.Entries.Reset();
  bool Alive = Separate;
  for (BROWSE_ENTRY *F = B.Entries.Get(); Alive && F != nullptr; F = B.Entries.Next(F)) {
    alignas(8) UINT8 Buffer[128];
    UINTN Size = sizeof(Buffer);
    EFI_FILE_PROTOCOL *Root = F->Context.FileHandle;
    Alive = !EFI_ERROR(Root->GetInfo(Root, ProtocolGuid<EFI_FILE_SYSTEM_VOLUME_LABEL>(), &Size, Buffer));
  }
  Check(Alive, u"the second list's roots answer once the first list's are closed");
}

// --- The table -------------------------------------------------------------

// Text, then spaces up to Width units, and at least one.
// Pads a column whose text took Units columns to Width, at least one blank.
void PadColumn(UINTN Units, UINTN Width) {
  do Log(" ");
  while (++Units < Width);
}

void LogColumn(const CHAR16 *Text, UINTN Width, bool Quoted = false) {
  if (Quoted) Log("\"");
  Log(Text);
  if (Quoted) Log("\"");
  PadColumn(TextLength(Text) + (Quoted ? 2 : 0), Width);
}

void LogColumn(const char *Text, UINTN Width) {
  Log(Text);
  UINTN Units = 0;
  while (Text[Units] != 0) ++Units;
  PadColumn(Units, Width);
}

// Where the firmware view's device name comes from: which driver named
// the controller, or the device path's text.
const CHAR16 *NameSource(const VOLUME_VIEW &V) {
  if (V.Recovery) return u"left out of the list";
  if (V.Source == SourceNoPci) return u"no PCI device: no name";
  if (V.Source == SourceUsb) return V.NamedByVariable ? u"the device-name variable" : u"USB string descriptors";
  if (V.NamingDriver != nullptr) return OrNone(DriverNameOf(V.NamingDriver));
  return V.DeviceName != nullptr ? u"device-path text of the first parent" : u"no name";
}

void LogNameSources(const VOLUME_VIEWS &Views) {
  for (UINTN I = 0; I < Views.Count; ++I) LogLine("NAMES ", ZooName(Views.Items[I]), ": ", NameSource(Views.Items[I]));
}

// The view of the file system an entry lists, or NULL.
const VOLUME_VIEW *ViewOf(const BROWSE_ENTRY *E, const VOLUME_VIEWS &Views) {
  for (UINTN I = 0; I < Views.Count; ++I) {
    if (SamePath(E->Context.DevicePath, Views.Items[I].DevicePath)) return &Views.Items[I];
  }
  return nullptr;
}

// The label column: the entry's label, or where it is empty (U-Boot) ""/
// and the boot sector's label of its volume, so that the rows can be told
// apart.
void LogLabelColumn(const BROWSE_ENTRY *E, const VOLUME_VIEWS &Views, UINTN Width) {
  const CHAR16 *Label = LabelOf(E);
  const VOLUME_VIEW *View = ViewOf(E, Views);
  if (Label == nullptr || Label[0] != 0 || View == nullptr || View->DiskLabel[0] == 0) {
    LogColumn(OrNone(Label), Width);
    return;
  }
  Log("\"\"/");
  LogColumn(View->DiskLabel, Width > 3 ? Width - 3 : 0);
}

void LogTable(const ENTRY_LISTING &List, const VOLUME_VIEWS &Views) {
  LogLine("VOLUMES ", Dec{List.Count}, " listed");
  Log("VOLUMES ");
  LogColumn(u"label", 10);
  LogColumn(u"kind", 14);
  LogColumn(u"device name", 46);
  LogLine("product name");
  for (BROWSE_ENTRY *E = List.Entries.Get(); E != nullptr; E = List.Entries.Next(E)) {
    const BROWSE_FILE_CONTEXT &C = E->Context;
    Log("VOLUMES ");
    LogLabelColumn(E, Views, 10);
    LogColumn(DeviceKindName(C.DeviceKind), 14);
    LogColumn(OrNone(C.DeviceName), 46, true);
    LogLine("\"", OrNone(C.ProductName), "\"");
  }
}

// --- Each volume's root ----------------------------------------------------

struct OWN_ENTRY {
  CHAR16 Name[64];
  bool Directory;
};
constexpr UINTN MaxRootEntries = 16;

// The visible entries of the volume's root, read by this application on
// its own root. FALSE when the root cannot be read or holds too much.
bool ReadOwnRoot(EFI_HANDLE Handle, OWN_ENTRY (&Entries)[MaxRootEntries], UINTN *Count) {
  *Count = 0;
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(Handle, ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), &Interface))) return false;
  auto *FileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(Interface);
  OpenFile Root;
  if (EFI_ERROR(FileSystem->OpenVolume(FileSystem, Root.Receive()))) return false;
  bool Ok = true;
  for (;;) {
    alignas(8) UINT8 Buffer[1024];
    UINTN Size = sizeof(Buffer);
    if (EFI_ERROR(Root->Read(Root.Get(), &Size, Buffer))) Ok = false;
    if (!Ok || Size == 0) break;
    const auto *Info = reinterpret_cast<const EFI_FILE_INFO *>(Buffer);
    if ((Info->Attribute & (EFI_FILE_HIDDEN | EFI_FILE_SYSTEM)) != 0) continue;
    if (*Count == MaxRootEntries || TextLength(Info->FileName) >= 64) {
      Ok = false;
      break;
    }
    OWN_ENTRY &Own = Entries[(*Count)++];
    __builtin_memcpy(Own.Name, Info->FileName, (TextLength(Info->FileName) + 1) * sizeof(CHAR16));
    Own.Directory = (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
  }
  return Ok;
}

// Lists every volume's root through the driver and compares it with the
// root as the volume itself reads it; the file disks.sh put there
// (<LABEL>.TXT; the driver image on the boot volume) must be among them.
void CheckRoots(const ENTRY_LISTING &Volumes, const VOLUME_VIEWS &Views) {
  for (BROWSE_ENTRY *E = Volumes.Entries.Get(); E != nullptr; E = Volumes.Entries.Next(E)) {
    const VOLUME_VIEW *V = nullptr;
    for (UINTN I = 0; I < Views.Count && V == nullptr; ++I) {
      if (SamePath(E->Context.DevicePath, Views.Items[I].DevicePath)) V = &Views.Items[I];
    }
    if (V == nullptr) continue;  // reported by CheckEntries
    CheckScope Scope(ZooName(*V));
    OWN_ENTRY Own[MaxRootEntries];
    UINTN OwnCount = 0;
    if (!Check(ReadOwnRoot(V->Handle, Own, &OwnCount), u"the volume's own root reads")) continue;

    ENTRY_LISTING Root = ListDirectory(Browse, &E->Context);
    CheckStatus(Root.Status, EFI_SUCCESS, u"GetDirectoryList of the volume entry");
    bool Same = Root.Count == OwnCount;
    for (BROWSE_ENTRY *D = Root.Entries.Get(); D != nullptr; D = Root.Entries.Next(D)) {
      UINTN Matches = 0;
      for (UINTN I = 0; I < OwnCount; ++I) {
        Matches += SameText(D->Context.FileName, Own[I].Name) && (D->Context.IsDirectory != 0) == Own[I].Directory ? 1 : 0;
      }
      if (Matches != 1) LogLine("    listed ", OrNone(D->Context.FileName), " is not in the root once");
      Same = Same && Matches == 1;
    }
    if (!Check(Same, u"the root's visible entries, each once")) LogLine("    ", Dec{Root.Count}, " listed, ", Dec{OwnCount}, " in the root");

    CHAR16 Placed[64] = u"FileBrowseDxe.efi";
    if (!SameText(ZooName(*V), u"BOOTESP")) {
      const UINTN Units = TextLength(ZooName(*V));
      __builtin_memcpy(Placed, ZooName(*V), Units * sizeof(CHAR16));
      __builtin_memcpy(Placed + Units, u".TXT", 5 * sizeof(CHAR16));
    }
    bool Found = false;
    for (BROWSE_ENTRY *D = Root.Entries.Get(); D != nullptr; D = Root.Entries.Next(D)) {
      Found = Found || (SameText(D->Context.FileName, Placed) && D->Context.IsDirectory == 0);
    }
    if (!Check(Found, u"the file the disk was made with is listed")) LogLine("    no file ", Placed);
    // The directory list's shared handle is the caller's: Root closes it
    // with the list.
  }
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;
  Browse = LocateFileBrowse();
  if (Browse == nullptr) return EFI_NOT_FOUND;

  // The RAM disk first, so that connecting every controller mounts it too.
  EFI_DEVICE_PATH_PROTOCOL *RamDiskPath = nullptr;
  if (FirmwareIsUBoot()) {
    // disks.sh gives U-Boot no RAM disk image.
    CheckStatus(RegisterRamDiskFromHost("opt/ramdisk.img", &RamDiskPath), EFI_NOT_FOUND, u"U-Boot has no RAM disk protocol");
  } else {
    CheckStatus(RegisterRamDiskFromHost("opt/ramdisk.img", &RamDiskPath), EFI_SUCCESS, u"the RAM disk registered");
  }
  ConnectAllControllers();
  {
    PoolPointer<CHAR16> RamDiskText;
    EFI_HANDLE RamDisk = nullptr;
    EFI_DEVICE_PATH_PROTOCOL *Remaining = RamDiskPath;
    if (RamDiskPath != nullptr &&
        !EFI_ERROR(gBootServices->LocateDevicePath(ProtocolGuid<EFI_BLOCK_IO_PROTOCOL>(), &Remaining, &RamDisk))) {
      RamDiskText.Reset(DevicePathText(RamDisk));
    }
    LogLine("RAM disk at ", OrNone(RamDiskText.Get()));
  }

  VOLUME_VIEWS Views;
  ReadVolumeViews(&Views);
  CheckZoo(Views);
  LogNameSources(Views);

  {
    ENTRY_LISTING List = ListVolumes(Browse);
    CheckEntries(List, Views);
    LogTable(List, Views);
    CheckRoots(List, Views);
  }
  CheckIndependentLists();

  CheckRemovablePass(Browse, Views);
  CheckPlantedDeviceName(Browse, Views);
  TimeVolumeList(Browse, Views);
  return EFI_SUCCESS;
}
