// Relation bits: how one handle of the handle database stands to an
// optional driver handle and an optional controller handle. A handle's set
// is the OR of the bits below; nothing above RELATION_CHILD is ever set.
#pragma once

#include "../platform/uefi.h"
#include "../platform/protocols/component_name.h"
#include "../platform/protocols/device_path.h"
#include "../platform/protocols/driver_model.h"
#include "../platform/protocols/loaded_image.h"

// Carried protocols (computed for every query).
constexpr UINT32 RELATION_IMAGE = 0x001;           // loaded image
constexpr UINT32 RELATION_BINDING = 0x002;         // driver binding
constexpr UINT32 RELATION_CONFIGURATION = 0x010;   // driver configuration, either version
constexpr UINT32 RELATION_DIAGNOSTICS = 0x020;     // driver diagnostics, either version
constexpr UINT32 RELATION_COMPONENT_NAME = 0x040;  // component name, either version
constexpr UINT32 RELATION_DEVICE = 0x080;          // device path; also set with every MANAGED and CHILD

// Open-protocol relations.
constexpr UINT32 RELATION_MANAGER = 0x004;     // opened the controller by driver or by child controller
constexpr UINT32 RELATION_BUS_AGENT = 0x008;   // opened by child controller on or for the controller
constexpr UINT32 RELATION_PARENT = 0x100;      // a protocol of it was opened by child controller for the controller
constexpr UINT32 RELATION_MANAGED = 0x200;     // the driver has a protocol of it open by driver or by child controller
constexpr UINT32 RELATION_CHILD = 0x400;       // created as a child on the controller (by the driver, when given)

constexpr UINT32 RELATION_ALL = 0x7FF;

// The masks the controller name lookup asks for.
constexpr UINT32 RELATION_MASK_MANAGING_DRIVERS = RELATION_BINDING | RELATION_MANAGER;  // 0x006
constexpr UINT32 RELATION_MASK_PARENTS = RELATION_PARENT;                               // 0x100
constexpr UINT32 RELATION_MASK_CHILDREN = RELATION_CHILD | RELATION_DEVICE;             // 0x480

struct RELATION_PROTOCOL_BIT {
  EFI_GUID Guid;
  UINT32 Bit;
};

// The protocols recognised by GUID and the bit each one gives its handle.
// The two versions of configuration, diagnostics and component name share a
// bit, so a handle carrying both still has that bit once.
inline constexpr RELATION_PROTOCOL_BIT RelationProtocolBits[] = {
    {EFI_LOADED_IMAGE_PROTOCOL::Guid, RELATION_IMAGE},
    {EFI_DRIVER_BINDING_PROTOCOL::Guid, RELATION_BINDING},
    {EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID, RELATION_CONFIGURATION},
    {EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID, RELATION_CONFIGURATION},
    {EFI_DRIVER_DIAGNOSTICS2_PROTOCOL_GUID, RELATION_DIAGNOSTICS},
    {EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID, RELATION_DIAGNOSTICS},
    {EFI_COMPONENT_NAME2_PROTOCOL::Guid, RELATION_COMPONENT_NAME},
    {EFI_COMPONENT_NAME_PROTOCOL::Guid, RELATION_COMPONENT_NAME},
    {ProtocolGuidValue<EFI_DEVICE_PATH_PROTOCOL>, RELATION_DEVICE},
};
static_assert(sizeof(RelationProtocolBits) / sizeof(RelationProtocolBits[0]) == 9);

// The protocol bit of Guid, 0 for any other protocol.
//
// Asked once for every protocol of every handle in a walk, and nearly always
// about a protocol of none of these. The first 32 bits are compared here, so
// that such a protocol costs nine compares and not nine calls: under
// emulation a call costs far more than the compare it makes.
constexpr UINT32 RelationBitOfProtocol(const EFI_GUID &Guid) {
  for (const RELATION_PROTOCOL_BIT &Entry : RelationProtocolBits) {
    if (Entry.Guid.Data1 == Guid.Data1 && GuidEquals(Entry.Guid, Guid)) return Entry.Bit;
  }
  return 0;
}
static_assert(RelationBitOfProtocol(EFI_COMPONENT_NAME_PROTOCOL::Guid) == RELATION_COMPONENT_NAME);
