// GetVolumeList's relation questions: one walk of the handle database per
// call, taken at the call's first question (after the removable media were
// read), answering every question as fresh walks would, and what one list
// shows when the database changes while the call is under way.
#include <functional>

#include "testbed/storage_fixtures.h"
#include "naming/relation_table.h"
#include "volume/volume_list.h"
#include "volume_test.h"

namespace {

using namespace testbed;

// Runs a test's change of the handle database once, the first time the
// driver enters one member of an interface the testbed installed, right
// before the member itself runs. One hook of each kind at a time; the
// member is put back when the hook goes.
template <typename Interface, typename Member, Member Interface::*Slot>
class OnceInside {
 public:
  OnceInside(Interface *Target, std::function<void()> Change) : Target_(Target) {
    Original_ = Target->*Slot;
    Change_ = std::move(Change);
    Target->*Slot = &Trampoline::Enter;
  }
  ~OnceInside() {
    Target_->*Slot = Original_;
    Change_ = nullptr;
  }
  OnceInside(const OnceInside &) = delete;
  OnceInside &operator=(const OnceInside &) = delete;

 private:
  template <typename>
  struct Call;
  template <typename... Args>
  struct Call<EFI_STATUS(EFIAPI *)(Args...)> {
    static EFI_STATUS EFIAPI Enter(Args... Arguments) {
      if (Change_) std::exchange(Change_, nullptr)();
      return Original_(Arguments...);
    }
  };
  using Trampoline = Call<Member>;

  Interface *Target_;
  static inline Member Original_ = nullptr;
  static inline std::function<void()> Change_;
};

using DuringReadBlocks = OnceInside<EFI_BLOCK_IO_PROTOCOL, decltype(EFI_BLOCK_IO_PROTOCOL::ReadBlocks), &EFI_BLOCK_IO_PROTOCOL::ReadBlocks>;
using DuringOpenVolume =
    OnceInside<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, decltype(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::OpenVolume), &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::OpenVolume>;

class VolumeRelationsTest : public VolumeTest {
 protected:
  // What a list says about each device, in list order.
  struct Described {
    std::u16string Label, DeviceName, ProductName;
    UINT16 Kind;
    bool operator==(const Described &) const = default;
    friend void PrintTo(const Described &D, std::ostream *Out) {
      *Out << Narrow(D.Label) << ": \"" << Narrow(D.DeviceName) << "\", \"" << Narrow(D.ProductName) << "\", kind " << D.Kind;
    }
  };
  static std::vector<Described> DescriptionsOf(VolumeList &List) {
    std::vector<Described> Out;
    for (size_t I = 0; I < List.Entries.size(); ++I) {
      const BROWSE_FILE_CONTEXT *C = List.Context(I);
      Out.push_back({LabelOf(C), TextOf(C->DeviceName), TextOf(C->ProductName), C->DeviceKind});
    }
    return Out;
  }

  // The list with every relation question answered by a fresh walk.
  VolumeList ListThroughFreshWalks() {
    VolumeList Result;
    RelationTable FreshWalks(RelationTable::Keeping::OneQuestion);
    Result.Status = ::ListVolumes(&FreshWalks, &Result.First, &Result.Count);
    if (!EFI_ERROR(Result.Status)) Result.Walk();
    return Result;
  }

  // Walks of the whole database made since the last ResetCalls: each asks
  // every handle for its protocols once.
  uint64_t Walks() { return Firmware.Calls(Service::ProtocolsPerHandle) / Firmware.Handles().Handles().size(); }

  Topology Machine{Firmware};
  StorageMachine Storage{Machine};
};

// ---- One walk per call ----------------------------------------------------

TEST_F(VolumeRelationsTest, OneWalkWhenAVolumeIsNamedThroughItsControllerNoneOtherwise) {
  // Walks one list makes, its calls counted from nothing.
  auto WalksOfAList = [this](UINTN Volumes) {
    Firmware.ResetCalls();
    VolumeList List = ListVolumes();
    EXPECT_EQ(List.Status, EFI_SUCCESS);
    EXPECT_EQ(List.Count, Volumes);
    return Walks();
  };
  Storage.AddUsbStick();
  Storage.AddSdCard();
  Storage.AddRamDisk();
  EXPECT_EQ(WalksOfAList(3), 0u) << "the USB and SD descriptions ask no relation question, nor does a volume on no PCI controller";

  Storage.AddSataOptical();
  Storage.AddSataHardDisk();
  Storage.AddNvmeDisk();
  Storage.AddGptDiskWithRecovery();
  EXPECT_EQ(WalksOfAList(7), 1u) << "four volumes described through the controller, one walk";
  // The file-system and Block I/O searches, the SD host search, the walk.
  EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 4u);
}

// On a machine of every kind of description, the list through one table and the list
// through fresh walks say the same about every device; the fresh walks
// make several walks per volume named through its controller.
TEST_F(VolumeRelationsTest, OneTableListsEveryDeviceAsFreshWalksDo) {
  Storage.AddUsbStick({.DeviceName = "Stick"});
  Storage.AddSdCard();
  Storage.AddSataOptical();
  Storage.AddEmptyOpticalDrive();
  Storage.AddSataHardDisk();
  Storage.AddNvmeDisk();
  Storage.AddGptDiskWithRecovery();
  Storage.AddVolumeWithoutRoot();
  Storage.AddRamDisk();

  Firmware.ResetCalls();
  VolumeList Fresh = ListThroughFreshWalks();
  const uint64_t FreshWalks = Walks();
  Firmware.ResetCalls();
  VolumeList Table = ListVolumes();
  ASSERT_EQ(Fresh.Status, EFI_SUCCESS);
  ASSERT_EQ(Table.Status, EFI_SUCCESS);
  EXPECT_EQ(DescriptionsOf(Table), DescriptionsOf(Fresh));
  EXPECT_EQ(Walks(), 1u);
  EXPECT_GE(FreshWalks, 5u * 3) << "five volumes described through the controller: each its parents, its parent's two lists, and more";
}

// ---- When the table is taken ----------------------------------------------

// A medium found by the removable pass: the first read of the empty
// drive makes the partition driver create its partition and the FAT driver
// mount it, as firmware does after a medium change. The table is taken
// after that pass, so the new volume has its parent and its disk's name.
TEST_F(VolumeRelationsTest, AVolumeTheRemovablePassMakesIsNamedFromItsParent) {
  SataDevice &Drive = Storage.AddEmptyOpticalDrive();
  Storage.AddSataHardDisk();
  std::unique_ptr<FileSystem> Inserted;
  DriverImage &Partitions = Storage.Driver("PartitionDxe", u"Partition Driver(MBR/GPT/El Torito)");
  auto *Block = static_cast<EFI_BLOCK_IO_PROTOCOL *>(Firmware.Handles().Interface(Drive.Disk, TopologyGuid::BlockIo));
  ASSERT_NE(Block, nullptr);
  DuringReadBlocks Insert(Block, [&] {
    EFI_HANDLE Partition = Machine.AddChild(Partitions, Drive.Disk, {TopologyGuid::BlockIo}, "El Torito", CdromNode(1, 0x20, 0x400), {});
    Inserted = std::make_unique<FileSystem>(Firmware, Partition, u"INSERTED");
  });

  VolumeList List = ListVolumes();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  ASSERT_NE(Inserted, nullptr) << "the removable pass read the drive";
  const std::vector<Described> Expected = {
      {u"SATADISK", kSataDiskName, u"<null>", DEVICE_KIND_MASS_STORAGE},
      {u"INSERTED", kSataOpticalName, u"<null>", DEVICE_KIND_OPTICAL},
  };
  EXPECT_EQ(DescriptionsOf(List), Expected);
}

// ---- The database changing during the call --------------------------------

// While the second volume's root is being opened, the partition driver lets
// go of that volume's partition (its by-child-controller open of the disk
// is closed), as a driver stopping its child does. Before calls kept one
// table, each volume was described by walks made when its turn came, so
// the second volume lost its parent, and with it its name and its kind.
// The table was taken at the first volume's first question: every volume
// of the list is described as the machine stood then.
//
// One list is one answer about the machine. Walks at different moments can
// give a list that no moment of the machine ever showed (a disk named for
// one of its volumes and not for another; in one name lookup, managing
// drivers from before a change and children from after it); one table
// gives the machine as it stood at one moment, after the removable reads
// that the call itself makes to bring new media in. A change during the
// call is seen by the next call, which is how a front end hears of later
// changes anyway. Once the call keeps the firmware's callbacks out, only
// its own firmware calls (opening roots, reading labels, asking drivers)
// could change the database under it.
struct MidCallCase {
  const char *Name;
  bool OneTable;
  std::u16string SecondName;
  UINT16 SecondKind;
};
void PrintTo(const MidCallCase &Case, std::ostream *Out) { *Out << Case.Name; }

class MidCallChange : public VolumeRelationsTest, public ::testing::WithParamInterface<MidCallCase> {};

TEST_P(MidCallChange, OneListShowsTheMachineAsItStoodAtTheFirstQuestion) {
  const MidCallCase &Case = GetParam();
  Storage.AddSataOptical();
  SataDevice &Second = Storage.AddSataHardDisk();
  DriverImage &Partitions = Storage.Driver("PartitionDxe", u"Partition Driver(MBR/GPT/El Torito)");
  DuringOpenVolume LetGo(Second.Volume->Protocol(), [&] {
    EFI_GUID DiskIo = TopologyGuid::DiskIo;
    EXPECT_EQ(BS()->CloseProtocol(Second.Disk, &DiskIo, Partitions.Handle(), Second.Partition), EFI_SUCCESS);
  });

  Firmware.ResetCalls();
  VolumeList List = Case.OneTable ? ListVolumes() : ListThroughFreshWalks();
  ASSERT_EQ(List.Status, EFI_SUCCESS);
  const std::vector<Described> Expected = {
      {u"CDROM", kSataOpticalName, u"<null>", DEVICE_KIND_OPTICAL},
      {u"SATADISK", Case.SecondName, u"<null>", Case.SecondKind},
  };
  EXPECT_EQ(DescriptionsOf(List), Expected);
  if (Case.OneTable) EXPECT_EQ(Walks(), 1u);

  // Afterwards the change is there for every way of asking.
  VolumeList Next = ListVolumes();
  ASSERT_EQ(Next.Count, 2u);
  EXPECT_EQ(TextOf(Next.Context(1)->DeviceName), u"<null>");
  EXPECT_EQ(Next.Context(1)->DeviceKind, DEVICE_KIND_NONE);
}

INSTANTIATE_TEST_SUITE_P(Ways, MidCallChange,
                         ::testing::Values(MidCallCase{"OneTableForTheCall", true, kSataDiskName, DEVICE_KIND_MASS_STORAGE},
                                           MidCallCase{"FreshWalksPerQuestion", false, u"<null>", DEVICE_KIND_NONE}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
