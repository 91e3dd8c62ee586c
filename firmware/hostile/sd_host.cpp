// The SD description: QEMU's sdhci-pci (class 08 05 01) has no driver in OVMF, so
// this image stands in for the platform's. It puts a small volume on a
// child of the controller (the controller's path plus an SD node) and
// installs SD_HOST_INFO_PROTOCOL on a handle of its own, with device nodes
// laid out as the platform's record places them.
#include "hostile.h"
#include "support/lookups.h"
#include "platform/protocols/pci_io.h"
#include "platform/protocols/sd_host_info.h"

namespace {

struct SD_RECORD {
  UINT8 Reserved[104];
  char Name[40];
};
static_assert(offsetof(SD_RECORD, Name) == SD_HOST_DEVICE_NAME_OFFSET);

constinit const SD_RECORD Records[] = {{{}, "QEMU SD CARD 1"}, {{}, "NOT A CARD"}, {{}, "QEMU SD CARD 2"}, {{}, "SELECTOR TWO"}};
constexpr UINT8 Selectors[] = {1, 0, 1, 2};
constexpr UINTN NodeCount = sizeof(Selectors);

constinit SD_HOST_DEVICE_NODE Nodes[NodeCount] = {};
constinit SD_HOST_INFO_PROTOCOL HostInfo = {};

constinit const HOSTILE_NODE DcimChildren[] = {{u"IMG1.JPG", EFI_FILE_ARCHIVE, RecordNormal, InfoNormal, nullptr, 0}};
constinit const HOSTILE_NODE SdChildren[] = {
    {u"DCIM", EFI_FILE_DIRECTORY, RecordNormal, InfoNormal, DcimChildren, 1},
    {u"SD.TXT", EFI_FILE_ARCHIVE, RecordNormal, InfoNormal, nullptr, 0},
};
constinit const HOSTILE_NODE SdRoot = {u"", EFI_FILE_DIRECTORY, RecordNormal, InfoNormal, SdChildren, 2};
constinit HOSTILE_VOLUME SdVolume = {};

bool IsSdHost(EFI_HANDLE Handle) {
  EFI_PCI_IO_PROTOCOL *PciIo = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(Handle, ProtocolGuid<EFI_PCI_IO_PROTOCOL>(), reinterpret_cast<VOID **>(&PciIo)))) return false;
  UINT32 Header[16] = {};
  if (EFI_ERROR(PciIo->Pci.Read(PciIo, EfiPciIoWidthUint32, 0, 16, Header))) return false;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Header);
  return Bytes[PCI_CLASS_BASE_CLASS_OFFSET] == 0x08 && Bytes[PCI_CLASS_SUBCLASS_OFFSET] == 0x05 &&
         Bytes[PCI_CLASS_PROGRAMMING_INTERFACE_OFFSET] == 0x01;
}

EFI_HANDLE FindSdHost() {
  HandleBuffer Handles;
  if (EFI_ERROR(LocateHandles<EFI_PCI_IO_PROTOCOL>(&Handles))) return nullptr;
  for (UINTN I = 0; I < Handles.Count(); ++I) {
    if (IsSdHost(Handles[I])) return Handles[I];
  }
  return nullptr;
}

// The list, circular through the head in the interface.
void BuildList() {
  SD_HOST_LIST_LINK *Head = &HostInfo.Devices;
  SD_HOST_LIST_LINK *Last = Head;
  for (UINTN I = 0; I < NodeCount; ++I) {
    Nodes[I].Selector = Selectors[I];
    Nodes[I].Record = reinterpret_cast<const UINT8 *>(&Records[I]);
    Nodes[I].Link.Back = Last;
    Last->Forward = &Nodes[I].Link;
    Last = &Nodes[I].Link;
  }
  Last->Forward = Head;
  Head->Back = Last;
}

}  // namespace

EFI_STATUS InstallSdVolume(EFI_HANDLE ImageHandle) {
  gReport.SdController = FindSdHost();
  if (gReport.SdController == nullptr) return EFI_NOT_FOUND;
  EFI_DEVICE_PATH_PROTOCOL *HostPath = nullptr;
  EFI_STATUS Status = gBootServices->HandleProtocol(gReport.SdController, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(),
                                                     reinterpret_cast<VOID **>(&HostPath));
  if (EFI_ERROR(Status)) return Status;
  const UINT8 SdNode[5] = {MESSAGING_DEVICE_PATH, MSG_SD_DP, 5, 0, 0 /* slot */};
  EFI_DEVICE_PATH_PROTOCOL *CardPath = AppendDevicePathNodes(HostPath, SdNode, sizeof(SdNode));
  if (CardPath == nullptr) return EFI_OUT_OF_RESOURCES;

  InitializeVolume(&SdVolume, &SdRoot, u"SDCARD");
  gReport.SdVolume = nullptr;
  Status = gBootServices->InstallMultipleProtocolInterfaces(&gReport.SdVolume, ProtocolGuid<EFI_DEVICE_PATH_PROTOCOL>(), CardPath,
                                                             ProtocolGuid<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(), &SdVolume.FileSystem, nullptr);
  if (EFI_ERROR(Status)) return Status;
  // This image is the controller's driver, and the card its child, as the
  // platform's SD host driver would have it.
  VOID *Opened = nullptr;
  Status = gBootServices->OpenProtocol(gReport.SdController, ProtocolGuid<EFI_PCI_IO_PROTOCOL>(), &Opened, ImageHandle,
                                       gReport.SdController, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) return Status;
  Status = gBootServices->OpenProtocol(gReport.SdController, ProtocolGuid<EFI_PCI_IO_PROTOCOL>(), &Opened, ImageHandle, gReport.SdVolume,
                                       EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(Status)) return Status;

  BuildList();
  EFI_HANDLE InfoHandle = nullptr;
  return gBootServices->InstallMultipleProtocolInterfaces(&InfoHandle, ProtocolGuid<SD_HOST_INFO_PROTOCOL>(), &HostInfo, nullptr);
}
