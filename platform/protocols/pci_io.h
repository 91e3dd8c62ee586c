// EFI_PCI_IO_PROTOCOL (UEFI specification 14.4). Only configuration-space
// access is called here; the other members are declared so that the record
// has its real layout.
#pragma once

#include "../protocol_guid.h"
#include "../uefi_base.h"

enum EFI_PCI_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciIoWidthUint8,
  EfiPciIoWidthUint16,
  EfiPciIoWidthUint32,
  EfiPciIoWidthUint64,
  EfiPciIoWidthFifoUint8,
  EfiPciIoWidthFifoUint16,
  EfiPciIoWidthFifoUint32,
  EfiPciIoWidthFifoUint64,
  EfiPciIoWidthFillUint8,
  EfiPciIoWidthFillUint16,
  EfiPciIoWidthFillUint32,
  EfiPciIoWidthFillUint64,
  EfiPciIoWidthMaximum
};

struct EFI_PCI_IO_PROTOCOL;

// Memory, I/O and configuration space each have a Read and a Write of this
// shape (memory and I/O take a BAR index and a 64-bit offset).
using EFI_PCI_IO_PROTOCOL_IO_MEM = EFI_STATUS(EFIAPI *)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                                        UINT64 Offset, UINTN Count, VOID *Buffer);
using EFI_PCI_IO_PROTOCOL_CONFIG = EFI_STATUS(EFIAPI *)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                                        UINTN Count, VOID *Buffer);

struct EFI_PCI_IO_PROTOCOL_ACCESS {
  EFI_PCI_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_IO_PROTOCOL_IO_MEM Write;
};

struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
  EFI_PCI_IO_PROTOCOL_CONFIG Read;
  EFI_PCI_IO_PROTOCOL_CONFIG Write;
};

struct EFI_PCI_IO_PROTOCOL {
  VOID *PollMem;
  VOID *PollIo;
  EFI_PCI_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
  VOID *CopyMem;
  VOID *Map;
  VOID *Unmap;
  VOID *AllocateBuffer;
  VOID *FreeBuffer;
  VOID *Flush;
  EFI_STATUS(EFIAPI *GetLocation)(EFI_PCI_IO_PROTOCOL *This, UINTN *SegmentNumber, UINTN *BusNumber, UINTN *DeviceNumber,
                                  UINTN *FunctionNumber);
  VOID *Attributes;
  VOID *GetBarAttributes;
  VOID *SetBarAttributes;
  UINT64 RomSize;
  VOID *RomImage;

  static constexpr EFI_GUID Guid = {0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};
};
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Mem) == LAYOUT_64_32(16, 8));
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Io) == LAYOUT_64_32(32, 16));
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci) == LAYOUT_64_32(48, 24));
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci.Read) == LAYOUT_64_32(48, 24));
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == LAYOUT_64_32(112, 56));
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, RomSize) == LAYOUT_64_32(144, 72));
static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == LAYOUT_64_32(160, 88));

// Bytes of the configuration header that name the function's class
// (PCI Local Bus Specification, type 0 and type 1 headers alike).
inline constexpr UINTN PCI_CLASS_PROGRAMMING_INTERFACE_OFFSET = 9;
inline constexpr UINTN PCI_CLASS_SUBCLASS_OFFSET = 10;
inline constexpr UINTN PCI_CLASS_BASE_CLASS_OFFSET = 11;

// Class codes of the functions a storage device can sit behind (PCI Code
// and ID Assignment Specification): each base class with the subclasses and
// programming interfaces under it that are told apart here.
inline constexpr UINT8 PCI_CLASS_MASS_STORAGE = 0x01;
inline constexpr UINT8 PCI_SUBCLASS_IDE = 0x01;
inline constexpr UINT8 PCI_SUBCLASS_SATA = 0x06;

inline constexpr UINT8 PCI_CLASS_BASE_SYSTEM_PERIPHERAL = 0x08;
inline constexpr UINT8 PCI_SUBCLASS_SD_HOST = 0x05;
// A standard SD host controller that does DMA.
inline constexpr UINT8 PCI_INTERFACE_SD_HOST_DMA = 0x01;

inline constexpr UINT8 PCI_CLASS_SERIAL_BUS = 0x0C;
inline constexpr UINT8 PCI_SUBCLASS_USB = 0x03;
