// SetBrowseOptions: bits, limits, reset, and the shared option area.
#include <string>

#include "common/driver_test.h"
#include "common/option_cases.h"

namespace {

class OptionsTest : public DriverTest {
 protected:
  void SetUp() override { StartDriver(); }

  // Calls through the protocol with one text for every argument that the
  // bits read; This alternates between the real pointer and NULL, which the
  // operation must not look at.
  EFI_STATUS Set(UINT32 Bits, const CHAR16 *Text) {
    auto *T = const_cast<CHAR16 *>(Text);
    FILE_BROWSE_PROTOCOL *This = (++Calls % 2) ? Protocol : nullptr;
    return Protocol->SetBrowseOptions(This, Bits, T, T, T, T, T, T);
  }

  static std::u16string Units(const CHAR16 *Field, size_t Count) { return std::u16string(Field, Count); }
  static std::u16string Text(size_t Length) {
    std::u16string S;
    for (size_t I = 0; I < Length; ++I) S.push_back(static_cast<CHAR16>(u'a' + I % 26));
    return S;
  }

  int Calls = 0;
};

TEST_F(OptionsTest, StartsWithTheDefaultBitAndEmptyTexts) {
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT);
  EXPECT_EQ(Protocol, &DriverInstance->Protocol);
  // Everything from LongText1 to the end of DirectoryNameFilter is zero.
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Protocol);
  for (UINTN I = 0x24; I < 0x364; ++I) ASSERT_EQ(Bytes[I], 0) << "offset " << I;
}

using cases::OptionBit;

class OptionLimits : public OptionsTest, public ::testing::WithParamInterface<OptionBit> {};

// Each bit takes a text of its longest length and turns away one unit more,
// leaving bit and field as they were.
TEST_P(OptionLimits, AcceptsTheLongestTextAndRefusesOneMore) {
  const OptionBit Case = GetParam();
  auto *Field = reinterpret_cast<CHAR16 *>(reinterpret_cast<UINT8 *>(Protocol) + Case.FieldOffset);

  std::u16string Longest = Text(Case.Longest);
  EXPECT_EQ(Set(Case.Bit, Longest.c_str()), EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT | Case.Bit);
  std::u16string Expected = Longest + std::u16string(Case.FieldUnits - Longest.size(), 0);
  EXPECT_EQ(Units(Field, Case.FieldUnits), Expected);

  Set(BROWSE_OPTION_DEFAULT, nullptr);
  std::u16string TooLong = u"Z" + Text(Case.Longest);
  EXPECT_EQ(Set(Case.Bit, TooLong.c_str()), EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT);
  EXPECT_EQ(Units(Field, Case.FieldUnits), Expected);
}

INSTANTIATE_TEST_SUITE_P(EveryBit, OptionLimits, ::testing::ValuesIn(cases::kOptionBits),
                         [](const ::testing::TestParamInfo<OptionBit> &Info) { return "Bit" + std::to_string(Info.param.Bit); });

TEST_F(OptionsTest, SuffixIsStoredWithZeroPadding) {
  Set(BROWSE_OPTION_FILE_SUFFIX, u".efi");
  EXPECT_EQ(Units(Protocol->FileSuffixFilter, 16), std::u16string(u".efi") + std::u16string(12, 0));
}

TEST_F(OptionsTest, ResetRestoresTheDefaultAndKeepsTheTexts) {
  Set(BROWSE_OPTION_FILE_SUFFIX | BROWSE_OPTION_DIRECTORY_NAME, u"EFI");
  ASSERT_EQ(Protocol->Options, 0xA8u);
  // The texts are not read on a reset, so NULL is fine.
  EXPECT_EQ(Protocol->SetBrowseOptions(nullptr, BROWSE_OPTION_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, BROWSE_OPTION_DEFAULT);
  EXPECT_EQ(std::u16string(Protocol->FileSuffixFilter), u"EFI");
  EXPECT_EQ(std::u16string(Protocol->DirectoryNameFilter), u"EFI");
}

TEST_F(OptionsTest, DefaultBitAmongOthersIsNotAReset) {
  Set(BROWSE_OPTION_FILE_SUFFIX, u".efi");
  EXPECT_EQ(Set(0x81, u"third"), EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, 0x89u);
  EXPECT_EQ(std::u16string(Protocol->LongText3), u"third");
}

TEST_F(OptionsTest, ZeroAndHighBitsChangeNothing) {
  Set(BROWSE_OPTION_LONG_TEXT_1, u"kept");
  for (UINT32 Bits : {0x0u, 0x100u, 0x80000000u, 0xFF00u}) {
    EXPECT_EQ(Set(Bits, u"other"), EFI_SUCCESS);
    EXPECT_EQ(Protocol->Options, 0x82u) << std::hex << Bits;
    EXPECT_EQ(std::u16string(Protocol->LongText1), u"kept");
    EXPECT_EQ(Protocol->LongText2[0], 0);
  }
}

TEST_F(OptionsTest, EmptyTextIsAcceptedAndClearsTheUnitsItsBitWrites) {
  Set(BROWSE_OPTION_LONG_TEXT_3, Text(40).c_str());
  Set(BROWSE_OPTION_SHORT_TEXT_3, u"");
  EXPECT_EQ(Protocol->Options, 0x85u);
  EXPECT_EQ(Units(Protocol->LongText3, 16), std::u16string(16, 0));
  // 0x04 writes only the first 16 units; the rest keeps the old text.
  EXPECT_EQ(Units(Protocol->LongText3 + 16, 24), Text(40).substr(16));

  Set(BROWSE_OPTION_DIRECTORY_NAME, u"x");
  Set(BROWSE_OPTION_DIRECTORY_NAME, u"");
  EXPECT_EQ(Units(Protocol->DirectoryNameFilter, 96), std::u16string(96, 0));
}

TEST_F(OptionsTest, SecondTextReplacesTheFirst) {
  Set(BROWSE_OPTION_FILE_SUFFIX, u".efi");
  Set(BROWSE_OPTION_FILE_SUFFIX, u".nsh");
  EXPECT_EQ(std::u16string(Protocol->FileSuffixFilter), u".nsh");
  EXPECT_EQ(Protocol->Options, 0x88u);
}

TEST_F(OptionsTest, RefusedTextLeavesAnEarlierAcceptedOneInForce) {
  Set(BROWSE_OPTION_FILE_SUFFIX, u".efi");
  Set(BROWSE_OPTION_FILE_SUFFIX, u".toolong");
  EXPECT_EQ(Protocol->Options, 0x88u);
  EXPECT_EQ(std::u16string(Protocol->FileSuffixFilter), u".efi");
}

TEST_F(OptionsTest, LongAndShortText3SplitOnTheShortLimit) {
  EXPECT_EQ(Set(BROWSE_OPTION_LONG_TEXT_3 | BROWSE_OPTION_SHORT_TEXT_3, u"0123456789"), EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, 0x81u);
  EXPECT_EQ(Units(Protocol->LongText3, 96), std::u16string(u"0123456789") + std::u16string(86, 0));
}

TEST_F(OptionsTest, AllSevenBitsWithShortTextsGiveFF) {
  EXPECT_EQ(Set(0x7F, u"seven77"), EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, 0xFFu);
  for (const CHAR16 *Field : {Protocol->LongText1, Protocol->FileSuffixFilter, Protocol->LongText2, Protocol->ShortText2,
                              Protocol->LongText3, Protocol->DirectoryNameFilter}) {
    EXPECT_EQ(std::u16string(Field), u"seven77");
  }
}

TEST_F(OptionsTest, EachTextArgumentLandsInItsOwnField) {
  auto C = [](const CHAR16 *T) { return const_cast<CHAR16 *>(T); };
  EXPECT_EQ(Protocol->SetBrowseOptions(Protocol, 0x7B, C(u"L1"), C(u"FS"), C(u"L2"), C(u"S2"), C(u"L3"), C(u"DN")), EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, 0xFBu);
  EXPECT_EQ(std::u16string(Protocol->LongText1), u"L1");
  EXPECT_EQ(std::u16string(Protocol->FileSuffixFilter), u"FS");
  EXPECT_EQ(std::u16string(Protocol->LongText2), u"L2");
  EXPECT_EQ(std::u16string(Protocol->ShortText2), u"S2");
  EXPECT_EQ(std::u16string(Protocol->LongText3), u"L3");
  EXPECT_EQ(std::u16string(Protocol->DirectoryNameFilter), u"DN");
}

// A set bit whose text pointer is NULL is turned away like an over-long text,
// instead of being read through NULL.
TEST_F(OptionsTest, NullTextForASetBitIsTurnedAway) {
  Set(BROWSE_OPTION_FILE_SUFFIX, u".efi");
  EXPECT_EQ(Protocol->SetBrowseOptions(nullptr, BROWSE_OPTION_FILE_SUFFIX | BROWSE_OPTION_LONG_TEXT_1, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, 0x88u);
  EXPECT_EQ(std::u16string(Protocol->FileSuffixFilter), u".efi");
  // Texts of clear bits are not read at all.
  EXPECT_EQ(Protocol->SetBrowseOptions(nullptr, BROWSE_OPTION_LONG_TEXT_2, nullptr, nullptr, const_cast<CHAR16 *>(u"two"), nullptr,
                                       nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Protocol->Options, 0x98u);
}

TEST_F(OptionsTest, SetsNothingInThePool) {
  Firmware.ResetCalls();
  Set(0x7F, u"abc");
  Set(BROWSE_OPTION_DEFAULT, nullptr);
  EXPECT_EQ(Firmware.Calls(testbed::Service::AllocatePool), 0u);
  EXPECT_EQ(Firmware.UnsupportedCalls(), 0u);
}

}  // namespace
