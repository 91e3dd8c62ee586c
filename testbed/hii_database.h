// A fake HII database (EFI_HII_DATABASE_PROTOCOL) for tests of code that
// publishes forms: NewPackageList, UpdatePackageList and RemovePackageList
// over package lists kept as bytes, each checked with DecodePackageList
// (hii_decode.h) as it arrives. The other members answer EFI_UNSUPPORTED.
//
// A list that does not decode cleanly is a violation of the Testbed, with
// the decoder's first complaint. UpdatePackageList replaces the list's
// packages of each type the update carries, as the firmware does, and
// counts; FailNext makes the next call of a member fail without touching
// anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "hii_decode.h"
#include "platform/protocols/hii_database.h"
#include "producer_handle.h"

namespace testbed {

class HiiDatabase {
 public:
  // Installs the protocol on a handle of its own.
  explicit HiiDatabase(Testbed &Firmware);
  ~HiiDatabase();
  HiiDatabase(const HiiDatabase &) = delete;
  HiiDatabase &operator=(const HiiDatabase &) = delete;

  struct List {
    EFI_HII_HANDLE Handle;
    EFI_HANDLE DriverHandle;
    std::vector<UINT8> Bytes;
    HiiPackageListView View;
    uint64_t Updates = 0;
  };

  EFI_HII_DATABASE_PROTOCOL *Protocol() { return &Record_.Protocol; }
  // The lists registered now, in registration order.
  const std::vector<std::unique_ptr<List>> &Lists() const { return Lists_; }
  List *Find(EFI_HII_HANDLE Handle);
  // The first list whose form set has class Class (what a Device Manager
  // lists), or NULL.
  List *FindByClass(const EFI_GUID &Class);

  enum class Member { New, Update, Remove };
  void FailNext(Member Which, EFI_STATUS Status) { Faults_[static_cast<int>(Which)] = Status; }
  // Calls of UpdatePackageList, all lists together.
  uint64_t UpdateCalls() const { return UpdateCalls_; }

 private:
  struct Record {
    EFI_HII_DATABASE_PROTOCOL Protocol;
    HiiDatabase *Owner;
  };
  static HiiDatabase &From(const EFI_HII_DATABASE_PROTOCOL *This);
  static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                          EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle);
  static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle);
  static EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                             const EFI_HII_PACKAGE_LIST_HEADER *PackageList);
  std::optional<EFI_STATUS> TakeFault(Member Which);
  // The list's bytes, checked; nullopt (and a violation) when they do not decode.
  std::optional<std::vector<UINT8>> Checked(const EFI_HII_PACKAGE_LIST_HEADER *PackageList, const char *Member);

  Testbed &Firmware_;
  Record Record_{};
  ProducerHandle Handle_;
  std::vector<std::unique_ptr<List>> Lists_;
  uintptr_t NextHandle_ = 0x4110;
  std::optional<EFI_STATUS> Faults_[3];
  uint64_t UpdateCalls_ = 0;
};

}  // namespace testbed
