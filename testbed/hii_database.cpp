#include "hii_database.h"

#include <cstring>

#include "device_path_nodes.h"

namespace testbed {

namespace {

constexpr EFI_GUID kDatabaseVendor = {0x7E5B0C11, 0x42A7, 0x4D36, {0x8E, 0x15, 0x2C, 0x61, 0x9B, 0x0D, 0x3A, 0x77}};

EFI_STATUS EFIAPI Unsupported() { return EFI_UNSUPPORTED; }

template <typename Member>
Member UnsupportedMember() {
  return reinterpret_cast<Member>(&Unsupported);
}

uint32_t Read32(const UINT8 *At) { return At[0] | (At[1] << 8) | (At[2] << 16) | (static_cast<uint32_t>(At[3]) << 24); }

// The packages of a list, without the end package, as (type, bytes).
std::vector<std::pair<UINT8, std::vector<UINT8>>> Packages(const std::vector<UINT8> &List) {
  std::vector<std::pair<UINT8, std::vector<UINT8>>> Out;
  size_t At = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (At + sizeof(EFI_HII_PACKAGE_HEADER) <= List.size()) {
    uint32_t Header = Read32(List.data() + At);
    size_t Length = Header & EFI_HII_PACKAGE_LENGTH_MASK;
    UINT8 Type = static_cast<UINT8>(Header >> EFI_HII_PACKAGE_TYPE_SHIFT);
    if (Type == EFI_HII_PACKAGE_END || Length < sizeof(EFI_HII_PACKAGE_HEADER) || At + Length > List.size()) break;
    Out.emplace_back(Type, std::vector<UINT8>(List.begin() + At, List.begin() + At + Length));
    At += Length;
  }
  return Out;
}

std::vector<UINT8> Assemble(const EFI_GUID &Guid, const std::vector<std::pair<UINT8, std::vector<UINT8>>> &Parts) {
  std::vector<UINT8> List(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  std::memcpy(List.data(), &Guid, sizeof(Guid));
  for (const auto &Part : Parts) List.insert(List.end(), Part.second.begin(), Part.second.end());
  UINT32 End = HiiPackageHeaderValue(sizeof(EFI_HII_PACKAGE_HEADER), EFI_HII_PACKAGE_END);
  const auto *EndBytes = reinterpret_cast<const UINT8 *>(&End);
  List.insert(List.end(), EndBytes, EndBytes + sizeof(End));
  UINT32 Length = static_cast<UINT32>(List.size());
  std::memcpy(List.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &Length, sizeof(Length));
  return List;
}

}  // namespace

HiiDatabase::HiiDatabase(Testbed &Firmware)
    : Firmware_(Firmware), Handle_(Firmware, "hii-database", HardwareVendorNode(kDatabaseVendor)) {
  Record_.Owner = this;
  EFI_HII_DATABASE_PROTOCOL &P = Record_.Protocol;
  P.NewPackageList = NewPackageList;
  P.RemovePackageList = RemovePackageList;
  P.UpdatePackageList = UpdatePackageList;
  P.ListPackageLists = UnsupportedMember<decltype(P.ListPackageLists)>();
  P.ExportPackageLists = UnsupportedMember<decltype(P.ExportPackageLists)>();
  P.RegisterPackageNotify = UnsupportedMember<decltype(P.RegisterPackageNotify)>();
  P.UnregisterPackageNotify = UnsupportedMember<decltype(P.UnregisterPackageNotify)>();
  P.FindKeyboardLayouts = UnsupportedMember<decltype(P.FindKeyboardLayouts)>();
  P.GetKeyboardLayout = UnsupportedMember<decltype(P.GetKeyboardLayout)>();
  P.SetKeyboardLayout = UnsupportedMember<decltype(P.SetKeyboardLayout)>();
  P.GetPackageListHandle = UnsupportedMember<decltype(P.GetPackageListHandle)>();
  Handle_.Install(EFI_HII_DATABASE_PROTOCOL::Guid, &Record_.Protocol);
}

HiiDatabase::~HiiDatabase() = default;

HiiDatabase &HiiDatabase::From(const EFI_HII_DATABASE_PROTOCOL *This) {
  return *reinterpret_cast<const Record *>(This)->Owner;
}

HiiDatabase::List *HiiDatabase::Find(EFI_HII_HANDLE Handle) {
  for (auto &Entry : Lists_) {
    if (Entry->Handle == Handle) return Entry.get();
  }
  return nullptr;
}

HiiDatabase::List *HiiDatabase::FindByClass(const EFI_GUID &Class) {
  for (auto &Entry : Lists_) {
    for (const HiiFormSet &Set : Entry->View.FormSets) {
      for (const EFI_GUID &Each : Set.Classes) {
        if (GuidEquals(Each, Class)) return Entry.get();
      }
    }
  }
  return nullptr;
}

std::optional<EFI_STATUS> HiiDatabase::TakeFault(Member Which) {
  std::optional<EFI_STATUS> Fault = Faults_[static_cast<int>(Which)];
  Faults_[static_cast<int>(Which)].reset();
  return Fault;
}

std::optional<std::vector<UINT8>> HiiDatabase::Checked(const EFI_HII_PACKAGE_LIST_HEADER *PackageList, const char *Member) {
  if (PackageList == nullptr) return std::nullopt;
  const auto *Bytes = reinterpret_cast<const UINT8 *>(PackageList);
  std::vector<UINT8> Copy(Bytes, Bytes + PackageList->PackageLength);
  HiiPackageListView View = DecodePackageList(Copy.data(), Copy.size());
  if (!View.Errors.empty()) {
    Firmware_.ReportViolation(std::string("hii database: ") + Member + " of a list that does not decode: " + View.Errors.front());
    return std::nullopt;
  }
  return Copy;
}

EFI_STATUS EFIAPI HiiDatabase::NewPackageList(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                               EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle) {
  HiiDatabase &Self = From(This);
  if (auto Fault = Self.TakeFault(Member::New)) return *Fault;
  if (PackageList == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  auto Bytes = Self.Checked(PackageList, "NewPackageList");
  if (!Bytes) return EFI_INVALID_PARAMETER;
  auto Entry = std::make_unique<List>();
  Entry->Handle = reinterpret_cast<EFI_HII_HANDLE>(Self.NextHandle_++);
  Entry->DriverHandle = DriverHandle;
  Entry->Bytes = std::move(*Bytes);
  Entry->View = DecodePackageList(Entry->Bytes.data(), Entry->Bytes.size());
  *Handle = Entry->Handle;
  Self.Lists_.push_back(std::move(Entry));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HiiDatabase::RemovePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
  HiiDatabase &Self = From(This);
  if (auto Fault = Self.TakeFault(Member::Remove)) return *Fault;
  for (auto It = Self.Lists_.begin(); It != Self.Lists_.end(); ++It) {
    if ((*It)->Handle != Handle) continue;
    Self.Lists_.erase(It);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI HiiDatabase::UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                                  const EFI_HII_PACKAGE_LIST_HEADER *PackageList) {
  HiiDatabase &Self = From(This);
  ++Self.UpdateCalls_;
  if (auto Fault = Self.TakeFault(Member::Update)) return *Fault;
  if (PackageList == nullptr) return EFI_INVALID_PARAMETER;
  List *Entry = Self.Find(Handle);
  if (Entry == nullptr) return EFI_NOT_FOUND;
  auto Bytes = Self.Checked(PackageList, "UpdatePackageList");
  if (!Bytes) return EFI_INVALID_PARAMETER;
  // Each type the update carries replaces that type's packages.
  auto Old = Packages(Entry->Bytes);
  auto New = Packages(*Bytes);
  std::vector<std::pair<UINT8, std::vector<UINT8>>> Kept;
  for (auto &Part : Old) {
    bool Replaced = false;
    for (const auto &Incoming : New) Replaced = Replaced || Incoming.first == Part.first;
    if (!Replaced) Kept.push_back(std::move(Part));
  }
  for (auto &Part : New) Kept.push_back(std::move(Part));
  Entry->Bytes = Assemble(Entry->View.Guid, Kept);
  Entry->View = DecodePackageList(Entry->Bytes.data(), Entry->Bytes.size());
  ++Entry->Updates;
  return EFI_SUCCESS;
}

}  // namespace testbed
