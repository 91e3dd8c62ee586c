// The package builder against the testbed's decoder, which reads packages
// from the HII layouts alone; and the decoder against packages spoiled one
// fault at a time, so that a clean decoding means something.
#include <cstring>
#include <functional>

#include "hii_builder.h"
#include "testbed/gtest/testbed_test.h"
#include "testbed/hii_decode.h"

namespace {

constexpr EFI_GUID kListGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr EFI_GUID kClass = EFI_HII_PLATFORM_SETUP_FORMSET_GUID;

class PackageDecoderTest : public testbed::TestbedTest {
 protected:
  // A form set of two forms: texts, a subtitle, a REF and an ACTION.
  std::vector<UINT8> Sample() {
    HiiStrings Strings;
    IfrWriter Forms;
    EFI_STRING_ID Title = Strings.AddAscii("File Browser");
    EFI_STRING_ID Help = Strings.Add(u"Pick a file \u00e9");
    Forms.FormSet(kListGuid, Title, Help, kClass);
    Forms.Form(1, Title);
    Forms.Subtitle(Strings.AddAscii("Volumes"));
    Forms.Ref(Strings.AddAscii("BOOT"), 0, 0x1000, 2);
    Forms.Action(Strings.AddAscii("List again"), Help, 0x1001);
    Forms.End();
    Forms.Form(2, Strings.AddAscii("Directory"));
    Forms.Text(Strings.AddAscii("Name"), 0, Strings.AddAscii("hello.efi"));
    Forms.Ref(Strings.AddAscii(".."), 0, 0x1000, 1);  // the same id in another form
    Forms.End();
    Forms.End();
    ByteBuffer List;
    EXPECT_EQ(BuildPackageList(kListGuid, Strings, Forms, &List), EFI_SUCCESS);
    return std::vector<UINT8>(List.Bytes(), List.Bytes() + List.Size());
  }

  static testbed::HiiPackageListView Decode(const std::vector<UINT8> &Bytes) { return testbed::DecodePackageList(Bytes.data(), Bytes.size()); }
};

TEST_F(PackageDecoderTest, TheBuildersListDecodesAsBuilt) {
  std::vector<UINT8> Bytes = Sample();
  testbed::HiiPackageListView View = Decode(Bytes);
  EXPECT_TRUE(View.Errors.empty()) << View.Errors.front();
  EXPECT_TRUE(GuidEquals(View.Guid, kListGuid));
  EXPECT_EQ(View.Language, "en-US");
  EXPECT_EQ(View.StringPackages, 1u);
  EXPECT_EQ(View.FormPackages, 1u);
  EXPECT_EQ(View.Text(kHiiLanguageNameString), "English");
  ASSERT_EQ(View.FormSets.size(), 1u);
  const testbed::HiiFormSet &Set = View.FormSets[0];
  EXPECT_EQ(View.Text(Set.Title), "File Browser");
  EXPECT_EQ(View.Text(Set.Help), "Pick a file \u00e9");
  ASSERT_EQ(Set.Forms.size(), 2u);
  ASSERT_EQ(Set.Forms[0].Items.size(), 3u);
  const testbed::HiiItem &Ref = Set.Forms[0].Items[1];
  EXPECT_EQ(Ref.OpCode, EFI_IFR_REF_OP);
  EXPECT_EQ(Ref.Question, 0x1000);
  EXPECT_EQ(Ref.RefForm, 2);
  EXPECT_EQ(Ref.QuestionFlags, EFI_IFR_FLAG_CALLBACK);
  EXPECT_EQ(View.Text(Set.Forms[1].Items[0].TextTwo), "hello.efi");
}

// Each case spoils the sample at one place; the decoder must say so.
TEST_F(PackageDecoderTest, FindsEachFaultOfAPackage) {
  const std::vector<UINT8> Good = Sample();
  testbed::HiiPackageListView View = Decode(Good);
  ASSERT_TRUE(View.Errors.empty());
  // Offsets into the sample: the string package follows the list header.
  const size_t Strings = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  const size_t StringLength = Good[Strings] | (Good[Strings + 1] << 8) | (Good[Strings + 2] << 16);
  const size_t Forms = Strings + StringLength;
  const size_t Ifr = Forms + sizeof(EFI_HII_PACKAGE_HEADER);
  const size_t FormSetLength = sizeof(EFI_IFR_FORM_SET) + sizeof(EFI_GUID);
  const size_t FirstForm = Ifr + FormSetLength;
  const size_t Subtitle = FirstForm + sizeof(EFI_IFR_FORM);
  const size_t FirstRef = Subtitle + sizeof(EFI_IFR_SUBTITLE);
  const size_t Action = FirstRef + sizeof(EFI_IFR_REF);

  struct Case {
    const char *What;
    std::function<void(std::vector<UINT8> &)> Spoil;
    const char *Says;
  } const Cases[] = {
      {"list length", [](std::vector<UINT8> &B) { B[16] += 1; }, "PackageLength"},
      {"no end package", [](std::vector<UINT8> &B) { B.resize(B.size() - 4); B[16] -= 4; }, "no end package"},
      {"string package longer than the list", [&](std::vector<UINT8> &B) { B[Strings + 2] = 0x10; }, "has length"},
      {"string block of an unknown type", [&](std::vector<UINT8> &B) { B[Strings + 52] = 0x15; }, "block type"},
      {"opcode length", [&](std::vector<UINT8> &B) { B[FirstRef + 1] = 16; }, "its record is 15"},
      {"form outside the form set", [&](std::vector<UINT8> &B) { B[Ifr + 1] &= EFI_IFR_LENGTH_MASK; }, "outside a form set"},
      {"a prompt that does not resolve", [&](std::vector<UINT8> &B) { B[Subtitle + 2] = 0xEE; }, "prompt does not resolve"},
      {"a question id twice in a form", [&](std::vector<UINT8> &B) { B[Action + 6] = 0x00; }, "zero or repeated"},
      {"a REF to a missing form", [&](std::vector<UINT8> &B) { B[FirstRef + 13] = 9; }, "which the form set lacks"},
      {"the form set's scope left open",
       [&](std::vector<UINT8> &B) {
         // The last END goes, and both lengths follow.
         B.erase(B.end() - 6, B.end() - 4);
         B[Forms] -= 2;
         B[16] -= 2;
       },
       "scopes left open"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<UINT8> Bytes = Good;
    C.Spoil(Bytes);
    testbed::HiiPackageListView Spoiled = Decode(Bytes);
    ASSERT_FALSE(Spoiled.Errors.empty());
    bool Said = false;
    for (const std::string &Error : Spoiled.Errors) Said = Said || Error.find(C.Says) != std::string::npos;
    EXPECT_TRUE(Said) << Spoiled.Errors.front();
  }
}

}  // namespace
