// SD_HOST_INFO_PROTOCOL: a platform protocol that firmware outside this
// driver installs for SD host controllers. No specification publishes it;
// what is declared here is all that is relied on: a circular list of device
// nodes whose head sits 56 bytes into the interface, and per node (reckoned
// from the address L of its link) a selector byte at L - 112 and at L - 48 a
// pointer to a record holding a zero-terminated 8-bit name at its byte 104.
//
// Those are a 64-bit machine's offsets. The producer's own fields around
// them are pointer-sized, so on a 32-bit machine the natural layout halves
// them: the head 28 bytes into the interface, the selector at L - 56 and the
// record pointer at L - 24. The name record holds bytes only: its name stays
// at byte 104.
#pragma once

#include "../protocol_guid.h"
#include "../uefi_base.h"

struct SD_HOST_LIST_LINK {
  SD_HOST_LIST_LINK *Forward;
  SD_HOST_LIST_LINK *Back;
};

struct SD_HOST_INFO_PROTOCOL {
  UINTN Platform[7];  // the producer's own fields
  SD_HOST_LIST_LINK Devices;

  static constexpr EFI_GUID Guid = {0x94C69847, 0xA0CF, 0x4635, {0xAA, 0x23, 0xD2, 0x66, 0x7B, 0xD7, 0xF7, 0x91}};
};
static_assert(offsetof(SD_HOST_INFO_PROTOCOL, Devices) == LAYOUT_64_32(56, 28));

// One device node of the list. The list links the nodes through Link, so a
// reader holds the address of a node's link and reckons the two fields it
// relies on back from there; the rest of the node is the producer's own.
struct SD_HOST_DEVICE_NODE {
  UINT8 Selector;
  UINTN Platform1[7];
  const UINT8 *Record;  // the record that holds the device's name
  UINTN Platform2[5];
  SD_HOST_LIST_LINK Link;
};
static_assert(offsetof(SD_HOST_DEVICE_NODE, Record) == LAYOUT_64_32(64, 32));
static_assert(offsetof(SD_HOST_DEVICE_NODE, Link) == LAYOUT_64_32(112, 56));

inline constexpr UINTN SD_HOST_NODE_SELECTOR_BEFORE_LINK = offsetof(SD_HOST_DEVICE_NODE, Link) - offsetof(SD_HOST_DEVICE_NODE, Selector);
inline constexpr UINTN SD_HOST_NODE_RECORD_BEFORE_LINK = offsetof(SD_HOST_DEVICE_NODE, Link) - offsetof(SD_HOST_DEVICE_NODE, Record);
static_assert(SD_HOST_NODE_SELECTOR_BEFORE_LINK == LAYOUT_64_32(112, 56));
static_assert(SD_HOST_NODE_RECORD_BEFORE_LINK == LAYOUT_64_32(48, 24));

// The zero-terminated 8-bit device name starts at this byte of the record.
inline constexpr UINTN SD_HOST_DEVICE_NAME_OFFSET = 104;
// The selector value of a node that stands for an SD device.
inline constexpr UINT8 SD_HOST_NODE_SELECTOR_DEVICE = 1;
