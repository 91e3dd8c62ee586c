// Asking drivers for controller names, and the three sources of a name.
#include <optional>

#include "naming_test.h"

namespace {

using namespace testbed::TopologyGuid;
using testbed::DriverImage;
using testbed::Service;
using Version = DriverImage::Version;

// --- The language chain of one driver ------------------------------------

struct Asked {
  Version Protocol;
  std::string Language;
  bool operator==(const Asked &) const = default;
};
void PrintTo(const Asked &A, std::ostream *Out) { *Out << (A.Protocol == Version::ComponentName2 ? "v2 " : "v1 ") << '"' << A.Language << '"'; }

struct ChainCase {
  const char *Name;
  bool ComponentName2;
  const char *SupportedLanguages;
  bool ComponentName;
  std::optional<Asked> Answers;  // the one call that answers, if any
  std::vector<Asked> Expected;
};
void PrintTo(const ChainCase &Case, std::ostream *Out) { *Out << Case.Name; }

const Asked V2EnUs{Version::ComponentName2, "en-US"};
const Asked V1Eng{Version::ComponentName, "eng"};
Asked V2(const char *Code) { return {Version::ComponentName2, Code}; }

class LanguageChain : public NamingTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(LanguageChain, AsksInOrderAndStopsAtTheAnswer) {
  const ChainCase &Case = GetParam();
  DriverImage &Driver = Machine.AddDriver({.Label = "driver",
                                           .ComponentName2 = Case.ComponentName2,
                                           .ComponentName = Case.ComponentName,
                                           .SupportedLanguages = Case.SupportedLanguages});
  EFI_HANDLE Controller = Machine.AddDevice("controller", testbed::PciRootNode(0), {PciIo});
  EFI_HANDLE Child = Machine.AddDevice("child", testbed::PciRootNode(1), {PciIo});
  if (Case.Answers) Driver.Answer(Case.Answers->Protocol, Controller, Child, Case.Answers->Language, u"Answer");

  CHAR16 *Name = nullptr;
  const BOOLEAN Found = AskDriverForControllerName(Driver.Handle(), Controller, Child, &Name);

  std::vector<Asked> Calls;
  for (const DriverImage::Call &Call : Driver.Calls()) {
    EXPECT_EQ(Call.Controller, Controller);
    EXPECT_EQ(Call.Child, Child);
    Calls.push_back({Call.Protocol, Call.Language});
  }
  EXPECT_EQ(Calls, Case.Expected);
  EXPECT_EQ(Found != 0, Case.Answers.has_value());
  if (Found) {
    EXPECT_EQ(std::u16string(Name), u"Answer");
    EXPECT_FALSE(Firmware.Pool().IsLive(Name)) << "the driver's own text, not a copy";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LanguageChain,
    ::testing::Values(
        ChainCase{"EnUsAnswersAtOnce", true, "en-US;en", false, V2EnUs, {V2EnUs}},
        ChainCase{"EnListRefusesEnUs", true, "en", false, V2("en"), {V2EnUs, V2("en")}},
        ChainCase{"FirstOfFrenchThenEnglish", true, "fr-FR;en-US", false, V2("fr-FR"), {V2EnUs, V2("fr-FR")}},
        ChainCase{"FrenchRefusedOlderProtocolAnswers", true, "fr-FR;en-US", true, V1Eng, {V2EnUs, V2("fr-FR"), V1Eng}},
        ChainCase{"EnUsAloneIsAskedTwice", true, "en-US", true, std::nullopt, {V2EnUs, V2EnUs, V1Eng}},
        ChainCase{"EmptyListAsksTheEmptyCode", true, "", false, std::nullopt, {V2EnUs, V2("")}},
        ChainCase{"LeadingSeparatorGivesTheEmptyCode", true, ";en", false, V2(""), {V2EnUs, V2("")}},
        ChainCase{"OnlyTheOlderProtocol", false, "en", true, V1Eng, {V1Eng}},
        ChainCase{"NullLanguageListGoesToTheOlderProtocol", true, nullptr, true, V1Eng, {V2EnUs, V1Eng}},
        ChainCase{"NullLanguageListAndNoOlderProtocol", true, nullptr, false, std::nullopt, {V2EnUs}},
        ChainCase{"NoComponentNameAtAll", false, "en", false, std::nullopt, {}}),
    [](const auto &Info) { return std::string(Info.param.Name); });

class ControllerNameTest : public NamingTest {};

TEST_F(ControllerNameTest, NoPoolForTheLanguageCopySkipsToTheOlderProtocol) {
  DriverImage &Driver = Machine.AddDriver({.Label = "driver", .ComponentName = true, .SupportedLanguages = "en"});
  EFI_HANDLE Controller = Machine.AddDevice("controller", testbed::PciRootNode(0), {PciIo});
  Driver.AnswerEverywhere(Controller, nullptr, u"Named");
  Driver.Answer(Version::ComponentName, Controller, nullptr, "eng", u"Older");
  Firmware.Pool().FailAllocation(1);
  CHAR16 *Name = nullptr;
  ASSERT_TRUE(AskDriverForControllerName(Driver.Handle(), Controller, nullptr, &Name));
  EXPECT_EQ(std::u16string(Name), u"Older");
  ASSERT_EQ(Driver.Calls().size(), 2u);
  EXPECT_EQ(Driver.Calls()[1].Protocol, Version::ComponentName);
}

// A driver that reports success without a text has not named anything: the
// chain goes on, and a lookup never copies through NULL.
TEST_F(ControllerNameTest, SuccessWithoutTextIsNoAnswer) {
  DriverImage &Driver = Machine.AddDriver({.Label = "driver", .ComponentName = true, .SupportedLanguages = "en"});
  EFI_HANDLE Controller = Machine.AddDevice("controller", testbed::PciRootNode(0), {PciIo});
  Machine.Manage(Driver, Controller, {PciIo});
  Driver.AnswerWithoutText(Version::ComponentName2, Controller, nullptr, "en-US");
  Driver.AnswerWithoutText(Version::ComponentName2, Controller, nullptr, "en");
  Driver.Answer(Version::ComponentName, Controller, nullptr, "eng", u"Older");
  EXPECT_EQ(LookUp(Controller).Name, u"Older");

  DriverImage &Silent = Machine.AddDriver({.Label = "silent"});
  EFI_HANDLE Other = Machine.AddDevice("other", testbed::PciRootNode(1), {PciIo});
  Machine.Manage(Silent, Other, {PciIo});
  Machine.AddDevicePathToText();
  Silent.AnswerWithoutText(Version::ComponentName2, Other, nullptr, "en-US");
  EXPECT_EQ(LookUp(Other).Name, u"PciRoot(0x1)");
}

// --- Where the name comes from -------------------------------------------

// Controller C managed by drivers M1, M2; C is the child of parent P,
// created there by bus driver B (which also manages P).
class NameSources : public NamingTest {
 protected:
  NameSources() {
    B = &Machine.AddDriver({.Label = "bus"});
    M1 = &Machine.AddDriver({.Label = "first manager"});
    M2 = &Machine.AddDriver({.Label = "second manager"});
    Machine.AddDevicePathToText();
    P = Machine.AddDevice("parent", testbed::PciRootNode(0), {PciRootBridgeIo});
    Machine.Manage(*B, P, {PciRootBridgeIo});
    C = Machine.AddChild(*B, P, {PciRootBridgeIo}, "controller", testbed::PciNode(0x1, 0x0), {PciIo, BlockIo});
    Machine.Manage(*M1, C, {PciIo});
    Machine.Manage(*M2, C, {BlockIo});
  }
  DriverImage *B, *M1, *M2;
  EFI_HANDLE P, C;
};

TEST_F(NameSources, ManagingDriverWinsOverTheBusDriver) {
  M2->Answer(Version::ComponentName2, C, nullptr, "en-US", u"Managed name");
  B->AnswerEverywhere(P, C, u"Bus name");
  Lookup Result = LookUp(C);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Name, u"Managed name");
  EXPECT_FALSE(B->Calls().empty()) << "every candidate is asked";
}

TEST_F(NameSources, EarlierManagingDriverWinsAndTheLaterIsStillAsked) {
  M1->AnswerEverywhere(C, nullptr, u"First");
  M2->AnswerEverywhere(C, nullptr, u"Second");
  EXPECT_EQ(LookUp(C).Name, u"First");
  ASSERT_FALSE(M2->Calls().empty());
  EXPECT_EQ(M2->Calls().back().Controller, C);
}

TEST_F(NameSources, BusDriverNamesItsChildOnTheParent) {
  B->AnswerEverywhere(P, C, u"Bus name");
  EXPECT_EQ(LookUp(C).Name, u"Bus name");
  bool AskedAsChild = false;
  for (const DriverImage::Call &Call : B->Calls()) AskedAsChild |= Call.Controller == P && Call.Child == C;
  EXPECT_TRUE(AskedAsChild);
  // M1 and M2 do not manage the parent: never asked about the child.
  for (const DriverImage::Call &Call : M1->Calls()) EXPECT_EQ(Call.Child, nullptr);
}

TEST_F(NameSources, DevicePathTextWhenNoDriverAnswers) {
  Lookup Result = LookUp(C);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Name, u"PciRoot(0x0)/Pci(0x1,0x0)");
  ASSERT_EQ(Machine.PathToText()->Calls().size(), 1u);
  const auto &Call = Machine.PathToText()->Calls()[0];
  EXPECT_TRUE(Call.WholePath);
  EXPECT_FALSE(Call.DisplayOnly);
  EXPECT_TRUE(Call.AllowShortcuts);
}

TEST_F(NameSources, NoPoolForTheFirstCopyLetsTheNextAnswerIn) {
  M1->AnswerEverywhere(C, nullptr, u"First");
  M2->AnswerEverywhere(C, nullptr, u"Second");
  // Each allocation fails in turn; the one that copies M1's answer must
  // hand the name on to M2 rather than leave it empty.
  bool SawSecond = false;
  for (uint64_t N = 1; N < 400 && !SawSecond; ++N) {
    M1->ClearCalls();
    Firmware.Pool().FailAllocation(N);
    Lookup Result = LookUp(C);
    Firmware.Pool().FailAllocation(0);
    EXPECT_EQ(Result.Status, EFI_SUCCESS);
    if (!M1->Calls().empty() && Result.Name == u"Second") SawSecond = true;
    EXPECT_TRUE(Result.HasName);
  }
  EXPECT_TRUE(SawSecond);
}

TEST_F(ControllerNameTest, NoNameWithoutDriversOrDevicePath) {
  Machine.AddDevicePathToText();
  EFI_HANDLE Bare = Machine.AddDevice("bare", {}, {BlockIo});
  Lookup Result = LookUp(Bare);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_FALSE(Result.HasName);
  EXPECT_TRUE(Machine.PathToText()->Calls().empty());
}

TEST_F(ControllerNameTest, NoNameWithoutTheDevicePathToTextProtocol) {
  EFI_HANDLE Device = Machine.AddDevice("device", testbed::PciRootNode(0), {BlockIo});
  Lookup Result = LookUp(Device);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_FALSE(Result.HasName);
  EXPECT_EQ(Firmware.Calls(Service::LocateProtocol), 1u);
}

TEST_F(ControllerNameTest, NoRelationsGoesStraightToTheDevicePath) {
  DriverImage &Bystander = Machine.AddDriver({.Label = "bystander"});
  Machine.AddDevicePathToText();
  EFI_HANDLE Device = Machine.AddDevice("device", testbed::PciRootNode(3), {BlockIo});
  EXPECT_EQ(LookUp(Device).Name, u"PciRoot(0x3)");
  EXPECT_TRUE(Bystander.Calls().empty());
  EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 1u) << "one walk for both lists, nothing per parent";
}

TEST_F(ControllerNameTest, NullNamePointerIsRefused) {
  EXPECT_EQ(LookUpControllerName(nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(AskDriverForControllerName(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(Firmware.Calls(Service::LocateHandleBuffer), 0u);
}

// The names real firmware gives around a SATA disk with two partitions.
TEST_F(ControllerNameTest, SataDiskNames) {
  testbed::SataDisk Disk = testbed::BuildSataDisk(Machine);
  EXPECT_EQ(LookUp(Disk.Disk).Name, testbed::kSataDiskName);
  EXPECT_EQ(LookUp(Disk.Controller).Name, testbed::kAhciControllerName);
  EXPECT_EQ(LookUp(Disk.Partitions[1]).Name, testbed::kFatVolumeName);
  EXPECT_EQ(LookUp(Disk.RootBridge).Name, u"PciRoot(0x0)");
  // Every driver of the disk chain was asked in its first listed language.
  bool AskedInEn = false;
  for (const DriverImage::Call &Call : Disk.AtaBus->Calls()) AskedInEn |= Call.Language == "en" && Call.Child == Disk.Disk;
  EXPECT_TRUE(AskedInEn);
}

}  // namespace
