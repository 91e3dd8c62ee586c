// GetVolumeList's storage descriptions against a model of the documented
// roads: random machines whose volumes sit behind PCI controllers of random
// class codes, with or without a USB device (Block I/O with a device tag, a
// device-name variable of any length, string descriptors in random
// languages), the platform's SD host lists, parents named by their drivers,
// and disk information; every entry's DeviceName, ProductName and
// DeviceKind compared.
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "common/device_path_bytes.h"
#include "model_support.h"
#include "platform/protocols/file.h"
#include "testbed/file_system.h"
#include "testbed/storage_producers.h"
#include "testbed/topology.h"

namespace {

using model::Chance;
using model::Pick;
using model::Show;
using namespace testbed;

// Eight-bit text as the description widens it: each byte a signed 8-bit
// value, up to the first zero byte or Limit bytes.
std::u16string Widen(const std::vector<UINT8> &Bytes, size_t Limit) {
  std::u16string Text;
  for (size_t I = 0; I < Bytes.size() && I < Limit && Bytes[I] != 0; ++I)
    Text.push_back(static_cast<char16_t>(static_cast<INT16>(static_cast<INT8>(Bytes[I]))));
  return Text;
}

std::vector<UINT8> RandomBytes(std::mt19937_64 &Rng, size_t Length, bool ZerosInside) {
  std::vector<UINT8> Bytes;
  for (size_t I = 0; I < Length; ++I) {
    UINT8 Byte = Chance(Rng, 60) ? static_cast<UINT8>(Pick(Rng, 0x20, 0x7E)) : static_cast<UINT8>(Pick(Rng, 1, 0xFF));
    if (ZerosInside && Chance(Rng, 5)) Byte = 0;
    Bytes.push_back(Byte);
  }
  return Bytes;
}

std::u16string RandomText(std::mt19937_64 &Rng, size_t Longest) {
  std::u16string Text;
  for (size_t I = Pick(Rng, 0, Longest); I > 0; --I)
    Text.push_back(Chance(Rng, 70) ? static_cast<char16_t>(Pick(Rng, 0x20, 0x7E)) : static_cast<char16_t>(Pick(Rng, 1, 0xFFFF)));
  return Text;
}

struct Description {
  std::optional<std::u16string> DeviceName, ProductName;
  UINT16 DeviceKind = 0;
};

std::string Show(const std::optional<std::u16string> &Text) { return Text ? "\"" + model::Show(*Text) + "\"" : "NULL"; }

// One volume and everything on its path, as generated.
struct VolumeMachine {
  std::ostringstream Story;  // what was built, for failure messages
  bool HasPci = false;
  PciClass Class{};
  bool PciReadFails = false;
  bool HasMid = false;  // a device handle between controller and volume
  bool HasUsbIo = false, HasBlockIo = false, HasDiskInfo = false;
  UINT64 Tag = 0;
  std::optional<std::vector<UINT8>> Variable;  // planted data for Tag
  // The USB device's answers.
  bool DescriptorFails = false, LanguagesFail = false;
  std::vector<UINT16> Languages;
  UINT8 ManufacturerIndex = 1, ProductIndex = 2;
  std::map<std::pair<UINT16, UINT8>, std::u16string> Strings;
  // Disk information.
  std::optional<std::vector<UINT8>> Inquiry;
  bool InquiryFails = false;
  // Parents in database order; the first one's name, if its driver gives one.
  size_t Parents = 0;
  std::optional<std::u16string> FirstParentName;

  std::unique_ptr<PciIoProducer> Pci;
  EFI_HANDLE Mid = nullptr;
  std::unique_ptr<UsbIoProducer> Usb;
  std::unique_ptr<BlockIoProducer> Block;
  std::unique_ptr<DiskInfoProducer> Disk;
  std::unique_ptr<FileSystem> Volume;
};

struct SdList {
  std::unique_ptr<SdHostInfoProducer> Producer;
  std::vector<std::pair<UINT8, std::vector<UINT8>>> Nodes;  // selector, name
};

// The description as the roads lay it down.
Description Describe(const VolumeMachine &V, const std::vector<SdList> &Sd) {
  Description Out;
  if (!V.HasPci || V.PciReadFails) return Out;
  if (V.Class.BaseClass == 0x0C && V.Class.SubClass == 0x03) {
    if (!V.HasMid || !V.HasUsbIo) return Out;  // no USB device on the path
    if (V.HasBlockIo && V.Variable && V.Variable->size() <= 32) {
      Out.DeviceName = Out.ProductName = Widen(*V.Variable, 32);
    } else if (!V.DescriptorFails && !V.LanguagesFail && !V.Languages.empty()) {
      auto Find = [&](UINT8 Index) -> std::optional<std::u16string> {
        auto It = V.Strings.find({V.Languages[0], Index});
        if (It == V.Strings.end()) return std::nullopt;
        return It->second;
      };
      Out.DeviceName = Find(V.ManufacturerIndex);
      Out.ProductName = Find(V.ProductIndex);
    }
    Out.DeviceKind = DEVICE_KIND_USB;
    return Out;
  }
  if (V.Class.ProgrammingInterface == 0x01 && V.Class.SubClass == 0x05 && V.Class.BaseClass == 0x08) {
    for (const SdList &List : Sd)
      for (const auto &[Selector, Name] : List.Nodes)
        if (Selector == 1) {
          Out.DeviceKind = DEVICE_KIND_SD;
          Out.DeviceName = Widen(Name, 47);  // the 96-byte buffer holds 47 units
        }
    return Out;
  }
  if (V.Parents == 0) return Out;
  Out.DeviceName = V.FirstParentName;
  if (V.Class.BaseClass == 0x01) Out.DeviceKind = DEVICE_KIND_MASS_STORAGE;
  if (V.Class.SubClass == 0x01 || V.Class.SubClass == 0x06) {
    if (V.HasMid && V.HasDiskInfo && !V.InquiryFails && V.Inquiry && !V.Inquiry->empty() && V.Inquiry->size() <= 128 &&
        ((*V.Inquiry)[0] & 0x1F) == 5)
      Out.DeviceKind = DEVICE_KIND_OPTICAL;
  }
  return Out;
}

const PciClass kClasses[] = {
    {0x0C, 0x03, 0x30}, {0x0C, 0x03, 0x00}, {0x0C, 0x04, 0x00},  // USB, and a near miss
    {0x08, 0x05, 0x01}, {0x08, 0x05, 0x00}, {0x08, 0x04, 0x01},  // SD, and near misses
    {0x01, 0x06, 0x01}, {0x01, 0x01, 0x80}, {0x01, 0x08, 0x02}, {0x01, 0x00, 0x00},
    {0x02, 0x01, 0x00}, {0x03, 0x06, 0x00},  // other classes with IDE- and SATA-like subclasses
};

// Planted device-name variables by tag: two devices may share a tag, and
// the last data planted is what the store holds.
using VariableStoreModel = std::map<UINT64, std::vector<UINT8>>;

void Build(std::mt19937_64 &Rng, Testbed &Firmware, Topology &Machine, VolumeMachine &V, size_t Index, VariableStoreModel &Store) {
  const DevicePathNodes Controller = Join(PciRootNode(0), PciNode(static_cast<UINT8>(Index + 1), 0));
  DevicePathNodes Path;
  V.HasPci = Chance(Rng, 92);
  if (V.HasPci) {
    V.Class = kClasses[Pick(Rng, 0, std::size(kClasses) - 1)];
    V.Pci = std::make_unique<PciIoProducer>(Firmware, "controller", Controller, V.Class);
    V.PciReadFails = Chance(Rng, 5);
    if (V.PciReadFails) V.Pci->Faults().Fail(PciCall::PciRead, EFI_DEVICE_ERROR, 0, 0);
    V.Story << " PCI class " << std::hex << unsigned{V.Class.BaseClass} << "/" << unsigned{V.Class.SubClass} << "/"
            << unsigned{V.Class.ProgrammingInterface} << std::dec << (V.PciReadFails ? " (Pci.Read fails)" : "");
    Path = Controller;
  } else {
    Path = HardwareVendorNode({0x5A5A0000u + static_cast<UINT32>(Index), 0, 0, {0}});
    V.Story << " no PCI controller";
  }

  V.HasMid = Chance(Rng, 80);
  if (V.HasMid) {
    Path = Join(Path, UsbNode(static_cast<UINT8>(Index), 0));
    V.Mid = Machine.AddDevice("device", Path, {});
    V.HasUsbIo = Chance(Rng, 70);
    if (V.HasUsbIo) {
      UsbIoProducer::Device Choice;
      static const std::vector<std::vector<UINT16>> Tables = {{}, {0x0409}, {0x0407, 0x0409}, {0x0411}};
      V.Languages = model::OneOf(Rng, Tables);
      Choice.Languages = V.Languages;
      V.Usb = std::make_unique<UsbIoProducer>(Firmware, V.Mid, Choice);
      // What the producer answers unless told otherwise.
      if (!V.Languages.empty()) {
        V.Strings[{V.Languages[0], 1}] = Choice.Manufacturer;
        V.Strings[{V.Languages[0], 2}] = Choice.Product;
      }
      // Strings in the first language (and a decoy in another), by index.
      for (UINT8 StringIndex = 1; StringIndex <= 3; ++StringIndex) {
        for (UINT16 Language : V.Languages) {
          std::u16string Text = RandomText(Rng, 20);
          if (Chance(Rng, 75)) {
            V.Usb->SetString(Language, StringIndex, Text);
            V.Strings[{Language, StringIndex}] = Text;
          }
        }
      }
      V.ManufacturerIndex = static_cast<UINT8>(Pick(Rng, 0, 4));
      V.ProductIndex = static_cast<UINT8>(Pick(Rng, 0, 4));
      V.Usb->Descriptor().StrManufacturer = V.ManufacturerIndex;
      V.Usb->Descriptor().StrProduct = V.ProductIndex;
      V.DescriptorFails = Chance(Rng, 5);
      V.LanguagesFail = Chance(Rng, 5);
      if (V.DescriptorFails) V.Usb->Faults().Fail(UsbCall::GetDeviceDescriptor, EFI_DEVICE_ERROR, 0, 0);
      if (V.LanguagesFail) V.Usb->Faults().Fail(UsbCall::GetSupportedLanguages, EFI_DEVICE_ERROR, 0, 0);
      V.Story << "; USB device, " << V.Languages.size() << " languages, strings " << unsigned{V.ManufacturerIndex} << "/"
              << unsigned{V.ProductIndex} << (V.DescriptorFails ? ", descriptor fails" : "")
              << (V.LanguagesFail ? ", languages fail" : "");
    }
    V.HasBlockIo = Chance(Rng, 60);
    if (V.HasBlockIo) {
      BlockMedium Medium;
      Medium.Removable = Chance(Rng, 50);
      Medium.DeviceTag = Chance(Rng, 30) ? Pick(Rng, 0, 0xFF) : Pick(Rng, 0, UINT64_MAX);
      V.Tag = Medium.DeviceTag;
      V.Block = std::make_unique<BlockIoProducer>(Firmware, V.Mid, Medium);
      if (Chance(Rng, 70)) {
        // Every length around the 32-byte buffer, zeros inside now and then.
        const size_t Length = Chance(Rng, 20) ? Pick(Rng, 30, 34) : Pick(Rng, 0, 40);
        V.Variable = RandomBytes(Rng, Length, true);
        PlantDeviceName(Firmware, V.Tag, *V.Variable);
        Store[V.Tag] = *V.Variable;
      }
      V.Story << "; Block I/O tag 0x" << std::hex << V.Tag << std::dec;
      if (V.Variable) V.Story << ", variable of " << V.Variable->size() << " bytes \"" << Show(Widen(*V.Variable, 64)) << "\"";
    }
    V.HasDiskInfo = Chance(Rng, 50);
    if (V.HasDiskInfo) {
      DiskData Data;
      switch (Pick(Rng, 0, 4)) {
        case 0:
          break;  // no inquiry data
        case 1:
          Data.Inquiry = StandardInquiry(0x00, false, "QEMU", "HARDDISK");
          break;
        case 2:
          Data.Inquiry = StandardInquiry(static_cast<UINT8>(Pick(Rng, 0, 0xFF)), true, "QEMU", "ANY");
          break;
        default:
          Data.Inquiry = StandardInquiry(0x05 | static_cast<UINT8>(Pick(Rng, 0, 7) << 5), true, "QEMU", "DVD-ROM");
      }
      V.Inquiry = Data.Inquiry;
      V.Disk = std::make_unique<DiskInfoProducer>(Firmware, V.Mid, Data);
      V.InquiryFails = Chance(Rng, 5);
      if (V.InquiryFails) V.Disk->Faults().Fail(DiskInfoCall::Inquiry, EFI_DEVICE_ERROR, 0, 0);
      V.Story << "; disk information, inquiry type "
              << (V.Inquiry ? std::to_string((*V.Inquiry)[0] & 0x1F) : std::string("none")) << (V.InquiryFails ? " (fails)" : "");
    }
  }
  if (Chance(Rng, 60)) Path = Join(Path, GptPartitionNode(1, 2048, 4096, {0x11111111u + static_cast<UINT32>(Index), 0, 0, {0}}));
  V.Volume = std::make_unique<FileSystem>(Firmware, u"VOL" + std::u16string(1, static_cast<char16_t>(u'0' + Index)), Terminated(Path));

  // Parents: handles a bus driver opened by child controller for the volume.
  V.Parents = Pick(Rng, 0, 2);
  for (size_t P = 0; P < V.Parents; ++P) {
    EFI_HANDLE Parent = Machine.AddDevice("parent", {}, {TopologyGuid::DiskIo});
    if (Chance(Rng, 70)) {
      DriverImage &Namer = Machine.AddDriver({.Label = "namer"});
      const std::u16string Name = RandomText(Rng, 24);
      Namer.Answer(DriverImage::Version::ComponentName2, Parent, nullptr, "en-US", Name);
      Machine.Manage(Namer, Parent, {TopologyGuid::DiskIo});
      if (P == 0) V.FirstParentName = Name;
    }
    DriverImage &Bus = Machine.AddDriver({.Label = "bus"});
    Machine.Open(Bus.Handle(), Parent, TopologyGuid::DiskIo, V.Volume->Handle(), EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  V.Story << "; " << V.Parents << " parents, first named " << Show(V.FirstParentName);
}

TEST(VolumeModel, RandomMachinesDescribeEveryVolumeAsDocumented) {
  model::ForEachRun(500, [](std::mt19937_64 &Rng, Testbed &Firmware) {
    ASSERT_EQ(FileBrowseEntryPoint(Firmware.CreateImageHandle("FileBrowseDxe"), Firmware.SystemTable()), EFI_SUCCESS);
    Firmware.Pool().Adopt(DriverInstance);
    FILE_BROWSE_PROTOCOL *Protocol = &DriverInstance->Protocol;
    Topology Machine{Firmware};

    std::vector<SdList> Sd(Pick(Rng, 0, 2));
    std::ostringstream SdStory;
    for (size_t I = 0; I < Sd.size(); ++I) {
      Sd[I].Producer = std::make_unique<SdHostInfoProducer>(Firmware, "sd host " + std::to_string(I),
                                                            HardwareVendorNode({0x5D5D0000u + static_cast<UINT32>(I), 0, 0, {0}}));
      SdStory << "\n  SD list " << I << ":";
      for (size_t N = Pick(Rng, 0, 4); N > 0; --N) {
        static const std::vector<UINT8> Selectors = {0, 1, 1, 2, 0xFF};
        const UINT8 Selector = model::OneOf(Rng, Selectors);
        std::vector<UINT8> Name = RandomBytes(Rng, Chance(Rng, 20) ? Pick(Rng, 40, 60) : Pick(Rng, 0, 20), false);
        Sd[I].Producer->AddNode(Selector, std::string(Name.begin(), Name.end()));
        Sd[I].Nodes.push_back({Selector, Name});
        SdStory << " [" << unsigned{Selector} << " \"" << Show(Widen(Name, 64)) << "\"]";
      }
    }

    std::vector<std::unique_ptr<VolumeMachine>> Volumes;
    VariableStoreModel Store;
    const size_t Count = Pick(Rng, 1, 5);
    for (size_t I = 0; I < Count; ++I) {
      Volumes.push_back(std::make_unique<VolumeMachine>());
      Build(Rng, Firmware, Machine, *Volumes.back(), I, Store);
    }
    for (auto &V : Volumes) {
      auto It = Store.find(V->Tag);
      V->Variable.reset();
      if (V->HasBlockIo && It != Store.end()) V->Variable = It->second;
    }

    BROWSE_ENTRY *First = nullptr;
    UINTN Listed = 0;
    ASSERT_EQ(Protocol->GetVolumeList(Protocol, &First, &Listed), EFI_SUCCESS);
    std::vector<BROWSE_ENTRY *> Entries;
    for (BROWSE_LIST_LINK *Link = First ? &First->Link : nullptr; Link != nullptr && Entries.size() <= Count;) {
      Entries.push_back(BROWSE_ENTRY_FROM_LINK(Link));
      Link = Link->Forward == &First->Link ? nullptr : Link->Forward;
    }
    EXPECT_EQ(Listed, Count);
    EXPECT_EQ(Entries.size(), Count);
    for (size_t I = 0; I < Entries.size() && I < Count; ++I) {
      const VolumeMachine &V = *Volumes[I];
      const BROWSE_FILE_CONTEXT &Entry = Entries[I]->Context;
      const Description Want = Describe(V, Sd);
      Description Got;
      if (Entry.DeviceName) Got.DeviceName = std::u16string(Entry.DeviceName);
      if (Entry.ProductName) Got.ProductName = std::u16string(Entry.ProductName);
      Got.DeviceKind = Entry.DeviceKind;
      const std::vector<UINT8> &Path = V.Volume->DevicePath();
      EXPECT_EQ(DevicePathBytes(Entry.DevicePath, Firmware.Pool().SizeOf(Entry.DevicePath)), DevicePathBytes(Path)) << "volume " << I;
      if (Got.DeviceName != Want.DeviceName || Got.ProductName != Want.ProductName || Got.DeviceKind != Want.DeviceKind) {
        ADD_FAILURE() << "volume " << I << ":" << V.Story.str() << "\n  driver: DeviceName " << Show(Got.DeviceName) << ", ProductName "
                      << Show(Got.ProductName) << ", kind " << Got.DeviceKind << "\n  model:  DeviceName " << Show(Want.DeviceName)
                      << ", ProductName " << Show(Want.ProductName) << ", kind " << Want.DeviceKind << SdStory.str();
      }
    }
    for (BROWSE_ENTRY *Entry : Entries)
      if (Entry->Context.FileHandle != nullptr) Entry->Context.FileHandle->Close(Entry->Context.FileHandle);
    if (First != nullptr) FreeEntryList(nullptr, &First);
  });
}

}  // namespace
