// GetVariable, GetNextVariableName and SetVariable against the UEFI rules:
// arguments, the too-small protocol, deletion, access attributes, the walk
// of the store, and faults on one variable.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testbed/gtest/testbed_test.h"

namespace {

const EFI_GUID kVendor = {0x27C9629D, 0xA322, 0x4C88, {0xB1, 0x6E, 0xB6, 0xE9, 0xAA, 0xC4, 0xAA, 0x95}};
const EFI_GUID kOtherVendor = {0x27C9629E, 0xA322, 0x4C88, {0xB1, 0x6E, 0xB6, 0xE9, 0xAA, 0xC4, 0xAA, 0x95}};
constexpr UINT32 kStored = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
const std::vector<uint8_t> kData = {'S', 't', 'i', 'c', 'k', 0};

class VariablesTest : public testbed::TestbedTest {
 protected:
  VariablesTest() {
    Firmware.Variables().Set(u"Var", kVendor, kData, kStored);
    Firmware.Variables().Set(u"Empty", kVendor, {}, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  }
  EFI_RUNTIME_SERVICES *RT() { return Firmware.RuntimeServices(); }
  static CHAR16 *Name(const char16_t *Text) { return const_cast<CHAR16 *>(Text); }
};

struct GetCase {
  const char *What;
  const char16_t *Name;  // nullptr: NULL VariableName
  const EFI_GUID *Vendor;
  bool NullSize;
  UINTN Size;
  bool NullData;
  bool WithAttributes;
  EFI_STATUS Status;
  UINTN SizeAfter;
  bool AttributesWritten;
  bool DataWritten;
};

TEST_F(VariablesTest, GetVariableFollowsTheArgumentAndTooSmallRules) {
  const GetCase Cases[] = {
      {"NULL name", nullptr, &kVendor, false, 32, false, true, EFI_INVALID_PARAMETER, 32, false, false},
      {"NULL vendor", u"Var", nullptr, false, 32, false, true, EFI_INVALID_PARAMETER, 32, false, false},
      {"NULL size", u"Var", &kVendor, true, 0, false, true, EFI_INVALID_PARAMETER, 0, false, false},
      {"NULL data with room enough", u"Var", &kVendor, false, 32, true, true, EFI_INVALID_PARAMETER, 32, false, false},
      {"NULL data and size 0 asks for the size", u"Var", &kVendor, false, 0, true, true, EFI_BUFFER_TOO_SMALL, 6, true, false},
      {"too small", u"Var", &kVendor, false, 5, false, true, EFI_BUFFER_TOO_SMALL, 6, true, false},
      {"too small without attributes", u"Var", &kVendor, false, 5, false, false, EFI_BUFFER_TOO_SMALL, 6, false, false},
      {"exactly the size", u"Var", &kVendor, false, 6, false, true, EFI_SUCCESS, 6, true, true},
      {"larger than needed", u"Var", &kVendor, false, 32, false, true, EFI_SUCCESS, 6, true, true},
      {"NULL data with room for an empty variable", u"Empty", &kVendor, false, 32, true, true, EFI_INVALID_PARAMETER, 32, false, false},
      {"an empty variable into nothing", u"Empty", &kVendor, false, 0, true, true, EFI_SUCCESS, 0, true, false},
      {"missing", u"Nope", &kVendor, false, 32, false, true, EFI_NOT_FOUND, 32, false, false},
      {"same name, other vendor", u"Var", &kOtherVendor, false, 32, false, true, EFI_NOT_FOUND, 32, false, false},
  };
  for (const GetCase &Case : Cases) {
    UINT8 Buffer[32];
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    UINTN Size = Case.Size;
    UINT32 Attributes = 0xFFFFFFFF;
    EFI_STATUS Status = RT()->GetVariable(Case.Name == nullptr ? nullptr : Name(Case.Name), const_cast<EFI_GUID *>(Case.Vendor),
                                          Case.WithAttributes ? &Attributes : nullptr, Case.NullSize ? nullptr : &Size,
                                          Case.NullData ? nullptr : Buffer);
    EXPECT_EQ(Status, Case.Status) << Case.What;
    EXPECT_EQ(Size, Case.SizeAfter) << Case.What;
    if (Case.WithAttributes) {
      const UINT32 Expected = Case.Name != nullptr && std::u16string(Case.Name) == u"Empty" ? EFI_VARIABLE_BOOTSERVICE_ACCESS : kStored;
      EXPECT_EQ(Attributes, Case.AttributesWritten ? Expected : 0xFFFFFFFF) << Case.What;
    }
    EXPECT_EQ(std::memcmp(Buffer, kData.data(), kData.size()) == 0, Case.DataWritten) << Case.What;
    if (!Case.DataWritten) EXPECT_EQ(Buffer[0], 0xEE) << Case.What << ": nothing written";
  }
}

struct SetCase {
  const char *What;
  const char16_t *Name;  // nullptr: NULL VariableName
  const EFI_GUID *Vendor;
  UINT32 Attributes;
  UINTN Size;
  bool NullData;
  EFI_STATUS Status;
  bool VarRemains;  // "Var" afterwards, with its old data unless Replaced
  bool Replaced;
};

TEST_F(VariablesTest, SetVariableDeletesValidatesAndReplaces) {
  const UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS, RTA = EFI_VARIABLE_RUNTIME_ACCESS, NV = EFI_VARIABLE_NON_VOLATILE;
  const SetCase Cases[] = {
      {"size 0 deletes", u"Var", &kVendor, kStored, 0, false, EFI_SUCCESS, false, false},
      {"attributes 0 delete", u"Var", &kVendor, 0, 3, false, EFI_SUCCESS, false, false},
      {"no access bits delete", u"Var", &kVendor, NV, 3, false, EFI_SUCCESS, false, false},
      {"deleting a missing variable", u"Nope", &kVendor, kStored, 0, false, EFI_NOT_FOUND, true, false},
      {"deleting under another vendor", u"Var", &kOtherVendor, 0, 0, false, EFI_NOT_FOUND, true, false},
      {"runtime without boot-services access", u"Var", &kVendor, NV | RTA, 3, false, EFI_INVALID_PARAMETER, true, false},
      {"runtime without boot-services access, deleting", u"Var", &kVendor, RTA, 0, false, EFI_INVALID_PARAMETER, true, false},
      {"empty name", u"", &kVendor, BS, 3, false, EFI_INVALID_PARAMETER, true, false},
      {"NULL name", nullptr, &kVendor, BS, 3, false, EFI_INVALID_PARAMETER, true, false},
      {"NULL vendor", u"Var", nullptr, BS, 3, false, EFI_INVALID_PARAMETER, true, false},
      {"NULL data", u"Var", &kVendor, BS, 3, true, EFI_INVALID_PARAMETER, true, false},
      {"replaced", u"Var", &kVendor, BS | RTA, 3, false, EFI_SUCCESS, true, true},
  };
  for (const SetCase &Case : Cases) {
    Firmware.Variables().Set(u"Var", kVendor, kData, kStored);
    char New[] = "new";
    EFI_STATUS Status = RT()->SetVariable(Case.Name == nullptr ? nullptr : Name(Case.Name), const_cast<EFI_GUID *>(Case.Vendor),
                                          Case.Attributes, Case.Size, Case.NullData ? nullptr : New);
    EXPECT_EQ(Status, Case.Status) << Case.What;
    const testbed::VariableStore::Variable *Var = Firmware.Variables().Find(u"Var", kVendor);
    ASSERT_EQ(Var != nullptr, Case.VarRemains) << Case.What;
    if (Var == nullptr) continue;
    const std::vector<uint8_t> NewData = {'n', 'e', 'w'};
    EXPECT_EQ(Var->Data, Case.Replaced ? NewData : kData) << Case.What;
    EXPECT_EQ(Var->Attributes, Case.Replaced ? Case.Attributes : kStored) << Case.What;
  }
  EXPECT_EQ(Firmware.Variables().Size(), 2u) << "no failed call stored anything";
}

TEST_F(VariablesTest, FaultsHitOnlyTheNamedVariable) {
  // One letter per GetVariable call of "Var" (v), of "Var" under another
  // vendor (o, missing) or of "Nope" (n, missing): '.' success, 'N' not
  // found, 'X' the injected EFI_DEVICE_ERROR.
  auto Run = [&](const std::string &Calls) {
    std::string Outcome;
    for (char C : Calls) {
      UINT8 Buffer[32];
      UINTN Size = sizeof(Buffer);
      const char16_t *Which = C == 'n' ? u"Nope" : u"Var";
      EFI_STATUS Status = RT()->GetVariable(Name(Which), const_cast<EFI_GUID *>(C == 'o' ? &kOtherVendor : &kVendor), nullptr, &Size, Buffer);
      if (Status == EFI_DEVICE_ERROR) EXPECT_EQ(Size, sizeof(Buffer)) << "a failed call leaves the size alone";
      Outcome += Status == EFI_SUCCESS ? '.' : Status == EFI_NOT_FOUND ? 'N' : Status == EFI_DEVICE_ERROR ? 'X' : '?';
    }
    return Outcome;
  };
  Firmware.Variables().Fail(u"Var", kVendor, EFI_DEVICE_ERROR, /*Skip=*/1, /*Times=*/2);
  EXPECT_EQ(Run("vonvnvv"), ".NNXNX.");
  // A missing variable can be failed too; every call from then on.
  Firmware.Variables().Fail(u"Nope", kVendor, EFI_DEVICE_ERROR, 0, 0);
  EXPECT_EQ(Run("nvnn"), "X.XX");
  Firmware.Variables().ClearFaults();
  EXPECT_EQ(Run("nv"), "N.");
}

TEST_F(VariablesTest, SetFaultsLeaveTheStoreAsItWas) {
  char New[] = "new";
  Firmware.Variables().FailSet(u"Var", kVendor, EFI_WRITE_PROTECTED, /*Skip=*/1, /*Times=*/2);
  EXPECT_EQ(RT()->SetVariable(Name(u"Var"), const_cast<EFI_GUID *>(&kVendor), kStored, 3, New), EFI_SUCCESS);
  EXPECT_EQ(RT()->SetVariable(Name(u"Var"), const_cast<EFI_GUID *>(&kVendor), kStored, 2, New), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Firmware.Variables().Find(u"Var", kVendor)->Data, (std::vector<uint8_t>{'n', 'e', 'w'})) << "the failed write changed nothing";
  EXPECT_EQ(RT()->SetVariable(Name(u"Var"), const_cast<EFI_GUID *>(&kVendor), kStored, 0, nullptr), EFI_WRITE_PROTECTED);
  EXPECT_NE(Firmware.Variables().Find(u"Var", kVendor), nullptr) << "the failed delete deleted nothing";
  // Other variables are written; the fault was spent.
  EXPECT_EQ(RT()->SetVariable(Name(u"Other"), const_cast<EFI_GUID *>(&kVendor), kStored, 3, New), EFI_SUCCESS);
  EXPECT_EQ(RT()->SetVariable(Name(u"Var"), const_cast<EFI_GUID *>(&kVendor), kStored, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Variables().Find(u"Var", kVendor), nullptr);
}

// Every variable once, the buffer's name growing as the walk needs it.
TEST_F(VariablesTest, GetNextVariableNameWalksEveryVariableOnce) {
  Firmware.Variables().Set(u"Var", kOtherVendor, kData, kStored);
  Firmware.Variables().Set(u"ALongerNameThanEightUnits", kVendor, kData, kStored);
  std::vector<CHAR16> Buffer(4, 0);  // room for three units and the zero
  EFI_GUID Vendor{};
  std::vector<std::pair<std::u16string, bool>> Seen;  // name, under kVendor
  unsigned TooSmall = 0;
  for (int Guard = 0; Guard < 20; ++Guard) {
    UINTN Size = Buffer.size() * sizeof(CHAR16);
    EFI_STATUS Status = RT()->GetNextVariableName(&Size, Buffer.data(), &Vendor);
    if (Status == EFI_NOT_FOUND) break;
    if (Status == EFI_BUFFER_TOO_SMALL) {
      ++TooSmall;
      ASSERT_GT(Size, Buffer.size() * sizeof(CHAR16));
      Buffer.resize(Size / sizeof(CHAR16), 0);
      continue;
    }
    ASSERT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(Size, (std::u16string(Buffer.data()).size() + 1) * sizeof(CHAR16)) << "the size of the name with its zero unit";
    Seen.emplace_back(Buffer.data(), std::memcmp(&Vendor, &kVendor, sizeof(Vendor)) == 0);
  }
  std::sort(Seen.begin(), Seen.end());
  const std::vector<std::pair<std::u16string, bool>> Want = {
      {u"ALongerNameThanEightUnits", true}, {u"Empty", true}, {u"Var", false}, {u"Var", true}};
  EXPECT_EQ(Seen, Want);
  EXPECT_GE(TooSmall, 1u);
}

TEST_F(VariablesTest, GetNextVariableNameRefusesWhatIsNoPlaceInTheWalk) {
  CHAR16 Buffer[16] = {};
  EFI_GUID Vendor = kVendor;
  UINTN Size = sizeof(Buffer);
  EXPECT_EQ(RT()->GetNextVariableName(nullptr, Buffer, &Vendor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RT()->GetNextVariableName(&Size, nullptr, &Vendor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RT()->GetNextVariableName(&Size, Buffer, nullptr), EFI_INVALID_PARAMETER);
  // A name that is no variable, and one without a zero unit in the buffer.
  std::memcpy(Buffer, u"Nope", sizeof(u"Nope"));
  EXPECT_EQ(RT()->GetNextVariableName(&Size, Buffer, &Vendor), EFI_INVALID_PARAMETER);
  Size = 4 * sizeof(CHAR16);
  EXPECT_EQ(RT()->GetNextVariableName(&Size, Buffer, &Vendor), EFI_INVALID_PARAMETER);
  // After the last one: not found.
  Size = sizeof(Buffer);
  std::memcpy(Buffer, u"Var", sizeof(u"Var"));
  EXPECT_EQ(RT()->GetNextVariableName(&Size, Buffer, &Vendor), EFI_NOT_FOUND);
}

}  // namespace
