#include "demo.h"

namespace {

struct BIT_NAME {
  UINT32 Bit;
  const char *Name;
};

constexpr BIT_NAME BitNames[] = {
    {BROWSE_OPTION_LONG_TEXT_3, "LONG_TEXT_3"},   {BROWSE_OPTION_LONG_TEXT_1, "LONG_TEXT_1"},
    {BROWSE_OPTION_SHORT_TEXT_3, "SHORT_TEXT_3"}, {BROWSE_OPTION_FILE_SUFFIX, "FILE_SUFFIX"},
    {BROWSE_OPTION_LONG_TEXT_2, "LONG_TEXT_2"},   {BROWSE_OPTION_DIRECTORY_NAME, "DIRECTORY_NAME"},
    {BROWSE_OPTION_SHORT_TEXT_2, "SHORT_TEXT_2"}, {BROWSE_OPTION_DEFAULT, "DEFAULT"},
};

void ShowField(const char *Name, UINTN Offset, const CHAR16 *Field, UINTN Units) {
  UINTN Length = 0;
  while (Length < Units && Field[Length] != 0) ++Length;
  LogLine("  ", Hex{Offset, 3}, " ", Name, " [", Dec{Units}, "] \"", TextField{Field, Units}, "\" (", Dec{Length},
          " units)");
}

}  // namespace

void ShowOptionArea(const FILE_BROWSE_PROTOCOL *Browse) {
  Log("  0x020 Options ", Hex{Browse->Options, 2}, " =");
  for (const BIT_NAME &Bit : BitNames) {
    if ((Browse->Options & Bit.Bit) != 0) Log(" ", Bit.Name);
  }
  LogEndLine();
  ShowField("LongText1          ", 0x024, Browse->LongText1, 96);
  ShowField("FileSuffixFilter   ", 0x0E4, Browse->FileSuffixFilter, 16);
  ShowField("LongText2          ", 0x104, Browse->LongText2, 96);
  ShowField("ShortText2         ", 0x1C4, Browse->ShortText2, 16);
  ShowField("LongText3          ", 0x1E4, Browse->LongText3, 96);
  ShowField("DirectoryNameFilter", 0x2A4, Browse->DirectoryNameFilter, 96);
}

void ShowSetOptions(FILE_BROWSE_PROTOCOL *Browse) {
  CHAR16 Suffix[] = u".efi";
  EFI_STATUS Status =
      Browse->SetBrowseOptions(Browse, BROWSE_OPTION_FILE_SUFFIX, nullptr, Suffix, nullptr, nullptr, nullptr, nullptr);
  LogLine("SetBrowseOptions(FILE_SUFFIX, \".efi\"): ", StatusText{Status});
  ShowOptionArea(Browse);

  Status = Browse->SetBrowseOptions(Browse, BROWSE_OPTION_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  LogLine("SetBrowseOptions(DEFAULT) resets the bits, keeps the texts: ", StatusText{Status});
  ShowOptionArea(Browse);
}
