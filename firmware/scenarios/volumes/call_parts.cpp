#include "call_parts.h"

#include "scenario.h"
// After the support library, whose UEFI environment the public header takes.
#include "include/file_browse.h"
#include "support/io_buffer.h"
#include "support/lookups.h"
#include "platform/device_name_variable.h"
#include "platform/protocols/block_io.h"
#include "platform/protocols/disk_info.h"
#include "platform/protocols/file.h"
#include "platform/protocols/pci_io.h"
#include "platform/protocols/simple_file_system.h"
#include "platform/protocols/usb_io.h"

namespace {

// The fastest of Rounds passes of Pass, after one that warms up.
template <typename Work>
UINT64 Fastest(UINTN Rounds, Work Pass) {
  Pass();
  UINT64 Best = ~0ULL;
  for (UINTN Round = 0; Round < Rounds; ++Round) {
    const UINT64 Start = ReadTimestampCounter();
    Pass();
    const UINT64 Ticks = ReadTimestampCounter() - Start;
    if (Ticks < Best) Best = Ticks;
  }
  return Best;
}

UINTN BareWalk() {
  HandleSnapshot Db;
  for (UINTN I = 0; I < Db.Count; ++I) ForEachOpenRecord(Db.Handles[I], [](const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &) {});
  return Db.Count;
}

void ReadRemovableMedia() {
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_BLOCK_IO_PROTOCOL>(&Handles))) return;
  for (UINTN I = 0; I < Handles.Count(); ++I) {
    auto *BlockIo = InterfaceOn<EFI_BLOCK_IO_PROTOCOL>(Handles[I]);
    if (BlockIo == nullptr || BlockIo->Media == nullptr || !BlockIo->Media->RemovableMedia) continue;
    IoBuffer Block(BlockIo->Media->BlockSize, BlockIo->Media->IoAlign);
    if (Block.Get() != nullptr) BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, 0, BlockIo->Media->BlockSize, Block.Get());
  }
}

void ReadPciHeader(const VOLUME_VIEW &View) {
  auto *PciIo = InterfaceOn<EFI_PCI_IO_PROTOCOL>(HandleOnPath<EFI_PCI_IO_PROTOCOL>(View.DevicePath));
  UINT32 Header[16];
  if (PciIo != nullptr) PciIo->Pci.Read(PciIo, EfiPciIoWidthUint32, 0, 16, Header);
}

void AskUsbDevice(const VOLUME_VIEW &View) {
  EFI_HANDLE Device = HandleOnPath<EFI_USB_IO_PROTOCOL>(View.DevicePath);
  if (auto *BlockIo = InterfaceOn<EFI_BLOCK_IO_PROTOCOL>(Device)) {
    UINT64 Tag;
    __builtin_memcpy(&Tag, reinterpret_cast<const UINT8 *>(BlockIo) + USB_BLOCK_IO_DEVICE_TAG_OFFSET, sizeof(Tag));
    CHAR16 Name[DEVICE_NAME_VARIABLE_NAME_UNITS];
    DeviceNameVariableName(Tag, Name);
    UINT8 Data[DEVICE_NAME_VARIABLE_DATA_SIZE] = {};
    UINTN Size = sizeof(Data);
    gRuntimeServices->GetVariable(Name, GuidPointer(DEVICE_NAME_VARIABLE_GUID), nullptr, &Size, Data);
  }
  auto *UsbIo = InterfaceOn<EFI_USB_IO_PROTOCOL>(Device);
  if (UsbIo == nullptr) return;
  EFI_USB_DEVICE_DESCRIPTOR Descriptor = {};
  UINT16 *Languages = nullptr;
  UINT16 TableBytes = 0;
  if (EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Descriptor)) ||
      EFI_ERROR(UsbIo->UsbGetSupportedLanguages(UsbIo, &Languages, &TableBytes)) || Languages == nullptr || TableBytes < 2) {
    return;
  }
  const UINT8 Strings[] = {Descriptor.StrManufacturer, Descriptor.StrProduct};
  for (UINT8 Index : Strings) {
    PoolPointer<CHAR16> Text;
    UsbIo->UsbGetStringDescriptor(UsbIo, Languages[0], Index, Text.Receive());
  }
}

void AskInquiry(const VOLUME_VIEW &View) {
  auto *DiskInfo = InterfaceOn<EFI_DISK_INFO_PROTOCOL>(HandleOnPath<EFI_DISK_INFO_PROTOCOL>(View.DevicePath));
  UINT8 Inquiry[128];
  UINT32 Size = sizeof(Inquiry);
  if (DiskInfo != nullptr) DiskInfo->Inquiry(DiskInfo, Inquiry, &Size);
}

bool Listed(const VOLUME_VIEW &View) { return !View.Recovery && View.DevicePath != nullptr; }
bool AsksInquiry(const VOLUME_VIEW &View) { return View.Source == SourceController && (View.SubClass == 0x01 || View.SubClass == 0x06); }

// The component-name questions one name lookup puts, found beforehand by
// this application's own walk, so that only the questions are timed: the
// managing drivers of the volume's first parent, about it, then the bus
// drivers of that parent's parents, about it as their child.
struct NAME_QUESTION {
  EFI_HANDLE Driver, Controller, Child;
};
struct NAME_LOOKUPS {
  NAME_QUESTION Questions[MaxWalkHandles];
  UINTN Count = 0;
  EFI_HANDLE Unnamed[MaxVolumes];  // parents no driver names: their device-path text
  UINTN UnnamedCount = 0;

  void Ask(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child) {
    if (Count < MaxWalkHandles) Questions[Count++] = {Driver, Controller, Child};
  }
};

void FindNameQuestions(const VOLUME_VIEWS &Views, NAME_LOOKUPS *Lookups) {
  HandleSnapshot Db;
  for (UINTN V = 0; V < Views.Count; ++V) {
    const VOLUME_VIEW &View = Views.Items[V];
    if (!Listed(View) || View.Source != SourceController || View.ParentCount == 0) continue;
    HandleSet Parents;
    FindParents(Db, View.Handle, &Parents);
    if (Parents.Count == 0) continue;
    const EFI_HANDLE Parent = Parents.Items[0];
    HandleSet Managing;
    FindDrivers(Db, Parent, nullptr, &Managing);
    for (UINTN D = 0; D < Managing.Count; ++D) Lookups->Ask(Managing.Items[D], Parent, nullptr);
    HandleSet Grandparents;
    FindParents(Db, Parent, &Grandparents);
    for (UINTN G = 0; G < Grandparents.Count; ++G) {
      HandleSet Bus;
      FindDrivers(Db, Grandparents.Items[G], Parent, &Bus);
      for (UINTN B = 0; B < Bus.Count; ++B) Lookups->Ask(Bus.Items[B], Grandparents.Items[G], Parent);
    }
    if (View.NamingDriver == nullptr && Lookups->UnnamedCount < MaxVolumes) Lookups->Unnamed[Lookups->UnnamedCount++] = Parent;
  }
}

}  // namespace

void TimeCallParts(const VOLUME_VIEWS &Views, UINTN Rounds, CALL_PARTS *Parts) {
  Parts->Walk = Fastest(Rounds, [Parts] { Parts->Handles = BareWalk(); });
  Parts->Removable = Fastest(Rounds, ReadRemovableMedia);

  // The roots a list opens are the caller's to close: only the opening
  // is timed.
  Parts->Roots = ~0ULL;
  for (UINTN Round = 0; Round <= Rounds; ++Round) {
    OpenFile Roots[MaxVolumes];
    const UINT64 Start = ReadTimestampCounter();
    for (UINTN V = 0; V < Views.Count; ++V) {
      auto *FileSystem = InterfaceOn<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(Views.Items[V].Handle);
      if (Listed(Views.Items[V]) && FileSystem != nullptr) FileSystem->OpenVolume(FileSystem, Roots[V].Receive());
    }
    const UINT64 Ticks = ReadTimestampCounter() - Start;
    // Round 0 warms up.
    if (Round > 0 && Ticks < Parts->Roots) Parts->Roots = Ticks;
  }

  {
    OpenFile Roots[MaxVolumes];
    for (UINTN V = 0; V < Views.Count; ++V) {
      auto *FileSystem = InterfaceOn<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(Views.Items[V].Handle);
      if (Listed(Views.Items[V]) && FileSystem != nullptr) FileSystem->OpenVolume(FileSystem, Roots[V].Receive());
    }
    Parts->Labels = Fastest(Rounds, [&Roots, &Views] {
      for (UINTN V = 0; V < Views.Count; ++V) {
        if (Roots[V].Get() == nullptr) continue;
        PoolPointer<VOID> Label(PoolAllocateZeroed(200));
        UINTN Size = 200;
        Roots[V]->GetInfo(Roots[V].Get(), ProtocolGuid<EFI_FILE_SYSTEM_VOLUME_LABEL>(), &Size, Label.Get());
      }
    });
  }

  Parts->Pci = Fastest(Rounds, [&Views] {
    for (UINTN V = 0; V < Views.Count; ++V) {
      if (Listed(Views.Items[V])) ReadPciHeader(Views.Items[V]);
    }
  });
  Parts->Usb = Fastest(Rounds, [&Views] {
    for (UINTN V = 0; V < Views.Count; ++V) {
      if (Listed(Views.Items[V]) && Views.Items[V].Source == SourceUsb) AskUsbDevice(Views.Items[V]);
    }
  });
  Parts->Inquiry = Fastest(Rounds, [&Views] {
    for (UINTN V = 0; V < Views.Count; ++V) {
      if (Listed(Views.Items[V]) && AsksInquiry(Views.Items[V])) AskInquiry(Views.Items[V]);
    }
  });

  NAME_LOOKUPS Lookups;
  FindNameQuestions(Views, &Lookups);
  Parts->Names = Fastest(Rounds, [&Lookups] {
    for (UINTN Q = 0; Q < Lookups.Count; ++Q) {
      const NAME_QUESTION &Ask = Lookups.Questions[Q];
      AskComponentName(Ask.Driver, Ask.Controller, Ask.Child);
    }
    for (UINTN U = 0; U < Lookups.UnnamedCount; ++U) {
      PoolPointer<CHAR16> Text(DevicePathText(Lookups.Unnamed[U]));
    }
  });
}
