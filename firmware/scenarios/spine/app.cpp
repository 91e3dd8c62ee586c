// The installed protocol as a consumer meets it: found by its GUID with the
// public header alone, the option area read straight from the record.
//
// Every SetBrowseOptions case compares the whole 868-byte record against
// the record it should leave, so a write to the wrong field, a padding unit
// left unwritten or a bit set by mistake all show. Each case runs once with
// This NULL and once with the real interface pointer: the driver must not
// depend on This.
#include "scenario.h"
#include "file_browse_protocol.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"
#include "support/owners.h"
#include "platform/protocols/loaded_image.h"

namespace {

constexpr UINTN LongUnits = 96;
constexpr UINTN ShortUnits = 16;

constinit FILE_BROWSE_PROTOCOL *Browse = nullptr;

struct TEXT_FIELD {
  const CHAR16 *Name;
  UINTN Offset;
  UINTN Units;
};

// Offsets as consumers read them, not as the header's compiler lays them out:
// the 64-bit machines' and the 32-bit machines' natural layout.
constexpr TEXT_FIELD TextFields[] = {
    {u"LongText1", LAYOUT_64_32(0x024, 0x014), LongUnits},  {u"FileSuffixFilter", LAYOUT_64_32(0x0E4, 0x0D4), ShortUnits},
    {u"LongText2", LAYOUT_64_32(0x104, 0x0F4), LongUnits},  {u"ShortText2", LAYOUT_64_32(0x1C4, 0x1B4), ShortUnits},
    {u"LongText3", LAYOUT_64_32(0x1E4, 0x1D4), LongUnits},  {u"DirectoryNameFilter", LAYOUT_64_32(0x2A4, 0x294), LongUnits},
};
constexpr UINTN OptionsOffset = LAYOUT_64_32(0x020, 0x010);
constexpr UINTN RecordBytes = LAYOUT_64_32(0x364, 0x354);
static_assert(offsetof(FILE_BROWSE_PROTOCOL, DirectoryNameFilter) + sizeof(CHAR16) * LongUnits == RecordBytes,
              "the public header's record ends where consumers expect");

UINT32 OptionsOf(const FILE_BROWSE_PROTOCOL *Record) {
  UINT32 Options;
  __builtin_memcpy(&Options, reinterpret_cast<const UINT8 *>(Record) + OptionsOffset, sizeof(Options));
  return Options;
}

const CHAR16 *FieldOf(const FILE_BROWSE_PROTOCOL *Record, const TEXT_FIELD &Field) {
  return reinterpret_cast<const CHAR16 *>(reinterpret_cast<const UINT8 *>(Record) + Field.Offset);
}

// What TextCopyPadded leaves: Text, then zero units up to Count.
void WritePadded(CHAR16 *Field, const CHAR16 *Text, UINTN Count) {
  UINTN I = 0;
  for (; I < Count && Text[I] != 0; ++I) Field[I] = Text[I];
  for (; I < Count; ++I) Field[I] = 0;
}

EFI_STATUS SetOptions(FILE_BROWSE_PROTOCOL *This, UINT32 Bits, const CHAR16 *LongText1, const CHAR16 *FileSuffix,
                      const CHAR16 *LongText2, const CHAR16 *ShortText2, const CHAR16 *LongText3, const CHAR16 *DirectoryName) {
  return Browse->SetBrowseOptions(This, Bits, const_cast<CHAR16 *>(LongText1), const_cast<CHAR16 *>(FileSuffix),
                                  const_cast<CHAR16 *>(LongText2), const_cast<CHAR16 *>(ShortText2),
                                  const_cast<CHAR16 *>(LongText3), const_cast<CHAR16 *>(DirectoryName));
}

bool CheckRecord(const FILE_BROWSE_PROTOCOL &Expected) {
  if (Check(BytesEqual(Browse, &Expected, RecordBytes), u"record holds exactly the expected options and texts")) return true;
  if (OptionsOf(Browse) != OptionsOf(&Expected)) {
    LogLine("    Options ", Hex{OptionsOf(Browse)}, ", expected ", Hex{OptionsOf(&Expected)});
  }
  for (const TEXT_FIELD &Field : TextFields) {
    if (BytesEqual(FieldOf(Browse, Field), FieldOf(&Expected, Field), Field.Units * sizeof(CHAR16))) continue;
    const CHAR16 *Got = FieldOf(Browse, Field);
    const CHAR16 *Want = FieldOf(&Expected, Field);
    UINTN First = 0;
    while (Got[First] == Want[First]) ++First;
    // The texts alone may read the same when units behind the terminator differ.
    LogLine("    ", Field.Name, " \"", TextField{Got, Field.Units}, "\", expected \"", TextField{Want, Field.Units},
            "\"; unit ", Dec{First}, " is ", Hex{Got[First], 4}, ", expected ", Hex{Want[First], 4});
  }
  if (!BytesEqual(Browse, &Expected, OptionsOffset)) LogLine("    the operation pointers changed");
  return false;
}

// One SetBrowseOptions case: always EFI_SUCCESS, and the record afterwards
// is Expected, byte for byte.
void Case(const CHAR16 *What, const FILE_BROWSE_PROTOCOL &Expected, FILE_BROWSE_PROTOCOL *This, UINT32 Bits,
          const CHAR16 *LongText1, const CHAR16 *FileSuffix, const CHAR16 *LongText2, const CHAR16 *ShortText2,
          const CHAR16 *LongText3, const CHAR16 *DirectoryName) {
  CheckScope Scope(What);
  EFI_STATUS Status = SetOptions(This, Bits, LongText1, FileSuffix, LongText2, ShortText2, LongText3, DirectoryName);
  CheckStatus(Status, EFI_SUCCESS, u"returns EFI_SUCCESS");
  CheckRecord(Expected);
}

struct TEXTS {
  CHAR16 Units47[48];
  CHAR16 Units48[49];
  CHAR16 Units40[41];
  CHAR16 Units10[11];
  CHAR16 Units8[9];
  CHAR16 Units7[8];
  CHAR16 LongA[48], LongB[48], LongC[48];
  CHAR16 ShortA[8], ShortB[8], ShortC[8];
};

void OptionCases(FILE_BROWSE_PROTOCOL *This, const TEXTS &T) {
  // Only the published 868 (852) bytes: the C record's tail padding may lie
  // outside the driver's allocation.
  FILE_BROWSE_PROTOCOL Expected;
  __builtin_memset(&Expected, 0, sizeof(Expected));
  __builtin_memcpy(&Expected, Browse, RecordBytes);

  Expected.Options = BROWSE_OPTION_DEFAULT;
  Case(u"reset with NULL texts", Expected, This, 0x80, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  Case(u"no bits change nothing", Expected, This, 0, T.Units7, T.Units7, T.Units7, T.Units7, T.Units7, T.Units7);

  Case(u"DirectoryNameFilter 48 units refused while its bit is clear", Expected, This, 0x20, nullptr, nullptr, nullptr,
       nullptr, nullptr, T.Units48);

  Expected.Options |= BROWSE_OPTION_DIRECTORY_NAME;
  WritePadded(Expected.DirectoryNameFilter, T.Units47, LongUnits);
  Case(u"DirectoryNameFilter 47 units accepted", Expected, This, 0x20, nullptr, nullptr, nullptr, nullptr, nullptr,
       T.Units47);

  Case(u"DirectoryNameFilter 48 units refused, 47-unit text and bit kept", Expected, This, 0x20, nullptr, nullptr,
       nullptr, nullptr, nullptr, T.Units48);

  Expected.Options |= BROWSE_OPTION_FILE_SUFFIX;
  WritePadded(Expected.FileSuffixFilter, T.Units7, ShortUnits);
  Case(u"FileSuffixFilter 7 units accepted", Expected, This, 0x08, nullptr, T.Units7, nullptr, nullptr, nullptr,
       nullptr);

  WritePadded(Expected.FileSuffixFilter, u".efi", ShortUnits);
  Case(u"FileSuffixFilter .efi replaces it", Expected, This, 0x08, nullptr, u".efi", nullptr, nullptr, nullptr, nullptr);
  Check(FieldHoldsPadded(Browse->FileSuffixFilter, ShortUnits, u".efi"),
        u"FileSuffixFilter .efi stored as 4 units and 12 zero units");

  Case(u"FileSuffixFilter 8 units refused", Expected, This, 0x08, nullptr, T.Units8, nullptr, nullptr, nullptr,
       nullptr);

  // Reset clears the bits only; the filter texts stay in their fields.
  Expected.Options = BROWSE_OPTION_DEFAULT;
  Case(u"reset after setting bits keeps the texts", Expected, This, 0x80, nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr);

  // 10 units fit the 96-unit field (0x01) but not its 16-unit view (0x04).
  Expected.Options |= BROWSE_OPTION_LONG_TEXT_3;
  WritePadded(Expected.LongText3, T.Units10, LongUnits);
  Case(u"0x05 with a 10-unit text sets 0x01 only", Expected, This, 0x05, nullptr, nullptr, nullptr, nullptr, T.Units10,
       nullptr);

  WritePadded(Expected.LongText3, T.Units40, LongUnits);
  Case(u"0x81 is no reset: 0x01 handled, 0x80 ignored", Expected, This, 0x81, nullptr, nullptr, nullptr, nullptr,
       T.Units40, nullptr);

  // 0x04 writes only the first 16 units; what lies behind them stays.
  Expected.Options |= BROWSE_OPTION_SHORT_TEXT_3;
  WritePadded(Expected.LongText3, T.ShortA, ShortUnits);
  Case(u"0x04 alone rewrites the first 16 units of LongText3", Expected, This, 0x04, nullptr, nullptr, nullptr,
       nullptr, T.ShortA, nullptr);

  Expected.Options |= BROWSE_OPTION_SHORT_TEXT_2;
  WritePadded(Expected.ShortText2, T.ShortB, ShortUnits);
  Case(u"ShortText2 7 units accepted", Expected, This, 0x40, nullptr, nullptr, nullptr, T.ShortB, nullptr, nullptr);

  WritePadded(Expected.ShortText2, u"", ShortUnits);
  Case(u"an empty ShortText2 accepted and the field cleared", Expected, This, 0x40, nullptr, nullptr, nullptr, u"",
       nullptr, nullptr);

  Expected.Options = BROWSE_OPTION_DEFAULT;
  Case(u"reset", Expected, This, 0x80, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  // Every text at its longest; LongText3 within the 16-unit view of 0x04.
  Expected.Options = 0xFF;
  WritePadded(Expected.LongText1, T.LongA, LongUnits);
  WritePadded(Expected.FileSuffixFilter, T.ShortA, ShortUnits);
  WritePadded(Expected.LongText2, T.LongB, LongUnits);
  WritePadded(Expected.ShortText2, T.ShortB, ShortUnits);
  WritePadded(Expected.LongText3, T.ShortC, LongUnits);
  WritePadded(Expected.DirectoryNameFilter, T.LongC, LongUnits);
  Case(u"0x7F with every text within its limit gives 0xFF", Expected, This, 0x7F, T.LongA, T.ShortA, T.LongB, T.ShortB,
       T.ShortC, T.LongC);

  Case(u"0x100 changes nothing", Expected, This, 0x100, T.Units7, T.Units7, T.Units7, T.Units7, T.Units7, T.Units7);

  Expected.Options = BROWSE_OPTION_DEFAULT;
  Case(u"reset after 0xFF keeps all six texts", Expected, This, 0x80, nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr);

  // A set bit with a NULL text is turned away like an over-long one.
  static constexpr struct {
    UINT32 Bit;
    const CHAR16 *What;
  } NullTextCases[] = {
      {0x01, u"0x01 with a NULL text refused"}, {0x02, u"0x02 with a NULL text refused"},
      {0x04, u"0x04 with a NULL text refused"}, {0x08, u"0x08 with a NULL text refused"},
      {0x10, u"0x10 with a NULL text refused"}, {0x20, u"0x20 with a NULL text refused"},
      {0x40, u"0x40 with a NULL text refused"},
  };
  for (const auto &NullText : NullTextCases) {
    Case(NullText.What, Expected, This, NullText.Bit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Bits that are set stay set when a NULL text for them is refused.
  Expected.Options |= BROWSE_OPTION_FILE_SUFFIX;
  WritePadded(Expected.FileSuffixFilter, u".efi", ShortUnits);
  Case(u"FileSuffixFilter .efi accepted", Expected, This, 0x08, nullptr, u".efi", nullptr, nullptr, nullptr, nullptr);
  Case(u"0x08 with a NULL text refused, .efi and bit kept", Expected, This, 0x08, nullptr, nullptr, nullptr, nullptr,
       nullptr, nullptr);

  Expected.Options = BROWSE_OPTION_DEFAULT;
  Case(u"final reset", Expected, This, 0x80, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// FreeEntryList is called by hand here, not through an EntryList: what it
// does with a NULL list is what is checked.
void ReleaseCases(FILE_BROWSE_PROTOCOL *This) {
  BROWSE_ENTRY *List = nullptr;
  CheckStatus(Browse->FreeEntryList(This, &List), EFI_SUCCESS, u"FreeEntryList of a NULL list returns EFI_SUCCESS");
  Check(List == nullptr, u"FreeEntryList leaves the NULL list NULL");
  CheckStatus(Browse->FreeEntryList(This, nullptr), EFI_SUCCESS, u"FreeEntryList(NULL) returns EFI_SUCCESS");
}

bool FindProtocol() {
  Browse = LocateFileBrowse();
  if (Browse == nullptr) return false;

  // Installed once, on a handle of its own, and that handle leads back to
  // the same record.
  EFI_GUID Guid = FILE_BROWSE_PROTOCOL_GUID;
  HandleBuffer Handles;
  EFI_STATUS Status = Handles.Locate(&Guid);
  CheckStatus(Status, EFI_SUCCESS, u"LocateHandleBuffer(ByProtocol) finds the protocol");
  if (!EFI_ERROR(Status)) {
    const UINTN Count = Handles.Count();
    CheckEqual(Count, 1, u"exactly one handle carries the protocol");
    VOID *OnHandle = nullptr;
    if (Count >= 1) gBootServices->HandleProtocol(Handles[0], &Guid, &OnHandle);
    Check(OnHandle == Browse, u"HandleProtocol on that handle gives the same interface");
    Check(Count >= 1 && Handles[0] != gDriverImageHandle, u"the protocol handle is not the driver's image handle");
    LogLine("protocol at ", Hex{reinterpret_cast<UINTN>(Browse)}, " on handle ",
            Hex{Count >= 1 ? reinterpret_cast<UINTN>(Handles[0]) : 0});
  }
  return true;
}

void StartUpChecks() {
  CheckScope Scope(u"after start-up");
  CheckEqual(OptionsOf(Browse), BROWSE_OPTION_DEFAULT, u"Options is 0x80");
  for (const TEXT_FIELD &Field : TextFields) {
    CheckScope FieldScope(Field.Name);
    Check(AllZero(FieldOf(Browse, Field), Field.Units * sizeof(CHAR16)), u"all units zero");
  }
  Check(Browse->GetVolumeList != nullptr, u"GetVolumeList is set");
  Check(Browse->GetDirectoryList != nullptr, u"GetDirectoryList is set");
  Check(Browse->SetBrowseOptions != nullptr, u"SetBrowseOptions is set");
  Check(Browse->FreeEntryList != nullptr, u"FreeEntryList is set");

  // The driver is linked for a base far above this machine's memory: a
  // loaded image elsewhere whose operations point into it shows that the
  // loader applied the image's relocations.
  EFI_GUID LoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL::Guid;
  VOID *Interface = nullptr;
  if (!CheckStatus(gBootServices->HandleProtocol(gDriverImageHandle, &LoadedImageGuid, &Interface), EFI_SUCCESS,
                   u"the driver image's loaded-image protocol"))
    return;
  const auto *Image = static_cast<const EFI_LOADED_IMAGE_PROTOCOL *>(Interface);
  const UINTN Low = reinterpret_cast<UINTN>(Image->ImageBase);
  const UINTN High = Low + Image->ImageSize;
  const UINTN Operations[] = {reinterpret_cast<UINTN>(Browse->GetVolumeList), reinterpret_cast<UINTN>(Browse->GetDirectoryList),
                              reinterpret_cast<UINTN>(Browse->SetBrowseOptions), reinterpret_cast<UINTN>(Browse->FreeEntryList)};
  bool Inside = true;
  for (UINTN Address : Operations) Inside = Inside && Address >= Low && Address < High;
  Check(Low != FileBrowseImageLinkBase, u"the firmware placed the driver away from the base it is linked for");
  Check(Inside, u"all four operations point into the driver image where the firmware loaded it");
  LogLine("driver image at ", Hex{Low}, " (linked for ", Hex{static_cast<UINTN>(FileBrowseImageLinkBase)}, "), ", Dec{Image->ImageSize},
          " bytes");
}

}  // namespace

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  if (!FindProtocol()) return EFI_NOT_FOUND;
  StartUpChecks();
  if (Browse->SetBrowseOptions == nullptr || Browse->FreeEntryList == nullptr) return EFI_NOT_FOUND;

  TEXTS T;
  RepeatedText(T.Units47, u'd', 47);
  RepeatedText(T.Units48, u'e', 48);
  RepeatedText(T.Units40, u'h', 40);
  RepeatedText(T.Units10, u'k', 10);
  RepeatedText(T.Units8, u'm', 8);
  RepeatedText(T.Units7, u'n', 7);
  RepeatedText(T.LongA, u'A', 47);
  RepeatedText(T.LongB, u'B', 47);
  RepeatedText(T.LongC, u'C', 47);
  RepeatedText(T.ShortA, u'a', 7);
  RepeatedText(T.ShortB, u'b', 7);
  RepeatedText(T.ShortC, u'c', 7);
  // Units outside ASCII travel through the driver unchanged.
  T.LongA[5] = u'\u00E9';
  T.ShortB[2] = u'\u4E2D';

  FILE_BROWSE_PROTOCOL *const Callers[] = {nullptr, Browse};
  const CHAR16 *const CallerNames[] = {u"This NULL", u"This real"};
  for (UINTN I = 0; I < 2; ++I) {
    CheckScope Scope(CallerNames[I]);
    OptionCases(Callers[I], T);
    ReleaseCases(Callers[I]);
  }
  return EFI_SUCCESS;
}
