// Every public operation with each of its failures in turn, in one place.
//
// The machine is the smallest with a volume of every kind of description (USB, SD, a SATA
// optical drive described through the controller with its inquiry, and a RAM disk on
// no PCI controller at all), each volume holding a directory with files.
// For each operation, each allocation, each boot and runtime service call
// and each producer member it reaches fails in turn, one per run. Every run
// must end with a status the operation may return, the caller's outputs
// untouched on failure, the pool accounting back where it was once the
// caller has released what it was handed, and no file handle open that the
// caller cannot reach. Which fields each failure leaves is checked where
// the behaviour is tested (the volume, description and directory tests).
#include <algorithm>
#include <functional>

#include "testbed/storage_fixtures.h"
#include "volume/volume_test.h"

namespace {

using namespace testbed;

constexpr EFI_STATUS Injected = EFI_DEVICE_ERROR;

class ProtocolSweepTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    Stick = &Storage.AddUsbStick({.DeviceName = "Stick", .Removable = true});
    Card = &Storage.AddSdCard({.Nodes = {{1, "SD16G"}, {1, "SD32G"}}});
    Optical = &Storage.AddSataOptical();
    Ram = &Storage.AddRamDisk();
    for (FileSystem *Volume : FileSystems()) {
      Volume->AddDirectory(u"\\dir");
      Volume->AddFile(u"\\dir\\a.efi");
      Volume->AddFile(u"\\dir\\b.txt");
      Volume->AddDirectory(u"\\dir\\sub");
      Volume->AddFile(u"\\top.txt");
    }
  }

  std::vector<FileSystem *> FileSystems() { return {Stick->Volume, Card->Volume, Optical->Volume, Ram->Volume}; }

  size_t OpenHandles() {
    size_t Open = 0;
    for (FileSystem *Volume : FileSystems()) Open += Volume->OpenCount();
    return Open;
  }

  void ClearAllFaults() {
    Firmware.ClearFaults();
    Firmware.Pool().FailAllocation(0);
    for (FileSystem *Volume : FileSystems()) Volume->ClearFaults();
    for (auto &Clear : Clears) Clear();
  }

  // One operation under test: runs once and checks its own outcome; the
  // sweep checks what every operation shares.
  using Operation = std::function<void()>;

  void RunOnce(const std::string &What, const Operation &Run) {
    SCOPED_TRACE(What);
    const size_t LiveBefore = Firmware.Pool().LiveCount();
    const size_t OpenBefore = OpenHandles();
    Run();
    ClearAllFaults();
    EXPECT_EQ(Firmware.Pool().LiveCount(), LiveBefore) << "left allocated";
    EXPECT_EQ(OpenHandles(), OpenBefore) << "a file handle left open";
    ++Runs;
  }

  // Calls of one kind, and a way to fail the one after Skip more.
  struct Target {
    std::string Name;
    std::function<uint64_t()> Calls;
    std::function<void(unsigned Skip)> Fail;
  };

  template <typename Schedule, typename Call>
  Target Member(std::string Name, Schedule &Faults, Call Which, EFI_STATUS Status = Injected) {
    Clears.push_back([&Faults] { Faults.Clear(); });
    return {std::move(Name), [&Faults, Which] { return Faults.Calls(Which); },
            [&Faults, Which, Status](unsigned Skip) { Faults.Fail(Which, Status, Skip, 1); }};
  }

  Target Allocations() {
    return {"allocation", [this] { return Firmware.Pool().AllocationCount(); },
            [this](unsigned Skip) { Firmware.Pool().FailAllocation(Skip + 1); }};
  }

  // Every service the operation calls, counted on one clean run. FreePool
  // failing would only move a leak into the testbed, and AllocatePool is
  // the allocation target's.
  std::vector<Target> Services(const Operation &Run) {
    Firmware.ResetCalls();
    RunOnce("counting services", Run);
    std::vector<Target> Targets;
    for (unsigned S = 0; S < static_cast<unsigned>(Service::Count); ++S) {
      Service Which = static_cast<Service>(S);
      if (Which == Service::FreePool || Which == Service::AllocatePool || Firmware.Calls(Which) == 0) continue;
      Targets.push_back({ServiceName(Which), [this, Which] { return Firmware.Calls(Which); },
                         [this, Which](unsigned Skip) { Firmware.FailService(Which, Injected, Skip, 1); }});
    }
    return Targets;
  }

  std::vector<Target> FileMembers(std::initializer_list<FileCall> Calls) {
    std::vector<Target> Targets;
    for (FileSystem *Volume : FileSystems()) {
      for (FileCall Which : Calls) {
        Targets.push_back({FileCallName(Which), [Volume, Which] { return Volume->Calls(Which); },
                           [Volume, Which](unsigned Skip) { Volume->FailCall(Which, Injected, Skip, 1); }});
      }
    }
    return Targets;
  }

  // Each call of each target failing in turn, one per run. A target the
  // operation never reaches sweeps nothing; at least one must be reached.
  void Sweep(const std::vector<Target> &Targets, const Operation &Run) {
    uint64_t Reached = 0;
    for (const Target &T : Targets) {
      uint64_t Before = T.Calls();
      RunOnce(T.Name + " (none failing)", Run);
      uint64_t Made = T.Calls() - Before;
      Reached += Made;
      for (unsigned Skip = 0; Skip < Made; ++Skip) {
        T.Fail(Skip);
        RunOnce(T.Name + " #" + std::to_string(Skip + 1), Run);
      }
    }
    EXPECT_GT(Reached, 0u) << "the targets sweep nothing";
  }

  // ---- GetVolumeList --------------------------------------------------------

  // A handed-out volume list, walked and checked, then released as a front
  // end must: roots closed, list freed.
  void CheckVolumeList(BROWSE_ENTRY *Out, UINTN Count) {
    // Every volume: a call that could not look them up has failed.
    EXPECT_EQ(Count, 4u);
    EXPECT_NE(Out, nullptr);
    VolumeList List;
    List.First = Out;
    List.Count = Count;
    List.Walk();
    for (BROWSE_ENTRY *Entry : List.Entries) {
      const BROWSE_FILE_CONTEXT &C = Entry->Context;
      EXPECT_EQ(Entry->Signature, BROWSE_ENTRY_SIGNATURE);
      EXPECT_EQ(C.IsRoot, 1);
      EXPECT_EQ(C.IsDirectory, 1);
      EXPECT_EQ(C.FileName, nullptr);
      for (const void *Buffer : {static_cast<const void *>(C.DevicePath), static_cast<const void *>(C.Path),
                                 static_cast<const void *>(C.DeviceName), static_cast<const void *>(C.ProductName),
                                 static_cast<const void *>(C.VolumeLabel)}) {
        if (Buffer != nullptr) EXPECT_TRUE(Firmware.Pool().IsLive(Buffer)) << "a field the list cannot release";
      }
      if (C.Path != nullptr) EXPECT_EQ(TextOf(C.Path), u"\\");
      if (C.FileHandle == nullptr) EXPECT_EQ(C.VolumeLabel, nullptr);
      const UINT16 Kinds[] = {DEVICE_KIND_NONE, DEVICE_KIND_MASS_STORAGE, DEVICE_KIND_OPTICAL, DEVICE_KIND_USB, DEVICE_KIND_SD};
      EXPECT_NE(std::find(std::begin(Kinds), std::end(Kinds), C.DeviceKind), std::end(Kinds)) << C.DeviceKind;
    }
  }

  Operation ListVolumesOnce() {
    return [this] {
      BROWSE_ENTRY *Out = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
      UINTN Count = 99;
      EFI_STATUS Status = Protocol->GetVolumeList(Protocol, &Out, &Count);
      if (Status != EFI_SUCCESS) {
        EXPECT_TRUE(Status == EFI_OUT_OF_RESOURCES || Status == Injected) << std::hex << Status;
        EXPECT_EQ(Out, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
        EXPECT_EQ(Count, 99u);
        ++(Status == EFI_OUT_OF_RESOURCES ? OutOfResources : SearchFailures);
        return;
      }
      CheckVolumeList(Out, Count);
    };
  }

  // ---- GetDirectoryList -----------------------------------------------------

  // The root of the RAM disk's volume as a volume list hands it out, owned
  // by the test for the whole sweep.
  BROWSE_FILE_CONTEXT VolumeContext() {
    BROWSE_FILE_CONTEXT Context{};
    Context.FileHandle = Ram->Volume->OpenRoot();
    Context.Path = const_cast<CHAR16 *>(u"\\");
    Context.IsRoot = 1;
    Context.IsDirectory = 1;
    return Context;
  }

  // Statuses GetDirectoryList may give with a fault of Injected armed.
  static bool DirectoryStatusAllowed(EFI_STATUS Status) {
    return Status == EFI_SUCCESS || Status == EFI_OUT_OF_RESOURCES || Status == EFI_NOT_FOUND || Status == Injected;
  }

  // A directory listing checked and released; its shared handle closed, as
  // a front end leaving the list does.
  void CheckDirectoryList(EFI_STATUS Status, BROWSE_ENTRY *Out, UINTN Count) {
    EXPECT_TRUE(DirectoryStatusAllowed(Status)) << std::hex << Status;
    if (Status != EFI_SUCCESS) {
      EXPECT_EQ(Out, reinterpret_cast<BROWSE_ENTRY *>(0x1234));
      EXPECT_EQ(Count, 99u);
      return;
    }
    EXPECT_EQ(Out == nullptr, Count == 0);
    if (Out == nullptr) return;
    EFI_FILE_PROTOCOL *Shared = Out->Context.FileHandle;
    UINTN Walked = 0;
    BROWSE_LIST_LINK *Link = &Out->Link;
    do {
      const BROWSE_ENTRY *Entry = BROWSE_ENTRY_FROM_LINK(Link);
      EXPECT_EQ(Entry->Signature, BROWSE_ENTRY_SIGNATURE);
      EXPECT_EQ(Entry->Context.FileHandle, Shared);
      EXPECT_NE(Entry->Context.Path, nullptr);
      ++Walked;
      Link = Link->Forward;
    } while (Link != &Out->Link && Walked <= Count);
    EXPECT_EQ(Walked, Count);
    if (Shared != nullptr) Shared->Close(Shared);
    FreeEntryList(nullptr, &Out);
  }

  Operation ListDirectoryOnce(BROWSE_FILE_CONTEXT *Context) {
    return [this, Context] {
      BROWSE_ENTRY *Out = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
      UINTN Count = 99;
      CheckDirectoryList(Protocol->GetDirectoryList(Protocol, Context, &Out, &Count), Out, Count);
    };
  }

  // An entry of a fresh listing of \dir is listed: its list's shared handle
  // is given up whatever happens, and the rest of that list is released.
  Operation ListEntryOnce() {
    return [this] {
      BROWSE_FILE_CONTEXT Root = VolumeContext();
      BROWSE_ENTRY *Parent = nullptr;
      UINTN ParentCount = 0;
      Root.Path = const_cast<CHAR16 *>(u"\\dir");
      // The setup runs before any fault is due: the faults count from the
      // entry's own listing.
      ASSERT_EQ(Protocol->GetDirectoryList(Protocol, &Root, &Parent, &ParentCount), EFI_SUCCESS);
      Root.FileHandle->Close(Root.FileHandle);
      BROWSE_FILE_CONTEXT *Sub = nullptr;
      BROWSE_LIST_LINK *Link = &Parent->Link;
      do {
        BROWSE_ENTRY *Entry = BROWSE_ENTRY_FROM_LINK(Link);
        if (Entry->Context.FileName != nullptr && TextOf(Entry->Context.FileName) == u"sub") Sub = &Entry->Context;
        Link = Link->Forward;
      } while (Link != &Parent->Link);
      ASSERT_NE(Sub, nullptr);
      ArmPending();
      BROWSE_ENTRY *Out = reinterpret_cast<BROWSE_ENTRY *>(0x1234);
      UINTN Count = 99;
      EFI_STATUS Status = Protocol->GetDirectoryList(Protocol, Sub, &Out, &Count);
      EXPECT_EQ(Sub->FileHandle, nullptr) << "the shared handle is given up in every outcome";
      CheckDirectoryList(Status, Out, Count);
      FreeEntryList(nullptr, &Parent);
    };
  }

  // For operations that need setup calls before the faults count: the
  // fault is armed just before the call under test.
  std::function<void()> Pending;
  void ArmPending() {
    if (Pending) Pending();
    Pending = nullptr;
  }
  std::vector<Target> Deferred(const std::vector<Target> &Targets) {
    std::vector<Target> Out;
    for (const Target &T : Targets) Out.push_back({T.Name, T.Calls, [this, Fail = T.Fail](unsigned Skip) { Pending = [Fail, Skip] { Fail(Skip); }; }});
    return Out;
  }

  Topology Machine{Firmware};
  StorageMachine Storage{Machine};
  UsbStick *Stick = nullptr;
  SdCard *Card = nullptr;
  SataDevice *Optical = nullptr;
  RamDisk *Ram = nullptr;
  std::vector<std::function<void()>> Clears;
  uint64_t Runs = 0;
  unsigned OutOfResources = 0;
  // Volume lists failed with the injected status itself.
  unsigned SearchFailures = 0;
};

// ---- GetVolumeList -------------------------------------------------------

TEST_F(ProtocolSweepTest, VolumeListEachAllocationFailing) {
  Sweep({Allocations()}, ListVolumesOnce());
  // Only the file systems' handle buffer and the four entry records fail
  // the call. A removable device whose block buffer cannot be had (stick,
  // SD card, optical drive, its El Torito partition) is merely not read.
  EXPECT_EQ(OutOfResources, 5u);
  EXPECT_EQ(SearchFailures, 0u);
}

TEST_F(ProtocolSweepTest, VolumeListEachServiceCallFailing) {
  std::vector<Target> Targets = Services(ListVolumesOnce());
  EXPECT_GE(Targets.size(), 6u);
  Sweep(Targets, ListVolumesOnce());
  EXPECT_EQ(OutOfResources, 0u) << "a failed service call is never out of resources";
  // Of every service call, only the search for the file systems fails the
  // call, with the search's own status: a machine whose volumes could not
  // be looked up is not a machine without volumes.
  EXPECT_EQ(SearchFailures, 1u);
}

TEST_F(ProtocolSweepTest, VolumeListEachProducerMemberFailing) {
  std::vector<Target> Targets = {
      Member("xHCI Pci.Read", Stick->Pci->Faults(), PciCall::PciRead),
      Member("SD host Pci.Read", Card->Pci->Faults(), PciCall::PciRead),
      Member("AHCI Pci.Read", Optical->Pci->Faults(), PciCall::PciRead),
      Member("optical Inquiry", Optical->Info->Faults(), DiskInfoCall::Inquiry),
      Member("stick ReadBlocks", Stick->Block->Faults(), BlockCall::ReadBlocks, EFI_NO_MEDIA),
      Member("optical ReadBlocks", Optical->DiskBlock->Faults(), BlockCall::ReadBlocks),
  };
  for (const Target &T : FileMembers({FileCall::OpenVolume, FileCall::GetInfo})) Targets.push_back(T);
  Sweep(Targets, ListVolumesOnce());
  // The stick's strings are only asked for without its variable.
  Firmware.Variables().Erase(DeviceNameVariableName(Stick->Tag), DEVICE_NAME_VARIABLE_GUID);
  Sweep({Member("UsbGetDeviceDescriptor", Stick->Usb->Faults(), UsbCall::GetDeviceDescriptor),
         Member("UsbGetSupportedLanguages", Stick->Usb->Faults(), UsbCall::GetSupportedLanguages),
         Member("UsbGetStringDescriptor", Stick->Usb->Faults(), UsbCall::GetStringDescriptor)},
        ListVolumesOnce());
  EXPECT_EQ(OutOfResources, 0u);
  EXPECT_EQ(SearchFailures, 0u);
}

// ---- GetDirectoryList ----------------------------------------------------

TEST_F(ProtocolSweepTest, DirectoryListOfAVolumeEachFailure) {
  BROWSE_FILE_CONTEXT Root = VolumeContext();
  const Operation Run = ListDirectoryOnce(&Root);
  std::vector<Target> Targets = Services(Run);
  Targets.push_back(Allocations());
  for (const Target &T : FileMembers({FileCall::Open, FileCall::Read, FileCall::SetPosition, FileCall::GetInfo})) Targets.push_back(T);
  Sweep(Targets, Run);
  EXPECT_TRUE(Ram->Volume->IsOpen(Root.FileHandle)) << "a volume's root is never closed";
  Root.FileHandle->Close(Root.FileHandle);
}

TEST_F(ProtocolSweepTest, DirectoryListOfAnEntryEachFailure) {
  const Operation Run = ListEntryOnce();
  std::vector<Target> Targets = Services(Run);
  Targets.push_back(Allocations());
  for (const Target &T : FileMembers({FileCall::Open, FileCall::Close, FileCall::Read, FileCall::SetPosition, FileCall::GetInfo})) {
    Targets.push_back(T);
  }
  Sweep(Deferred(Targets), Run);
}

// ---- SetBrowseOptions and FreeEntryList ----------------------------------

// Neither has a failure to sweep: SetBrowseOptions calls no firmware at
// all, and FreeEntryList only FreePool. Shown here, so that a change that
// gives them one is noticed and swept.
TEST_F(ProtocolSweepTest, OptionsAndReleaseMakeNoCallThatCanFail) {
  BROWSE_FILE_CONTEXT Root = VolumeContext();
  BROWSE_ENTRY *List = nullptr;
  UINTN Count = 0;
  ASSERT_EQ(Protocol->GetDirectoryList(Protocol, &Root, &List, &Count), EFI_SUCCESS);
  EFI_FILE_PROTOCOL *Shared = List->Context.FileHandle;

  Firmware.ResetCalls();
  uint64_t Allocations = Firmware.Pool().AllocationCount();
  CHAR16 Suffix[] = u".efi";
  EXPECT_EQ(Protocol->SetBrowseOptions(Protocol, BROWSE_OPTION_FILE_SUFFIX, nullptr, Suffix, nullptr, nullptr, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Protocol->FreeEntryList(Protocol, &List), EFI_SUCCESS);
  for (unsigned S = 0; S < static_cast<unsigned>(Service::Count); ++S) {
    if (static_cast<Service>(S) == Service::FreePool) continue;
    EXPECT_EQ(Firmware.Calls(static_cast<Service>(S)), 0u) << ServiceName(static_cast<Service>(S));
  }
  EXPECT_EQ(Firmware.Calls(Service::FreePool), 4u * Count) << "each entry and its Path, FileName and DevicePath";
  EXPECT_EQ(Firmware.Pool().AllocationCount(), Allocations);
  Shared->Close(Shared);
  Root.FileHandle->Close(Root.FileHandle);
}

}  // namespace
