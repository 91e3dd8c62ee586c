// The driver installed for every boot as a Driver#### load option, proven
// across resets. Three boots on one variable store (run.sh), each told its
// step by fw_cfg opt/install-step; this application never loads the driver
// (it runs behind app_main_no_driver.cpp) and ends each boot with a reset.
//
//   register   the protocol is absent; write Driver#### and DriverOrder
//              with the support layer's AddLoadOption, as `bcfg driver
//              add 0 fs0:\FileBrowseDxe.efi "FileBrowseDxe"` does, read
//              both back field by field, and add the same file again,
//              which the writer refuses
//   installed  the boot manager loaded the image from the option before
//              this application ran: the protocol is there, on an image of
//              \FileBrowseDxe.efi on the boot volume that we did not load,
//              and lists the volumes; then delete the option and its entry
//   removed    no option, and no protocol
#include "scenario.h"
// After the support library, whose UEFI environment the public header takes.
#include "driver_options.h"
#include "listing.h"
#include "include/file_browse.h"
#include "load_option_check.h"
#include "support/lookups.h"
#include "platform/global_variable.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/device_path_to_text.h"
#include "platform/protocols/file.h"
#include "platform/protocols/loaded_image.h"

namespace {

constexpr UINTN MaxOptions = 64;

EFI_GUID BrowseGuid = FILE_BROWSE_PROTOCOL_GUID;

struct BOOT_VOLUME {
  EFI_HANDLE Handle = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;  // the firmware's, not ours
};

BOOT_VOLUME FindBootVolume(EFI_HANDLE ImageHandle) {
  BOOT_VOLUME Volume;
  EFI_LOADED_IMAGE_PROTOCOL *Self = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(ImageHandle, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(), reinterpret_cast<VOID **>(&Self)))) {
    return Volume;
  }
  Volume.Handle = Self->DeviceHandle;
  gBootServices->HandleProtocol(Volume.Handle, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), reinterpret_cast<VOID **>(&Volume.Path));
  return Volume;
}

void LogBytes(const UINT8 *Bytes, UINTN Size) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  for (UINTN Row = 0; Row < Size; Row += 16) {
    Log("    ", Hex{Row, 4}, ":");
    for (UINTN I = Row; I < Row + 16 && I < Size; ++I) {
      Log(" ", Char{static_cast<CHAR16>(Digits[Bytes[I] >> 4])}, Char{static_cast<CHAR16>(Digits[Bytes[I] & 0xF])});
    }
    LogEndLine();
  }
}

void LogPathText(const CHAR16 *Label, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText = nullptr;
  if (EFI_ERROR(gBootServices->LocateProtocol(ProtocolGuid<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>(), nullptr, reinterpret_cast<VOID **>(&ToText)))) {
    return;
  }
  PoolPointer<CHAR16> Text(ToText->ConvertDevicePathToText(Path, FALSE, FALSE));
  if (Text.Get() != nullptr) LogLine("    ", Label, Text.Get());
}

// The Driver#### options that install our image on the boot volume.
UINTN FindOurOptions(const BOOT_VOLUME &Volume, UINT16 *Numbers, UINTN Capacity) {
  UINT16 All[MaxOptions];
  const UINTN Count = ListDriverOptions(All, MaxOptions);
  UINTN Ours = 0;
  for (UINTN I = 0; I < Count; ++I) {
    PoolPointer<UINT8> Option;
    UINTN Size = 0;
    UINT32 Attributes = 0;
    if (EFI_ERROR(ReadGlobalVariable(LoadOptionName(LoadOptionKind::Driver, All[I]).Text, &Option, &Size, &Attributes))) continue;
    if (CheckLoadOption(Option.Get(), Size, Volume.Path, DriverOptionDescription, DriverOptionFile) == LOAD_OPTION_FAULT::None &&
        Ours < Capacity) {
      Numbers[Ours++] = All[I];
    }
  }
  return Ours;
}

// Loaded images of \FileBrowseDxe.efi from the boot volume; the first in *Found.
UINTN FindDriverImages(const BOOT_VOLUME &Volume, EFI_HANDLE *FoundHandle, EFI_LOADED_IMAGE_PROTOCOL **Found) {
  HandleBuffer Images;
  LocateHandles<EFI_LOADED_IMAGE_PROTOCOL>(&Images);
  UINTN Count = 0;
  for (UINTN I = 0; I < Images.Count(); ++I) {
    EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
    if (EFI_ERROR(gBootServices->HandleProtocol(Images[I], ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(), reinterpret_cast<VOID **>(&Image)))) continue;
    if (Image->DeviceHandle != Volume.Handle || Image->FilePath == nullptr) continue;
    const auto *Node = reinterpret_cast<const UINT8 *>(Image->FilePath);
    if (Node[0] != MEDIA_DEVICE_PATH || Node[1] != MEDIA_FILEPATH_DP) continue;
    if (!SameText(reinterpret_cast<const CHAR16 *>(Node + sizeof(EFI_DEVICE_PATH_PROTOCOL)), DriverOptionFile)) continue;
    if (Count++ == 0) {
      *FoundHandle = Images[I];
      *Found = Image;
    }
  }
  return Count;
}

// --- The option's layout, and that the check sees each kind of fault -------

struct MUTATION {
  const CHAR16 *What;
  // Changes Option (of *Size bytes, with room for 8 more) whose file path
  // list starts at ListStart and is ListLength bytes long.
  void (*Apply)(UINT8 *Option, UINTN *Size, UINTN ListStart, UINTN ListLength);
  LOAD_OPTION_FAULT Expected;
};

void SetListLength(UINT8 *Option, UINTN Length) {
  Option[LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET] = static_cast<UINT8>(Length);
  Option[LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET + 1] = static_cast<UINT8>(Length >> 8);
}

constexpr MUTATION Mutations[] = {
    {u"FilePathListLength 2 bytes short", [](UINT8 *O, UINTN *, UINTN, UINTN L) { SetListLength(O, L - 2); },
     LOAD_OPTION_FAULT::NoEndNode},
    {u"FilePathListLength 4 bytes long", [](UINT8 *O, UINTN *, UINTN, UINTN L) { SetListLength(O, L + 4); },
     LOAD_OPTION_FAULT::ListBeyondVariable},
    {u"end node left out", [](UINT8 *O, UINTN *Size, UINTN, UINTN L) {
       SetListLength(O, L - 4);
       *Size -= 4;
     },
     LOAD_OPTION_FAULT::NoEndNode},
    {u"end-of-instance node in place of the end node", [](UINT8 *O, UINTN *, UINTN S, UINTN L) { O[S + L - 3] = END_INSTANCE_DEVICE_PATH_SUBTYPE; },
     LOAD_OPTION_FAULT::NoEndNode},
    {u"first node reaching past FilePathListLength",
     [](UINT8 *O, UINTN *, UINTN S, UINTN L) {
       O[S + 2] = static_cast<UINT8>(L + 2);
       O[S + 3] = static_cast<UINT8>((L + 2) >> 8);
     },
     LOAD_OPTION_FAULT::NodeBeyondList},
    {u"a node of length 2", [](UINT8 *O, UINTN *, UINTN S, UINTN) {
       O[S + 2] = 2;
       O[S + 3] = 0;
     }, LOAD_OPTION_FAULT::NodeTooShort},
    {u"attributes 0 (inactive)", [](UINT8 *O, UINTN *, UINTN, UINTN) { O[LOAD_OPTION_ATTRIBUTES_OFFSET] = 0; }, LOAD_OPTION_FAULT::NotActive},
    {u"description without its zero unit", [](UINT8 *O, UINTN *, UINTN S, UINTN) { O[S - 2] = 'X'; }, LOAD_OPTION_FAULT::Description},
    {u"the volume's first node changed", [](UINT8 *O, UINTN *, UINTN S, UINTN) { O[S + 4] ^= 1; }, LOAD_OPTION_FAULT::NotTheVolume},
    // The last unit before the file name's zero unit: \FileBrowseDxe.efj.
    {u"file name changed", [](UINT8 *O, UINTN *, UINTN S, UINTN L) { O[S + L - 8] = 'j'; }, LOAD_OPTION_FAULT::NotTheFile},
    {u"one byte of optional data", [](UINT8 *O, UINTN *Size, UINTN, UINTN) { O[(*Size)++] = 0; }, LOAD_OPTION_FAULT::OptionalData},
};

void CheckFaultsSeen(const UINT8 *Option, UINTN Size, const BOOT_VOLUME &Volume) {
  const UINTN ListStart = LOAD_OPTION_DESCRIPTION_OFFSET + (TextLength(DriverOptionDescription) + 1) * sizeof(CHAR16);
  const UINTN ListLength = Option[LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET] | (Option[LOAD_OPTION_FILE_PATH_LIST_LENGTH_OFFSET + 1] << 8);
  PoolPointer<UINT8> Copy(static_cast<UINT8 *>(PoolAllocateZeroed(Size + 8)));
  if (!Check(Copy.Get() != nullptr && ListStart + ListLength <= Size, u"room for the faulty copies")) return;
  for (const MUTATION &Mutation : Mutations) {
    CheckScope Scope(Mutation.What);
    __builtin_memcpy(Copy.Get(), Option, Size);
    UINTN CopySize = Size;
    Mutation.Apply(Copy.Get(), &CopySize, ListStart, ListLength);
    const LOAD_OPTION_FAULT Fault = CheckLoadOption(Copy.Get(), CopySize, Volume.Path, DriverOptionDescription, DriverOptionFile);
    if (!Check(Fault == Mutation.Expected, u"refused for what is wrong with it")) {
      LogLine("    seen: ", LoadOptionFaultName(Fault), "; expected: ", LoadOptionFaultName(Mutation.Expected));
    }
  }
}

// --- The steps --------------------------------------------------------------

// The lowest number no Driver#### holds, as bcfg picks it.
UINT16 LowestFreeNumber(const UINT16 *Taken, UINTN Count) {
  for (UINT16 Number = 0;; ++Number) {
    bool Used = false;
    for (UINTN I = 0; I < Count; ++I) Used = Used || Taken[I] == Number;
    if (!Used) return Number;
  }
}

EFI_STATUS Register(const BOOT_VOLUME &Volume) {
  VOID *Interface = nullptr;
  CheckStatus(gBootServices->LocateProtocol(&BrowseGuid, nullptr, &Interface), EFI_NOT_FOUND, u"no FILE_BROWSE_PROTOCOL before the option exists");
  UINT16 Ours[MaxOptions];
  CheckEqual(FindOurOptions(Volume, Ours, MaxOptions), 0, u"no option of ours in the fresh store");

  // What the store holds before the writer runs, to judge what it did.
  UINT16 Taken[MaxOptions];
  const UINT16 Expected = LowestFreeNumber(Taken, ListDriverOptions(Taken, MaxOptions));
  UINT16 OrderBefore[MaxOptions];
  const UINTN OrderBeforeCount = ReadDriverOrder(OrderBefore, MaxOptions);

  PoolPointer<EFI_DEVICE_PATH_PROTOCOL> ImagePath(BuildFileDevicePath(Volume.Handle, DriverOptionFile));
  if (ImagePath.Get() == nullptr) return EFI_OUT_OF_RESOURCES;
  const LoadOptionOutcome Added = AddLoadOption(gRuntimeServices, LoadOptionKind::Driver, DriverOptionDescription, ImagePath.Get());
  if (!CheckStatus(Added.Status, EFI_SUCCESS, u"AddLoadOption wrote Driver#### and DriverOrder")) return EFI_SUCCESS;
  Check(!Added.AlreadyPresent, u"a new option, not one already there");
  CheckEqual(Added.Number, Expected, u"the lowest number no Driver#### held");
  const LOAD_OPTION_NAME Name = LoadOptionName(LoadOptionKind::Driver, Added.Number);

  // What the store holds now, read back.
  PoolPointer<UINT8> Stored;
  UINTN StoredSize = 0;
  UINT32 Attributes = 0;
  if (!CheckStatus(ReadGlobalVariable(Name.Text, &Stored, &StoredSize, &Attributes), EFI_SUCCESS, u"Driver#### read back")) return EFI_SUCCESS;
  LogLine(Name.Text, ": ", Dec{StoredSize}, " bytes, attributes ", Hex{Attributes});
  LogBytes(Stored.Get(), StoredSize);
  LogPathText(u"file path: ", reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(
                                 Stored.Get() + LOAD_OPTION_DESCRIPTION_OFFSET + (TextLength(DriverOptionDescription) + 1) * sizeof(CHAR16)));
  CheckEqual(Attributes, LoadOptionVariableAttributes, u"Driver#### non-volatile, boot-service and runtime access");
  const LOAD_OPTION_FAULT Fault = CheckLoadOption(Stored.Get(), StoredSize, Volume.Path, DriverOptionDescription, DriverOptionFile);
  if (!Check(Fault == LOAD_OPTION_FAULT::None,
             u"Driver####: attributes ACTIVE, FilePathListLength, description, the file's device path ending in an end node, no optional data")) {
    LogLine("    ", LoadOptionFaultName(Fault));
  }
  CheckFaultsSeen(Stored.Get(), StoredSize, Volume);

  // Ahead of the options already there, as `bcfg driver add 0` puts it.
  UINT16 StoredOrder[MaxOptions + 1];
  const UINTN StoredOrderCount = ReadDriverOrder(StoredOrder, MaxOptions + 1);
  Log("DriverOrder:");
  for (UINTN I = 0; I < StoredOrderCount; ++I) Log(" ", Hex{StoredOrder[I], 4});
  LogEndLine();
  Check(StoredOrderCount == OrderBeforeCount + 1 && StoredOrder[0] == Added.Number &&
            BytesEqual(StoredOrder + 1, OrderBefore, OrderBeforeCount * sizeof(UINT16)),
        u"DriverOrder reads back with our option first, then the order as it was");

  // The same file again: the writer finds its option and writes nothing.
  const LoadOptionOutcome Again = AddLoadOption(gRuntimeServices, LoadOptionKind::Driver, DriverOptionDescription, ImagePath.Get());
  CheckStatus(Again.Status, EFI_SUCCESS, u"adding the same file again");
  Check(Again.AlreadyPresent && Again.Number == Added.Number, u"it says which option already holds the file");
  UINT16 OrderAfter[MaxOptions + 1];
  const UINTN OrderAfterCount = ReadDriverOrder(OrderAfter, MaxOptions + 1);
  Check(OrderAfterCount == StoredOrderCount && BytesEqual(OrderAfter, StoredOrder, StoredOrderCount * sizeof(UINT16)),
        u"DriverOrder unchanged by the second add");
  UINT16 Options[MaxOptions];
  CheckEqual(FindOurOptions(Volume, Options, MaxOptions), 1, u"one option of ours");
  LogLine("resetting: the boot manager loads ", Name.Text, " on the next boot");
  return EFI_SUCCESS;
}

void CheckVolumes(FILE_BROWSE_PROTOCOL *Browse) {
  EntryList Volumes(Browse, EntryHandles::Close);
  UINTN Count = 0;
  if (!CheckStatus(Browse->GetVolumeList(Browse, Volumes.Receive(), &Count), EFI_SUCCESS, u"GetVolumeList")) return;
  Check(Count >= 1, u"at least one volume");
  BROWSE_ENTRY *Boot = nullptr;
  for (BROWSE_ENTRY *Entry = Volumes.Get(); Entry != nullptr; Entry = Volumes.Next(Entry)) {
    const auto *Label = static_cast<const EFI_FILE_SYSTEM_VOLUME_LABEL *>(Entry->Context.VolumeLabel);
    LogLine("volume \"", Label != nullptr ? Label->VolumeLabel : u"", "\" kind ", Dec{Entry->Context.DeviceKind}, " device \"",
            Entry->Context.DeviceName != nullptr ? Entry->Context.DeviceName : u"(none)", "\"");
    if (Label != nullptr && SameText(Label->VolumeLabel, u"BOOTESP")) Boot = Entry;
  }
  if (!Check(Boot != nullptr, u"the boot volume BOOTESP listed")) return;

  EntryList Root(Browse, EntryHandles::Close);
  if (!CheckStatus(Browse->GetDirectoryList(Browse, &Boot->Context, Root.Receive(), &Count), EFI_SUCCESS, u"GetDirectoryList of its root")) return;
  bool Driver = false;
  bool Efi = false;
  for (BROWSE_ENTRY *Entry = Root.Get(); Entry != nullptr; Entry = Root.Next(Entry)) {
    LogLine("  ", Entry->Context.IsDirectory ? "dir  " : "file ", Entry->Context.Path);
    Driver = Driver || (!Entry->Context.IsDirectory && SameText(Entry->Context.FileName, u"FileBrowseDxe.efi"));
    Efi = Efi || (Entry->Context.IsDirectory && SameText(Entry->Context.FileName, u"EFI"));
  }
  Check(Driver && Efi, u"its root lists the directory EFI and the file FileBrowseDxe.efi");
}

EFI_STATUS Installed(EFI_HANDLE ImageHandle, const BOOT_VOLUME &Volume) {
  VOID *Interface = nullptr;
  if (!CheckStatus(gBootServices->LocateProtocol(&BrowseGuid, nullptr, &Interface), EFI_SUCCESS,
                   u"FILE_BROWSE_PROTOCOL there before this application did anything")) {
    return EFI_SUCCESS;
  }
  auto *Browse = static_cast<FILE_BROWSE_PROTOCOL *>(Interface);
  HandleBuffer Carriers;
  Carriers.Locate(&BrowseGuid);
  CheckEqual(Carriers.Count(), 1, u"on one handle: the image was started once");

  EFI_HANDLE DriverHandle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL *Driver = nullptr;
  CheckEqual(FindDriverImages(Volume, &DriverHandle, &Driver), 1, u"one loaded image of \\FileBrowseDxe.efi from the boot volume");
  if (Driver != nullptr) {
    const auto Base = reinterpret_cast<UINTN>(Driver->ImageBase);
    const auto Operation = reinterpret_cast<UINTN>(Browse->GetVolumeList);
    LogLine("FileBrowseDxe.efi: image handle ", Hex{reinterpret_cast<UINTN>(DriverHandle)}, " at ", Hex{Base}, " (", Dec{Driver->ImageSize},
            " bytes), loaded by image ", Hex{reinterpret_cast<UINTN>(Driver->ParentHandle)}, "; this application is ",
            Hex{reinterpret_cast<UINTN>(ImageHandle)});
    Check(Driver->ParentHandle != ImageHandle, u"loaded by the firmware, not by this application");
    CheckEqual(Driver->ImageCodeType, EfiBootServicesCode, u"loaded as a boot-service driver");
    Check(Operation >= Base && Operation < Base + Driver->ImageSize, u"the protocol's operations lie in that image");
  }

  UINT16 Ours[MaxOptions];
  const UINTN OurCount = FindOurOptions(Volume, Ours, MaxOptions);
  UINT16 Order[MaxOptions];
  const UINTN OrderCount = ReadDriverOrder(Order, MaxOptions);
  if (!Check(OurCount == 1 && OrderCount >= 1 && Order[0] == Ours[0], u"our option is still there, first in DriverOrder")) return EFI_SUCCESS;
  const LOAD_OPTION_NAME Name = LoadOptionName(LoadOptionKind::Driver, Ours[0]);
  LogLine("the boot manager loaded ", Name.Text, " (DriverOrder holds ", Dec{OrderCount}, ")");

  CheckVolumes(Browse);

  // Removed as `bcfg driver rm` does: the option, then its entry in the order.
  CheckStatus(DeleteGlobalVariable(Name.Text), EFI_SUCCESS, u"Driver#### deleted");
  UINTN Kept = 0;
  for (UINTN I = 0; I < OrderCount; ++I) {
    if (Order[I] != Ours[0]) Order[Kept++] = Order[I];
  }
  CheckStatus(WriteDriverOrder(Order, Kept), EFI_SUCCESS,
              Kept == 0 ? u"DriverOrder deleted, empty" : u"DriverOrder written without it");
  PoolPointer<UINT8> Gone;
  UINTN Size = 0;
  UINT32 Attributes = 0;
  CheckStatus(ReadGlobalVariable(Name.Text, &Gone, &Size, &Attributes), EFI_NOT_FOUND, u"Driver#### gone from the store");
  if (Kept == 0) CheckStatus(ReadGlobalVariable(u"DriverOrder", &Gone, &Size, &Attributes), EFI_NOT_FOUND, u"DriverOrder gone from the store");
  LogLine("resetting: the boot manager has nothing to load on the next boot");
  return EFI_SUCCESS;
}

EFI_STATUS Removed(const BOOT_VOLUME &Volume) {
  UINT16 Ours[MaxOptions];
  CheckEqual(FindOurOptions(Volume, Ours, MaxOptions), 0, u"no option of ours left");
  PoolPointer<UINT8> Order;
  UINTN Size = 0;
  UINT32 Attributes = 0;
  CheckStatus(ReadGlobalVariable(u"DriverOrder", &Order, &Size, &Attributes), EFI_NOT_FOUND, u"no DriverOrder");
  VOID *Interface = nullptr;
  CheckStatus(gBootServices->LocateProtocol(&BrowseGuid, nullptr, &Interface), EFI_NOT_FOUND, u"no FILE_BROWSE_PROTOCOL");
  EFI_HANDLE DriverHandle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL *Driver = nullptr;
  CheckEqual(FindDriverImages(Volume, &DriverHandle, &Driver), 0, u"no loaded image of \\FileBrowseDxe.efi");
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  const BOOT_VOLUME Volume = FindBootVolume(ImageHandle);
  if (!Check(Volume.Path != nullptr, u"the boot volume and its device path")) return EFI_SUCCESS;
  LogPathText(u"boot volume: ", Volume.Path);

  CHAR16 Step[16];
  if (!Check(HostParameter("install-step", Step, sizeof(Step) / sizeof(Step[0])), u"fw_cfg opt/install-step given")) return EFI_SUCCESS;
  LogLine("step ", Step);
  if (SameText(Step, u"register")) return Register(Volume);
  if (SameText(Step, u"installed")) return Installed(ImageHandle, Volume);
  if (SameText(Step, u"removed")) return Removed(Volume);
  Check(false, u"a known step");
  return EFI_SUCCESS;
}
