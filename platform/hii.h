// The Human Interface Infrastructure as a driver that publishes forms sees
// it (the HII chapters of the UEFI specification): package lists and their packages, the
// string package's blocks, and the IFR opcodes of a form package. Every
// record here is byte-packed in the UEFI specification, and the firmware reads
// them at the offsets asserted below. None holds a pointer or a UINTN (a
// package list's handle is the database's, never part of a record), so
// the offsets are the same on the 32-bit machines.
#pragma once

#include "uefi_base.h"

using EFI_HII_HANDLE = VOID *;
using EFI_STRING_ID = UINT16;
using EFI_QUESTION_ID = UINT16;
using EFI_FORM_ID = UINT16;
using EFI_VARSTORE_ID = UINT16;

// The form set class that the firmware's Device Manager lists.
inline constexpr EFI_GUID EFI_HII_PLATFORM_SETUP_FORMSET_GUID = {0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}};

#pragma pack(push, 1)

// --- Package lists and packages -------------------------------------

// A package list: this header, its packages, and an end package.
// PackageLength counts all of it, header included.
struct EFI_HII_PACKAGE_LIST_HEADER {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;
};
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);

// Every package starts with this: a 24-bit length (the header included)
// and a type, in one little-endian UINT32.
struct EFI_HII_PACKAGE_HEADER {
  UINT32 LengthAndType;
};
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);

inline constexpr UINT32 EFI_HII_PACKAGE_LENGTH_MASK = 0x00FFFFFF;
inline constexpr UINT32 EFI_HII_PACKAGE_TYPE_SHIFT = 24;

inline constexpr UINT8 EFI_HII_PACKAGE_FORMS = 0x02;
inline constexpr UINT8 EFI_HII_PACKAGE_STRINGS = 0x04;
inline constexpr UINT8 EFI_HII_PACKAGE_END = 0xDF;

constexpr UINT32 HiiPackageHeaderValue(UINT32 Length, UINT8 Type) {
  return (Length & EFI_HII_PACKAGE_LENGTH_MASK) | (static_cast<UINT32>(Type) << EFI_HII_PACKAGE_TYPE_SHIFT);
}

// --- String packages ------------------------------------------------

// Followed by the language's RFC 4646 name in ASCII, zero-terminated; HdrSize
// counts that too, and StringInfoOffset is where the blocks begin.
struct EFI_HII_STRING_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  UINT32 StringInfoOffset;
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;
};
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize) == 4);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset) == 8);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) == 12);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44);
static_assert(sizeof(EFI_HII_STRING_PACKAGE_HDR) == 46);

// String blocks: a type byte, then the block's own fields. Each string
// block gives the next string id, from 1.
inline constexpr UINT8 EFI_HII_SIBT_END = 0x00;
// Followed by the text in UCS-2, zero-terminated.
inline constexpr UINT8 EFI_HII_SIBT_STRING_UCS2 = 0x14;

// --- Form packages and IFR ------------------------------------------

// A form package is an EFI_HII_PACKAGE_HEADER followed by IFR opcodes.
// Each opcode starts with this header; Length (7 bits) counts the whole
// opcode, and Scope (the top bit) opens a scope that an END opcode closes.
struct EFI_IFR_OP_HEADER {
  UINT8 OpCode;
  UINT8 LengthAndScope;
};
static_assert(sizeof(EFI_IFR_OP_HEADER) == 2);

inline constexpr UINT8 EFI_IFR_LENGTH_MASK = 0x7F;
inline constexpr UINT8 EFI_IFR_SCOPE_BIT = 0x80;

inline constexpr UINT8 EFI_IFR_FORM_OP = 0x01;
inline constexpr UINT8 EFI_IFR_SUBTITLE_OP = 0x02;
inline constexpr UINT8 EFI_IFR_TEXT_OP = 0x03;
inline constexpr UINT8 EFI_IFR_ACTION_OP = 0x0C;
inline constexpr UINT8 EFI_IFR_FORM_SET_OP = 0x0E;
inline constexpr UINT8 EFI_IFR_REF_OP = 0x0F;
inline constexpr UINT8 EFI_IFR_END_OP = 0x29;

struct EFI_IFR_STATEMENT_HEADER {
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
};
static_assert(sizeof(EFI_IFR_STATEMENT_HEADER) == 4);

struct EFI_IFR_QUESTION_HEADER {
  EFI_IFR_STATEMENT_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 VarStoreInfo;  // a name's string id or an offset into the store
  UINT8 Flags;
};
static_assert(offsetof(EFI_IFR_QUESTION_HEADER, QuestionId) == 4);
static_assert(offsetof(EFI_IFR_QUESTION_HEADER, VarStoreId) == 6);
static_assert(offsetof(EFI_IFR_QUESTION_HEADER, Flags) == 10);
static_assert(sizeof(EFI_IFR_QUESTION_HEADER) == 11);

// Question flags: the driver's Callback hears of the question.
inline constexpr UINT8 EFI_IFR_FLAG_READ_ONLY = 0x01;
inline constexpr UINT8 EFI_IFR_FLAG_CALLBACK = 0x04;

// Flags holds the number of class GUIDs in its two low bits; the GUIDs
// follow the record.
struct EFI_IFR_FORM_SET {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_STRING_ID FormSetTitle;
  EFI_STRING_ID Help;
  UINT8 Flags;
};
static_assert(offsetof(EFI_IFR_FORM_SET, Guid) == 2);
static_assert(offsetof(EFI_IFR_FORM_SET, FormSetTitle) == 18);
static_assert(offsetof(EFI_IFR_FORM_SET, Help) == 20);
static_assert(offsetof(EFI_IFR_FORM_SET, Flags) == 22);
static_assert(sizeof(EFI_IFR_FORM_SET) == 23);
inline constexpr UINT8 EFI_IFR_FORM_SET_CLASS_GUID_COUNT_MASK = 0x03;

struct EFI_IFR_FORM {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  EFI_STRING_ID FormTitle;
};
static_assert(offsetof(EFI_IFR_FORM, FormId) == 2);
static_assert(sizeof(EFI_IFR_FORM) == 6);

struct EFI_IFR_SUBTITLE {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  UINT8 Flags;
};
static_assert(offsetof(EFI_IFR_SUBTITLE, Statement) == 2);
static_assert(sizeof(EFI_IFR_SUBTITLE) == 7);

struct EFI_IFR_TEXT {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  EFI_STRING_ID TextTwo;
};
static_assert(offsetof(EFI_IFR_TEXT, TextTwo) == 6);
static_assert(sizeof(EFI_IFR_TEXT) == 8);

// A REF in its first form: a question that goes to FormId of this form set.
struct EFI_IFR_REF {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
};
static_assert(offsetof(EFI_IFR_REF, Question) == 2);
static_assert(offsetof(EFI_IFR_REF, FormId) == 13);
static_assert(sizeof(EFI_IFR_REF) == 15);

// An ACTION: a question with no value, for Callback alone. QuestionConfig
// is the configuration string sent on submit; 0 sends none.
struct EFI_IFR_ACTION {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_STRING_ID QuestionConfig;
};
static_assert(offsetof(EFI_IFR_ACTION, QuestionConfig) == 13);
static_assert(sizeof(EFI_IFR_ACTION) == 15);

struct EFI_IFR_END {
  EFI_IFR_OP_HEADER Header;
};
static_assert(sizeof(EFI_IFR_END) == 2);

#pragma pack(pop)
