// The load-option writer: the bytes of the option it writes, the number it
// picks, the order it puts the number in, the option it will not write
// twice, and the store as it was after any failure.
#include <string>
#include <vector>

#include "devicepath/load_option.h"
#include "testbed/device_path_nodes.h"
#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::Service;
using Bytes = std::vector<UINT8>;

const EFI_GUID kOtherVendor = {0x27C9629D, 0xA322, 0x4C88, {0xB1, 0x6E, 0xB6, 0xE9, 0xAA, 0xC4, 0xAA, 0x95}};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

Bytes PathOf(const std::u16string &File) {
  return testbed::Terminated(testbed::Join(testbed::Join(testbed::PciRootNode(0), testbed::SataNode(0, 0xFFFF, 0)),
                                           testbed::FilePathNode(File)));
}

void Put16(Bytes &Out, UINT16 Value) {
  Out.push_back(static_cast<UINT8>(Value));
  Out.push_back(static_cast<UINT8>(Value >> 8));
}

// EFI_LOAD_OPTION as the specification lays it out, field by field.
Bytes OptionOf(UINT32 Attributes, const std::u16string &Description, const Bytes &Path, const Bytes &Optional = {}) {
  Bytes Out;
  Put16(Out, static_cast<UINT16>(Attributes));
  Put16(Out, static_cast<UINT16>(Attributes >> 16));
  Put16(Out, static_cast<UINT16>(Path.size()));
  for (char16_t Unit : Description) Put16(Out, Unit);
  Put16(Out, 0);
  Out.insert(Out.end(), Path.begin(), Path.end());
  Out.insert(Out.end(), Optional.begin(), Optional.end());
  return Out;
}

Bytes OrderOf(std::initializer_list<UINT16> Numbers) {
  Bytes Out;
  for (UINT16 Number : Numbers) Put16(Out, Number);
  return Out;
}

class LoadOptionTest : public testbed::TestbedTest {
 protected:
  testbed::VariableStore &Store() { return Firmware.Variables(); }
  void SetGlobal(const std::u16string &Name, Bytes Data) { Store().Set(Name, EFI_GLOBAL_VARIABLE, std::move(Data), kNvBsRt); }
  const testbed::VariableStore::Variable *Global(const std::u16string &Name) { return Store().Find(Name, EFI_GLOBAL_VARIABLE); }

  LoadOptionOutcome Add(LoadOptionKind Kind, const Bytes &Path, const CHAR16 *Description = u"hello.efi") {
    return AddLoadOption(Firmware.RuntimeServices(), Kind, Description, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()));
  }

  const Bytes Hello = PathOf(u"\\hello.efi");
};

TEST_F(LoadOptionTest, NamesAreThePrefixAndFourUpperCaseDigits) {
  EXPECT_EQ(std::u16string(LoadOptionName(LoadOptionKind::Boot, 3).Text), u"Boot0003");
  EXPECT_EQ(std::u16string(LoadOptionName(LoadOptionKind::Driver, 0xBEEF).Text), u"DriverBEEF");
  EXPECT_EQ(std::u16string(LoadOptionOrderName(LoadOptionKind::Driver)), u"DriverOrder");
  struct Case {
    const char16_t *Name;
    LoadOptionKind Kind;
    bool Is;
    UINT16 Number;
  } const Cases[] = {
      {u"Boot001A", LoadOptionKind::Boot, true, 0x1A},   {u"DriverFFFF", LoadOptionKind::Driver, true, 0xFFFF},
      {u"Boot001a", LoadOptionKind::Boot, false, 0},     {u"Boot01A", LoadOptionKind::Boot, false, 0},
      {u"Boot001A0", LoadOptionKind::Boot, false, 0},    {u"BootOrder", LoadOptionKind::Boot, false, 0},
      {u"Driver0001", LoadOptionKind::Boot, false, 0},   {u"boot0001", LoadOptionKind::Boot, false, 0},
  };
  for (const Case &C : Cases) {
    UINT16 Number = 0x5555;
    EXPECT_EQ(LoadOptionNumber(C.Kind, reinterpret_cast<const CHAR16 *>(C.Name), &Number), C.Is) << std::string(C.Name, C.Name + 10);
    if (C.Is) EXPECT_EQ(Number, C.Number);
  }
}

TEST_F(LoadOptionTest, AnEmptyStoreGetsOptionZeroByteForByteAndAnOrderOfIt) {
  for (LoadOptionKind Kind : {LoadOptionKind::Boot, LoadOptionKind::Driver}) {
    const bool Boot = Kind == LoadOptionKind::Boot;
    SCOPED_TRACE(Boot ? "Boot" : "Driver");
    const LoadOptionOutcome Outcome = Add(Kind, Hello);
    EXPECT_EQ(Outcome.Status, EFI_SUCCESS);
    EXPECT_EQ(Outcome.Number, 0);
    EXPECT_FALSE(Outcome.AlreadyPresent);
    const auto *Option = Global(Boot ? u"Boot0000" : u"Driver0000");
    ASSERT_NE(Option, nullptr);
    EXPECT_EQ(Option->Data, OptionOf(LOAD_OPTION_ACTIVE, u"hello.efi", Hello));
    EXPECT_EQ(Option->Attributes, kNvBsRt);
    const auto *Order = Global(Boot ? u"BootOrder" : u"DriverOrder");
    ASSERT_NE(Order, nullptr);
    EXPECT_EQ(Order->Data, OrderOf({0}));
    EXPECT_EQ(Order->Attributes, kNvBsRt);
  }
  EXPECT_EQ(Store().Size(), 4u) << "the two options and their orders, nothing else";
}

TEST_F(LoadOptionTest, TakesTheLowestFreeNumberAndPutsItFirst) {
  SetGlobal(u"Boot0000", OptionOf(LOAD_OPTION_ACTIVE, u"a", PathOf(u"\\a.efi")));
  SetGlobal(u"Boot0001", OptionOf(LOAD_OPTION_ACTIVE, u"b", PathOf(u"\\b.efi")));
  SetGlobal(u"Boot0003", OptionOf(LOAD_OPTION_ACTIVE, u"c", PathOf(u"\\c.efi")));
  // None of these holds number 2 of the boot options.
  SetGlobal(u"Driver0002", OptionOf(LOAD_OPTION_ACTIVE, u"d", PathOf(u"\\d.efi")));
  SetGlobal(u"boot0002", {1});
  SetGlobal(u"Boot00020", {1});
  Store().Set(u"Boot0002", kOtherVendor, {1}, kNvBsRt);
  // The order names 2 already (a stale entry): it is not named twice.
  SetGlobal(u"BootOrder", OrderOf({3, 2, 1, 0}));
  const LoadOptionOutcome Outcome = Add(LoadOptionKind::Boot, Hello);
  EXPECT_EQ(Outcome.Status, EFI_SUCCESS);
  EXPECT_EQ(Outcome.Number, 2);
  ASSERT_NE(Global(u"Boot0002"), nullptr);
  EXPECT_EQ(Global(u"Boot0002")->Data, OptionOf(LOAD_OPTION_ACTIVE, u"hello.efi", Hello));
  EXPECT_EQ(Global(u"BootOrder")->Data, OrderOf({2, 3, 1, 0}));
  // The next one past a full run.
  EXPECT_EQ(Add(LoadOptionKind::Boot, PathOf(u"\\e.efi")).Number, 4);
  EXPECT_EQ(Global(u"BootOrder")->Data, OrderOf({4, 2, 3, 1, 0}));
}

TEST_F(LoadOptionTest, AnOptionHoldingTheSamePathIsNotWrittenAgain) {
  struct Case {
    const char *What;
    Bytes Existing;  // Boot0003's value
    bool Duplicate;
  } const Cases[] = {
      {"the same option", OptionOf(LOAD_OPTION_ACTIVE, u"hello.efi", Hello), true},
      {"another description, inactive, with optional data", OptionOf(0, u"Greeting", Hello, {1, 2, 3}), true},
      {"the path and a second one behind it", OptionOf(LOAD_OPTION_ACTIVE, u"x", testbed::Join(Hello, PathOf(u"\\y.efi"))), true},
      {"another file", OptionOf(LOAD_OPTION_ACTIVE, u"hello.efi", PathOf(u"\\hello2.efi")), false},
      {"the volume alone", OptionOf(LOAD_OPTION_ACTIVE, u"x", testbed::Terminated(testbed::PciRootNode(0))), false},
      {"a malformed option", {1, 0, 0, 0, 0xFF, 0xFF, 'x', 0}, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Store().Erase(u"Boot0000", EFI_GLOBAL_VARIABLE);
    Store().Erase(u"BootOrder", EFI_GLOBAL_VARIABLE);
    SetGlobal(u"Boot0003", C.Existing);
    SetGlobal(u"BootOrder", OrderOf({3}));
    // A driver option of the path does not count for boot options.
    SetGlobal(u"Driver0000", OptionOf(LOAD_OPTION_ACTIVE, u"hello.efi", Hello));
    const auto Before = Store().Contents();
    const LoadOptionOutcome Outcome = Add(LoadOptionKind::Boot, Hello);
    EXPECT_EQ(Outcome.Status, EFI_SUCCESS);
    EXPECT_EQ(Outcome.AlreadyPresent, C.Duplicate);
    EXPECT_EQ(Outcome.Number, C.Duplicate ? 3 : 0);
    if (C.Duplicate) {
      EXPECT_TRUE(Store().Contents() == Before) << "nothing written";
      EXPECT_EQ(Firmware.Calls(Service::SetVariable), 0u);
    } else {
      EXPECT_EQ(Global(u"BootOrder")->Data, OrderOf({0, 3}));
    }
    Firmware.ResetCalls();
  }
}

// Every failure leaves every variable as it was, and nothing allocated.
TEST_F(LoadOptionTest, AFailureLeavesTheStoreAsItWas) {
  struct Case {
    const char *What;
    void (*Arm)(testbed::Testbed &);
    EFI_STATUS Status;
  } const Cases[] = {
      {"the option's write", [](testbed::Testbed &F) { F.Variables().FailSet(u"Boot0002", EFI_GLOBAL_VARIABLE, EFI_OUT_OF_RESOURCES); },
       EFI_OUT_OF_RESOURCES},
      {"the order's write: the option is taken back",
       [](testbed::Testbed &F) { F.Variables().FailSet(u"BootOrder", EFI_GLOBAL_VARIABLE, EFI_WRITE_PROTECTED); }, EFI_WRITE_PROTECTED},
      {"reading the order", [](testbed::Testbed &F) { F.Variables().Fail(u"BootOrder", EFI_GLOBAL_VARIABLE, EFI_DEVICE_ERROR); },
       EFI_DEVICE_ERROR},
      {"reading an option", [](testbed::Testbed &F) { F.Variables().Fail(u"Boot0001", EFI_GLOBAL_VARIABLE, EFI_DEVICE_ERROR, 1); },
       EFI_DEVICE_ERROR},
      {"the walk of the store", [](testbed::Testbed &F) { F.FailService(Service::GetNextVariableName, EFI_DEVICE_ERROR, 2); },
       EFI_DEVICE_ERROR},
      {"the walk unsupported (after ExitBootServices)",
       [](testbed::Testbed &F) { F.FailService(Service::GetNextVariableName, EFI_UNSUPPORTED, 0, 0); }, EFI_UNSUPPORTED},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    SetGlobal(u"Boot0000", OptionOf(LOAD_OPTION_ACTIVE, u"a", PathOf(u"\\a.efi")));
    SetGlobal(u"Boot0001", OptionOf(LOAD_OPTION_ACTIVE, u"b", PathOf(u"\\b.efi")));
    SetGlobal(u"BootOrder", OrderOf({1, 0}));
    const auto Before = Store().Contents();
    C.Arm(Firmware);
    const LoadOptionOutcome Outcome = Add(LoadOptionKind::Boot, Hello);
    EXPECT_EQ(Outcome.Status, C.Status);
    EXPECT_FALSE(Outcome.AlreadyPresent);
    EXPECT_TRUE(Store().Contents() == Before) << "a variable changed";
    Store().ClearFaults();
    Firmware.ClearFaults();
  }
}

// The one case the store cannot be put back: the order's write and the
// option's delete both fail. The order is untouched, so nothing boots it.
TEST_F(LoadOptionTest, AnOptionThatCannotBeTakenBackStaysOutsideTheOrder) {
  SetGlobal(u"BootOrder", OrderOf({5}));
  Store().FailSet(u"BootOrder", EFI_GLOBAL_VARIABLE, EFI_DEVICE_ERROR);
  Store().FailSet(u"Boot0000", EFI_GLOBAL_VARIABLE, EFI_DEVICE_ERROR, /*Skip=*/1);
  const LoadOptionOutcome Outcome = Add(LoadOptionKind::Boot, Hello);
  EXPECT_EQ(Outcome.Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Outcome.Number, 0);
  ASSERT_NE(Global(u"Boot0000"), nullptr);
  EXPECT_EQ(Global(u"BootOrder")->Data, OrderOf({5}));
}

TEST_F(LoadOptionTest, APoolFailureAtAnyAllocationWritesNothing) {
  SetGlobal(u"Boot0000", OptionOf(LOAD_OPTION_ACTIVE, u"a", PathOf(u"\\a.efi")));
  SetGlobal(u"BootOrder", OrderOf({0}));
  const auto Before = Store().Contents();
  unsigned Failed = 0;
  for (uint64_t N = 1;; ++N) {
    Firmware.Pool().FailAllocation(N);
    const LoadOptionOutcome Outcome = Add(LoadOptionKind::Boot, Hello);
    Firmware.Pool().FailAllocation(0);
    if (Outcome.Status == EFI_SUCCESS) break;
    ++Failed;
    EXPECT_EQ(Outcome.Status, EFI_OUT_OF_RESOURCES) << "allocation " << N;
    EXPECT_TRUE(Store().Contents() == Before) << "allocation " << N;
  }
  EXPECT_GE(Failed, 4u) << "the option, the number table, a name, an option read, the order";
  EXPECT_EQ(Global(u"BootOrder")->Data, OrderOf({1, 0}));
}

TEST_F(LoadOptionTest, RefusesWhatIsNoOption) {
  Bytes ShortNode = Hello;
  ShortNode[2] = 3;  // the first node shorter than its header
  ShortNode[3] = 0;
  // Longer than FilePathListLength can say.
  const std::u16string Half(20000, u'a');
  const Bytes Long = testbed::Terminated(testbed::Join(testbed::FilePathNode(Half), testbed::FilePathNode(Half)));
  for (const Bytes *Path : {static_cast<const Bytes *>(&ShortNode), &Long}) {
    EXPECT_EQ(Add(LoadOptionKind::Boot, *Path).Status, EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(AddLoadOption(Firmware.RuntimeServices(), LoadOptionKind::Boot, nullptr,
                          reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Hello.data()))
                .Status,
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddLoadOption(Firmware.RuntimeServices(), LoadOptionKind::Boot, u"x", nullptr).Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddLoadOption(nullptr, LoadOptionKind::Boot, u"x", reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Hello.data())).Status,
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store().Size(), 0u);
}

}  // namespace
