// The storage description as documented, and random machines to compare it
// on: PCI controllers of class codes on and just off the USB and SD classes,
// USB devices with and without Block I/O tags, device-name variables of any
// length (shared tags included), string descriptors in random languages
// and indices, SD host lists with several nodes, parents named or not by
// their drivers, disk information of every inquiry type, and producer
// faults. The choices come from a Choice: a seeded generator for the model
// test, the input bytes for the fuzz target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "show_text.h"
#include "testbed/file_system.h"
#include "testbed/storage_producers.h"
#include "testbed/topology.h"

namespace storage_model {

using namespace testbed;

// Where the generator's decisions come from.
class Choice {
 public:
  virtual ~Choice() = default;
  // A number from Low to High, both included.
  virtual uint64_t Pick(uint64_t Low, uint64_t High) = 0;
  bool Chance(unsigned Percent) { return Pick(0, 99) < Percent; }
  template <typename T>
  const T &OneOf(const std::vector<T> &Choices) {
    return Choices[Pick(0, Choices.size() - 1)];
  }
};

class SeededChoice : public Choice {
 public:
  explicit SeededChoice(std::mt19937_64 &Rng) : Rng_(Rng) {}
  uint64_t Pick(uint64_t Low, uint64_t High) override { return std::uniform_int_distribution<uint64_t>(Low, High)(Rng_); }

 private:
  std::mt19937_64 &Rng_;
};

// Reads each decision from the next input bytes (as few as the range
// needs); once the input is used up, every decision is Low.
class InputChoice : public Choice {
 public:
  InputChoice(const uint8_t *Data, size_t Size) : Data_(Data), Size_(Size) {}
  uint64_t Pick(uint64_t Low, uint64_t High) override {
    const uint64_t Range = High - Low;
    uint64_t Value = 0;
    for (uint64_t Span = Range; Span != 0 && At_ < Size_; Span >>= 8) Value = (Value << 8) | Data_[At_++];
    return Range == UINT64_MAX ? Value : Low + Value % (Range + 1);
  }

 private:
  const uint8_t *Data_;
  size_t Size_;
  size_t At_ = 0;
};

using model::ShowText;

// Eight-bit text as the description widens it: each byte a signed 8-bit
// value, up to the first zero byte or Limit bytes.
inline std::u16string Widen(const std::vector<UINT8> &Bytes, size_t Limit) {
  std::u16string Text;
  for (size_t I = 0; I < Bytes.size() && I < Limit && Bytes[I] != 0; ++I)
    Text.push_back(static_cast<char16_t>(static_cast<INT16>(static_cast<INT8>(Bytes[I]))));
  return Text;
}

inline std::vector<UINT8> RandomBytes(Choice &Rng, size_t Length, bool ZerosInside) {
  std::vector<UINT8> Bytes;
  for (size_t I = 0; I < Length; ++I) {
    UINT8 Byte = Rng.Chance(60) ? static_cast<UINT8>(Rng.Pick(0x20, 0x7E)) : static_cast<UINT8>(Rng.Pick(1, 0xFF));
    if (ZerosInside && Rng.Chance(5)) Byte = 0;
    Bytes.push_back(Byte);
  }
  return Bytes;
}

inline std::u16string RandomText(Choice &Rng, size_t Longest) {
  std::u16string Text;
  for (size_t I = Rng.Pick(0, Longest); I > 0; --I)
    Text.push_back(Rng.Chance(70) ? static_cast<char16_t>(Rng.Pick(0x20, 0x7E)) : static_cast<char16_t>(Rng.Pick(1, 0xFFFF)));
  return Text;
}

struct Description {
  std::optional<std::u16string> DeviceName, ProductName;
  UINT16 DeviceKind = 0;
};

inline std::string Show(const std::optional<std::u16string> &Text) { return Text ? "\"" + ShowText(*Text) + "\"" : "NULL"; }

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

// The description as the rules lay it down.
inline Description Describe(const VolumeMachine &V, const std::vector<SdList> &Sd) {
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

inline const PciClass kClasses[] = {
    {0x0C, 0x03, 0x30}, {0x0C, 0x03, 0x00}, {0x0C, 0x04, 0x00},  // USB, and a near miss
    {0x08, 0x05, 0x01}, {0x08, 0x05, 0x00}, {0x08, 0x04, 0x01},  // SD, and near misses
    {0x01, 0x06, 0x01}, {0x01, 0x01, 0x80}, {0x01, 0x08, 0x02}, {0x01, 0x00, 0x00},
    {0x02, 0x01, 0x00}, {0x03, 0x06, 0x00},  // other classes with IDE- and SATA-like subclasses
};

// Planted device-name variables by tag: two devices may share a tag, and
// the last data planted is what the store holds.
using VariableStoreModel = std::map<UINT64, std::vector<UINT8>>;

inline void Build(Choice &Rng, Testbed &Firmware, Topology &Machine, VolumeMachine &V, size_t Index, VariableStoreModel &Store) {
  const DevicePathNodes Controller = Join(PciRootNode(0), PciNode(static_cast<UINT8>(Index + 1), 0));
  DevicePathNodes Path;
  V.HasPci = Rng.Chance(92);
  if (V.HasPci) {
    V.Class = kClasses[Rng.Pick(0, std::size(kClasses) - 1)];
    V.Pci = std::make_unique<PciIoProducer>(Firmware, "controller", Controller, V.Class);
    V.PciReadFails = Rng.Chance(5);
    if (V.PciReadFails) V.Pci->Faults().Fail(PciCall::PciRead, EFI_DEVICE_ERROR, 0, 0);
    V.Story << " PCI class " << std::hex << unsigned{V.Class.BaseClass} << "/" << unsigned{V.Class.SubClass} << "/"
            << unsigned{V.Class.ProgrammingInterface} << std::dec << (V.PciReadFails ? " (Pci.Read fails)" : "");
    Path = Controller;
  } else {
    Path = HardwareVendorNode({0x5A5A0000u + static_cast<UINT32>(Index), 0, 0, {0}});
    V.Story << " no PCI controller";
  }

  V.HasMid = Rng.Chance(80);
  if (V.HasMid) {
    Path = Join(Path, UsbNode(static_cast<UINT8>(Index), 0));
    V.Mid = Machine.AddDevice("device", Path, {});
    V.HasUsbIo = Rng.Chance(70);
    if (V.HasUsbIo) {
      UsbIoProducer::Device Choice;
      static const std::vector<std::vector<UINT16>> Tables = {{}, {0x0409}, {0x0407, 0x0409}, {0x0411}};
      V.Languages = Rng.OneOf(Tables);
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
          if (Rng.Chance(75)) {
            V.Usb->SetString(Language, StringIndex, Text);
            V.Strings[{Language, StringIndex}] = Text;
          }
        }
      }
      V.ManufacturerIndex = static_cast<UINT8>(Rng.Pick(0, 4));
      V.ProductIndex = static_cast<UINT8>(Rng.Pick(0, 4));
      V.Usb->Descriptor().StrManufacturer = V.ManufacturerIndex;
      V.Usb->Descriptor().StrProduct = V.ProductIndex;
      V.DescriptorFails = Rng.Chance(5);
      V.LanguagesFail = Rng.Chance(5);
      if (V.DescriptorFails) V.Usb->Faults().Fail(UsbCall::GetDeviceDescriptor, EFI_DEVICE_ERROR, 0, 0);
      if (V.LanguagesFail) V.Usb->Faults().Fail(UsbCall::GetSupportedLanguages, EFI_DEVICE_ERROR, 0, 0);
      V.Story << "; USB device, " << V.Languages.size() << " languages, strings " << unsigned{V.ManufacturerIndex} << "/"
              << unsigned{V.ProductIndex} << (V.DescriptorFails ? ", descriptor fails" : "")
              << (V.LanguagesFail ? ", languages fail" : "");
    }
    V.HasBlockIo = Rng.Chance(60);
    if (V.HasBlockIo) {
      BlockMedium Medium;
      Medium.Removable = Rng.Chance(50);
      Medium.DeviceTag = Rng.Chance(30) ? Rng.Pick(0, 0xFF) : Rng.Pick(0, UINT64_MAX);
      V.Tag = Medium.DeviceTag;
      V.Block = std::make_unique<BlockIoProducer>(Firmware, V.Mid, Medium);
      if (Rng.Chance(70)) {
        // Every length around the 32-byte buffer, zeros inside now and then.
        const size_t Length = Rng.Chance(20) ? Rng.Pick(30, 34) : Rng.Pick(0, 40);
        V.Variable = RandomBytes(Rng, Length, true);
        PlantDeviceName(Firmware, V.Tag, *V.Variable);
        Store[V.Tag] = *V.Variable;
      }
      V.Story << "; Block I/O tag 0x" << std::hex << V.Tag << std::dec;
      if (V.Variable) V.Story << ", variable of " << V.Variable->size() << " bytes \"" << ShowText(Widen(*V.Variable, 64)) << "\"";
    }
    V.HasDiskInfo = Rng.Chance(50);
    if (V.HasDiskInfo) {
      DiskData Data;
      switch (Rng.Pick(0, 4)) {
        case 0:
          break;  // no inquiry data
        case 1:
          Data.Inquiry = StandardInquiry(0x00, false, "QEMU", "HARDDISK");
          break;
        case 2:
          Data.Inquiry = StandardInquiry(static_cast<UINT8>(Rng.Pick(0, 0xFF)), true, "QEMU", "ANY");
          break;
        default:
          Data.Inquiry = StandardInquiry(0x05 | static_cast<UINT8>(Rng.Pick(0, 7) << 5), true, "QEMU", "DVD-ROM");
      }
      V.Inquiry = Data.Inquiry;
      V.Disk = std::make_unique<DiskInfoProducer>(Firmware, V.Mid, Data);
      V.InquiryFails = Rng.Chance(5);
      if (V.InquiryFails) V.Disk->Faults().Fail(DiskInfoCall::Inquiry, EFI_DEVICE_ERROR, 0, 0);
      V.Story << "; disk information, inquiry type "
              << (V.Inquiry ? std::to_string((*V.Inquiry)[0] & 0x1F) : std::string("none")) << (V.InquiryFails ? " (fails)" : "");
    }
  }
  if (Rng.Chance(60)) Path = Join(Path, GptPartitionNode(1, 2048, 4096, {0x11111111u + static_cast<UINT32>(Index), 0, 0, {0}}));
  V.Volume = std::make_unique<FileSystem>(Firmware, u"VOL" + std::u16string(1, static_cast<char16_t>(u'0' + Index)), Terminated(Path));

  // Parents: handles a bus driver opened by child controller for the volume.
  V.Parents = Rng.Pick(0, 2);
  for (size_t P = 0; P < V.Parents; ++P) {
    EFI_HANDLE Parent = Machine.AddDevice("parent", {}, {TopologyGuid::DiskIo});
    if (Rng.Chance(70)) {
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

// A whole machine: the SD host lists (anywhere in the database) and the
// volumes in database order, with the variable store as it ends up.
struct MachineModel {
  std::vector<SdList> Sd;
  std::string SdStory;
  std::vector<std::unique_ptr<VolumeMachine>> Volumes;
  VariableStoreModel Store;
};

inline void BuildMachine(Choice &Rng, Testbed &Firmware, Topology &Machine, MachineModel &Out, size_t MostVolumes) {
  std::ostringstream SdStory;
  Out.Sd.resize(Rng.Pick(0, 2));
  for (size_t I = 0; I < Out.Sd.size(); ++I) {
    SdList &List = Out.Sd[I];
    List.Producer = std::make_unique<SdHostInfoProducer>(Firmware, "sd host " + std::to_string(I),
                                                         HardwareVendorNode({0x5D5D0000u + static_cast<UINT32>(I), 0, 0, {0}}));
    SdStory << "\n  SD list " << I << ":";
    for (size_t N = Rng.Pick(0, 4); N > 0; --N) {
      static const std::vector<UINT8> Selectors = {0, 1, 1, 2, 0xFF};
      const UINT8 Selector = Rng.OneOf(Selectors);
      std::vector<UINT8> Name = RandomBytes(Rng, Rng.Chance(20) ? Rng.Pick(40, 60) : Rng.Pick(0, 20), false);
      List.Producer->AddNode(Selector, std::string(Name.begin(), Name.end()));
      List.Nodes.push_back({Selector, Name});
      SdStory << " [" << unsigned{Selector} << " \"" << ShowText(Widen(Name, 64)) << "\"]";
    }
    // The other form of an empty list.
    if (List.Nodes.empty() && Rng.Chance(50)) List.Producer->SetHeadForwardNull();
  }
  Out.SdStory = SdStory.str();
  const size_t Count = Rng.Pick(1, MostVolumes);
  for (size_t I = 0; I < Count; ++I) {
    Out.Volumes.push_back(std::make_unique<VolumeMachine>());
    Build(Rng, Firmware, Machine, *Out.Volumes.back(), I, Out.Store);
  }
  for (auto &V : Out.Volumes) {
    auto It = Out.Store.find(V->Tag);
    V->Variable.reset();
    if (V->HasBlockIo && It != Out.Store.end()) V->Variable = It->second;
  }
}

}  // namespace storage_model
