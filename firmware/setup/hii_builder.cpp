#include "hii_builder.h"

#include "support/memory.h"

namespace {

void PutUint16(UINT8 *At, UINT16 Value) {
  At[0] = static_cast<UINT8>(Value);
  At[1] = static_cast<UINT8>(Value >> 8);
}

// Room for an opcode of Length bytes with its header written.
UINT8 *Opcode(ByteBuffer &Out, UINT8 Op, UINTN Length, bool Scope) {
  UINT8 *At = Out.Extend(Length);
  if (At == nullptr) return nullptr;
  At[0] = Op;
  At[1] = static_cast<UINT8>(Length | (Scope ? EFI_IFR_SCOPE_BIT : 0));
  return At;
}

void PutQuestion(UINT8 *At, EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Question) {
  PutUint16(At + offsetof(EFI_IFR_QUESTION_HEADER, Header.Prompt), Prompt);
  PutUint16(At + offsetof(EFI_IFR_QUESTION_HEADER, Header.Help), Help);
  PutUint16(At + offsetof(EFI_IFR_QUESTION_HEADER, QuestionId), Question);
  // No variable store: the questions have no value to keep.
  At[offsetof(EFI_IFR_QUESTION_HEADER, Flags)] = EFI_IFR_FLAG_CALLBACK;
}

}  // namespace

// --- Strings ------------------------------------------------------------------

// String 1 names the language, as the string package header asks.
HiiStrings::HiiStrings() { AddAscii("English"); }

EFI_STRING_ID HiiStrings::Add(const CHAR16 *Text) {
  if (Failed() || Count_ == 0xFFFF) return 0;
  Blocks_.AppendByte(EFI_HII_SIBT_STRING_UCS2);
  for (UINTN I = 0; Text != nullptr && Text[I] != 0; ++I) Blocks_.AppendUint16(Text[I]);
  Blocks_.AppendUint16(0);
  if (Failed()) return 0;
  return static_cast<EFI_STRING_ID>(++Count_);
}

EFI_STRING_ID HiiStrings::AddAscii(const char *Text) {
  if (Failed() || Count_ == 0xFFFF) return 0;
  Blocks_.AppendByte(EFI_HII_SIBT_STRING_UCS2);
  for (UINTN I = 0; Text != nullptr && Text[I] != 0; ++I) Blocks_.AppendUint16(static_cast<UINT8>(Text[I]));
  Blocks_.AppendUint16(0);
  if (Failed()) return 0;
  return static_cast<EFI_STRING_ID>(++Count_);
}

// --- Opcodes ----------------------------------------------------------------------

void IfrWriter::FormSet(const EFI_GUID &Guid, EFI_STRING_ID Title, EFI_STRING_ID Help, const EFI_GUID &Class) {
  UINT8 *At = Opcode(Opcodes_, EFI_IFR_FORM_SET_OP, sizeof(EFI_IFR_FORM_SET) + sizeof(EFI_GUID), true);
  if (At == nullptr) return;
  CopyBytes(At + offsetof(EFI_IFR_FORM_SET, Guid), &Guid, sizeof(EFI_GUID));
  PutUint16(At + offsetof(EFI_IFR_FORM_SET, FormSetTitle), Title);
  PutUint16(At + offsetof(EFI_IFR_FORM_SET, Help), Help);
  At[offsetof(EFI_IFR_FORM_SET, Flags)] = 1;  // one class GUID
  CopyBytes(At + sizeof(EFI_IFR_FORM_SET), &Class, sizeof(EFI_GUID));
}

void IfrWriter::Form(EFI_FORM_ID Id, EFI_STRING_ID Title) {
  UINT8 *At = Opcode(Opcodes_, EFI_IFR_FORM_OP, sizeof(EFI_IFR_FORM), true);
  if (At == nullptr) return;
  PutUint16(At + offsetof(EFI_IFR_FORM, FormId), Id);
  PutUint16(At + offsetof(EFI_IFR_FORM, FormTitle), Title);
}

void IfrWriter::Subtitle(EFI_STRING_ID Prompt) {
  UINT8 *At = Opcode(Opcodes_, EFI_IFR_SUBTITLE_OP, sizeof(EFI_IFR_SUBTITLE), false);
  if (At == nullptr) return;
  PutUint16(At + offsetof(EFI_IFR_SUBTITLE, Statement.Prompt), Prompt);
}

void IfrWriter::Text(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_STRING_ID TextTwo) {
  UINT8 *At = Opcode(Opcodes_, EFI_IFR_TEXT_OP, sizeof(EFI_IFR_TEXT), false);
  if (At == nullptr) return;
  PutUint16(At + offsetof(EFI_IFR_TEXT, Statement.Prompt), Prompt);
  PutUint16(At + offsetof(EFI_IFR_TEXT, Statement.Help), Help);
  PutUint16(At + offsetof(EFI_IFR_TEXT, TextTwo), TextTwo);
}

void IfrWriter::Ref(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Question, EFI_FORM_ID Form) {
  UINT8 *At = Opcode(Opcodes_, EFI_IFR_REF_OP, sizeof(EFI_IFR_REF), false);
  if (At == nullptr) return;
  PutQuestion(At + offsetof(EFI_IFR_REF, Question), Prompt, Help, Question);
  PutUint16(At + offsetof(EFI_IFR_REF, FormId), Form);
}

void IfrWriter::Action(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Question) {
  UINT8 *At = Opcode(Opcodes_, EFI_IFR_ACTION_OP, sizeof(EFI_IFR_ACTION), false);
  if (At == nullptr) return;
  PutQuestion(At + offsetof(EFI_IFR_ACTION, Question), Prompt, Help, Question);
}

void IfrWriter::End() { Opcode(Opcodes_, EFI_IFR_END_OP, sizeof(EFI_IFR_END), false); }

// --- The package list ---------------------------------------------------------------

EFI_STATUS BuildPackageList(const EFI_GUID &ListGuid, const HiiStrings &Strings, const IfrWriter &Forms, ByteBuffer *Out) {
  Out->Clear();
  if (Strings.Failed() || Forms.Failed()) return EFI_OUT_OF_RESOURCES;

  Out->Append(&ListGuid, sizeof(EFI_GUID));
  Out->AppendUint32(0);  // the list's length, below

  UINTN LanguageBytes = 0;
  while (kHiiLanguage[LanguageBytes] != 0) ++LanguageBytes;
  ++LanguageBytes;
  UINTN StringHeader = sizeof(EFI_HII_STRING_PACKAGE_HDR) + LanguageBytes;
  UINTN StringPackage = StringHeader + Strings.Blocks().Size() + 1;
  UINTN FormPackage = sizeof(EFI_HII_PACKAGE_HEADER) + Forms.Opcodes().Size();
  if (StringPackage > EFI_HII_PACKAGE_LENGTH_MASK || FormPackage > EFI_HII_PACKAGE_LENGTH_MASK) return EFI_OUT_OF_RESOURCES;

  UINT8 *Header = Out->Extend(sizeof(EFI_HII_STRING_PACKAGE_HDR));
  if (Header != nullptr) {
    EFI_HII_STRING_PACKAGE_HDR Record{};
    Record.Header.LengthAndType = HiiPackageHeaderValue(static_cast<UINT32>(StringPackage), EFI_HII_PACKAGE_STRINGS);
    Record.HdrSize = static_cast<UINT32>(StringHeader);
    Record.StringInfoOffset = static_cast<UINT32>(StringHeader);
    Record.LanguageName = kHiiLanguageNameString;
    CopyBytes(Header, &Record, sizeof(Record));
  }
  Out->Append(kHiiLanguage, LanguageBytes);
  Out->Append(Strings.Blocks().Bytes(), Strings.Blocks().Size());
  Out->AppendByte(EFI_HII_SIBT_END);

  Out->AppendUint32(HiiPackageHeaderValue(static_cast<UINT32>(FormPackage), EFI_HII_PACKAGE_FORMS));
  Out->Append(Forms.Opcodes().Bytes(), Forms.Opcodes().Size());

  Out->AppendUint32(HiiPackageHeaderValue(sizeof(EFI_HII_PACKAGE_HEADER), EFI_HII_PACKAGE_END));
  if (Out->Failed()) {
    Out->Clear();
    return EFI_OUT_OF_RESOURCES;
  }
  Out->PatchUint32(offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), static_cast<UINT32>(Out->Size()));
  return EFI_SUCCESS;
}
