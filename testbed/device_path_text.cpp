#include "device_path_text.h"

#include <cstdio>
#include <cstring>

#include "platform/protocols/device_path.h"

namespace testbed {

namespace {

std::u16string Widen(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

template <typename T>
T Field(const EFI_DEVICE_PATH_PROTOCOL *Node, size_t Offset) {
  T Value{};
  std::memcpy(&Value, reinterpret_cast<const UINT8 *>(Node) + Offset, sizeof(T));
  return Value;
}

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

std::string GuidText(const UINT8 *Bytes) {
  EFI_GUID Guid;
  std::memcpy(&Guid, Bytes, sizeof(Guid));
  char Text[40];
  std::snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1, Guid.Data2, Guid.Data3, Guid.Data4[0],
                Guid.Data4[1], Guid.Data4[2], Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

// The compressed EISA form that ACPI HIDs use: "PNP0A03" and the like.
std::string EisaText(UINT32 Hid) {
  char Text[16];
  const UINT16 Vendor = Hid & 0xFFFF;
  std::snprintf(Text, sizeof(Text), "%c%c%c%04X", '@' + ((Vendor >> 10) & 0x1F), '@' + ((Vendor >> 5) & 0x1F), '@' + (Vendor & 0x1F),
                Hid >> 16);
  return Text;
}

std::string NodeText(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINT16 Length = DevicePathNodeLength(Node);
  const UINT8 Type = Node->Type, SubType = Node->SubType;
  if (Type == HARDWARE_DEVICE_PATH && SubType == HW_PCI_DP && Length >= 6) {
    return "Pci(" + Hex(Field<UINT8>(Node, 5)) + "," + Hex(Field<UINT8>(Node, 4)) + ")";
  }
  if (Type == ACPI_DEVICE_PATH && SubType == ACPI_DP && Length >= 12) {
    const UINT32 Hid = Field<UINT32>(Node, 4), Uid = Field<UINT32>(Node, 8);
    if (Hid == 0x0A0341D0) return "PciRoot(" + Hex(Uid) + ")";
    if (Hid == 0x0A0841D0) return "PcieRoot(" + Hex(Uid) + ")";
    return "Acpi(" + EisaText(Hid) + "," + Hex(Uid) + ")";
  }
  if (Type == MESSAGING_DEVICE_PATH && SubType == MSG_ATAPI_DP && Length >= 8) {
    return std::string("Ata(") + (Field<UINT8>(Node, 4) ? "Secondary" : "Primary") + "," + (Field<UINT8>(Node, 5) ? "Slave" : "Master") +
           "," + Hex(Field<UINT16>(Node, 6)) + ")";
  }
  if (Type == MESSAGING_DEVICE_PATH && SubType == MSG_SATA_DP && Length >= 10) {
    return "Sata(" + Hex(Field<UINT16>(Node, 4)) + "," + Hex(Field<UINT16>(Node, 6)) + "," + Hex(Field<UINT16>(Node, 8)) + ")";
  }
  if (Type == MESSAGING_DEVICE_PATH && SubType == MSG_NVME_NAMESPACE_DP && Length >= 16) {
    std::string Text = "NVMe(" + Hex(Field<UINT32>(Node, 4)) + ",";
    for (int I = 0; I < 8; ++I) {
      char Byte[4];
      std::snprintf(Byte, sizeof(Byte), "%02X", Field<UINT8>(Node, 8 + I));
      Text += (I ? "-" : "") + std::string(Byte);
    }
    return Text + ")";
  }
  if (Type == MESSAGING_DEVICE_PATH && SubType == MSG_USB_DP && Length >= 6) {
    return "USB(" + Hex(Field<UINT8>(Node, 4)) + "," + Hex(Field<UINT8>(Node, 5)) + ")";
  }
  if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_HARDDRIVE_DP && Length >= 42) {
    const UINT8 SignatureType = Field<UINT8>(Node, 41);
    const UINT8 *Signature = reinterpret_cast<const UINT8 *>(Node) + 24;
    std::string Text = "HD(" + std::to_string(Field<UINT32>(Node, 4)) + ",";
    if (SignatureType == 2) {
      Text += "GPT," + GuidText(Signature);
    } else if (SignatureType == 1) {
      char Mbr[16];
      std::snprintf(Mbr, sizeof(Mbr), "0x%08X", Field<UINT32>(Node, 24));
      Text += std::string("MBR,") + Mbr;
    } else {
      Text += std::to_string(SignatureType) + ",0";
    }
    return Text + "," + Hex(Field<UINT64>(Node, 8)) + "," + Hex(Field<UINT64>(Node, 16)) + ")";
  }
  if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_FILEPATH_DP) {
    std::string Text;
    for (size_t Offset = 4; Offset + 2 <= Length; Offset += 2) {
      const UINT16 Unit = Field<UINT16>(Node, Offset);
      if (Unit == 0) break;
      Text += static_cast<char>(Unit < 0x80 ? Unit : '?');
    }
    return Text;
  }
  char Head[32];
  std::snprintf(Head, sizeof(Head), "Path(%u,%u,", Type, SubType);
  std::string Text = Head;
  for (size_t Offset = 4; Offset < Length; ++Offset) {
    char Byte[4];
    std::snprintf(Byte, sizeof(Byte), "%02X", Field<UINT8>(Node, Offset));
    Text += Byte;
  }
  return Text + ")";
}

}  // namespace

std::u16string DeviceNodeText(const EFI_DEVICE_PATH_PROTOCOL *Node) { return Widen(NodeText(Node)); }

std::u16string DevicePathText(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  std::string Text;
  const EFI_DEVICE_PATH_PROTOCOL *Node = Path;
  bool NeedSeparator = false;
  // A node shorter than its header would loop forever; stop there.
  while (DevicePathNodeLength(Node) >= 4) {
    if (Node->Type == END_DEVICE_PATH_TYPE) {
      if (Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
      Text += ",";
      NeedSeparator = false;
    } else {
      if (NeedSeparator) Text += "/";
      Text += NodeText(Node);
      NeedSeparator = true;
    }
    Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const UINT8 *>(Node) + DevicePathNodeLength(Node));
  }
  return Widen(Text);
}

DevicePathToText::DevicePathToText(Testbed &Firmware) : Firmware_(Firmware) {
  Protocol_.ConvertDeviceNodeToText = ConvertNode;
  Protocol_.ConvertDevicePathToText = ConvertPath;
  Active_ = this;
  Handle_ = Firmware.Handles().CreateHandle("DevicePathToText");
  Firmware.Handles().Install(&Handle_, EFI_DEVICE_PATH_TO_TEXT_PROTOCOL::Guid, &Protocol_);
}

void DevicePathToText::FailConversions(unsigned Skip, unsigned Times) {
  Schedule_.Fail(Conversion::Any, EFI_OUT_OF_RESOURCES, Skip, Times);
}

CHAR16 *DevicePathToText::Convert(const EFI_DEVICE_PATH_PROTOCOL *Path, bool WholePath, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                  const void *Caller) {
  const char *Member = WholePath ? "ConvertDevicePathToText" : "ConvertDeviceNodeToText";
  Testbed::Current().CheckTpl(Member, TPL_NOTIFY);
  Calls_.push_back(Call{WholePath, DisplayOnly != 0, AllowShortcuts != 0});
  if (Path == nullptr) return nullptr;
  if (Schedule_.Enter(Conversion::Any)) return nullptr;
  const std::u16string Text = WholePath ? DevicePathText(Path) : DeviceNodeText(Path);
  VOID *Buffer = nullptr;
  if (EFI_ERROR(Firmware_.Pool().Allocate(EfiBootServicesData, (Text.size() + 1) * sizeof(CHAR16), &Buffer, Member, Caller))) return nullptr;
  std::memcpy(Buffer, Text.c_str(), (Text.size() + 1) * sizeof(CHAR16));
  return static_cast<CHAR16 *>(Buffer);
}

// The protocol's members carry no This: they reach the one live instance.
DevicePathToText *DevicePathToText::Active_ = nullptr;

DevicePathToText::~DevicePathToText() {
  if (Active_ == this) Active_ = nullptr;
}

CHAR16 *EFIAPI DevicePathToText::ConvertNode(const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  return Active_ == nullptr ? nullptr : Active_->Convert(Node, false, DisplayOnly, AllowShortcuts, __builtin_return_address(0));
}

CHAR16 *EFIAPI DevicePathToText::ConvertPath(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  return Active_ == nullptr ? nullptr : Active_->Convert(Path, true, DisplayOnly, AllowShortcuts, __builtin_return_address(0));
}

}  // namespace testbed
