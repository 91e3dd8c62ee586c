#include "hii_decode.h"

#include <cstring>
#include <set>

#include "utf8.h"

namespace testbed {

namespace {

uint16_t Read16(const UINT8 *At) { return static_cast<uint16_t>(At[0] | (At[1] << 8)); }
uint32_t Read32(const UINT8 *At) { return At[0] | (At[1] << 8) | (At[2] << 16) | (static_cast<uint32_t>(At[3]) << 24); }

EFI_GUID ReadGuid(const UINT8 *At) {
  EFI_GUID Guid;
  std::memcpy(&Guid, At, sizeof(Guid));
  return Guid;
}

std::string Hex(unsigned Value) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "0x%02X", Value);
  return Text;
}

void DecodeStrings(const UINT8 *Package, size_t Length, HiiPackageListView &View) {
  auto Fail = [&](const std::string &What) { View.Errors.push_back("string package: " + What); };
  ++View.StringPackages;
  if (Length < sizeof(EFI_HII_STRING_PACKAGE_HDR) + 1) return Fail("shorter than its header");
  uint32_t HdrSize = Read32(Package + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize));
  uint32_t Blocks = Read32(Package + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset));
  if (HdrSize < sizeof(EFI_HII_STRING_PACKAGE_HDR) + 1 || HdrSize > Length) return Fail("HdrSize out of the package");
  if (Blocks < HdrSize || Blocks > Length) return Fail("StringInfoOffset out of the package");
  const char *Language = reinterpret_cast<const char *>(Package + sizeof(EFI_HII_STRING_PACKAGE_HDR));
  size_t LanguageRoom = HdrSize - sizeof(EFI_HII_STRING_PACKAGE_HDR);
  size_t LanguageLength = strnlen(Language, LanguageRoom);
  if (LanguageLength == LanguageRoom) return Fail("language name not terminated within HdrSize");
  if (LanguageLength + 1 != LanguageRoom) Fail("HdrSize is not the header and the language name");
  View.Language.assign(Language, LanguageLength);
  EFI_STRING_ID LanguageName = Read16(Package + offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName));

  EFI_STRING_ID Next = 1;
  size_t At = Blocks;
  bool Ended = false;
  while (At < Length) {
    UINT8 Type = Package[At++];
    if (Type == EFI_HII_SIBT_END) {
      Ended = true;
      break;
    }
    if (Type != EFI_HII_SIBT_STRING_UCS2) return Fail("block type " + Hex(Type) + " at " + std::to_string(At - 1));
    std::u16string Text;
    bool Terminated = false;
    while (At + 2 <= Length) {
      char16_t Unit = Read16(Package + At);
      At += 2;
      if (Unit == 0) {
        Terminated = true;
        break;
      }
      Text += Unit;
    }
    if (!Terminated) return Fail("string " + std::to_string(Next) + " runs past the package");
    View.Strings[Next++] = Text;
  }
  if (!Ended) Fail("no end block");
  else if (At != Length) Fail(std::to_string(Length - At) + " bytes after the end block");
  if (LanguageName != 0 && View.Strings.count(LanguageName) == 0) Fail("LanguageName does not resolve");
}

struct OpcodeRule {
  UINT8 OpCode;
  size_t Length;  // the record's; a form set adds its class GUIDs
};
constexpr OpcodeRule kRules[] = {
    {EFI_IFR_FORM_SET_OP, sizeof(EFI_IFR_FORM_SET)}, {EFI_IFR_FORM_OP, sizeof(EFI_IFR_FORM)},
    {EFI_IFR_SUBTITLE_OP, sizeof(EFI_IFR_SUBTITLE)}, {EFI_IFR_TEXT_OP, sizeof(EFI_IFR_TEXT)},
    {EFI_IFR_REF_OP, sizeof(EFI_IFR_REF)},           {EFI_IFR_ACTION_OP, sizeof(EFI_IFR_ACTION)},
    {EFI_IFR_END_OP, sizeof(EFI_IFR_END)},
};

void DecodeForms(const UINT8 *Package, size_t Length, HiiPackageListView &View) {
  auto Fail = [&](const std::string &What) { View.Errors.push_back("form package: " + What); };
  ++View.FormPackages;
  // What each open scope is: the opcode that opened it.
  std::vector<UINT8> Scopes;
  HiiFormSet *FormSet = nullptr;
  HiiForm *Form = nullptr;
  size_t At = sizeof(EFI_HII_PACKAGE_HEADER);
  while (At < Length) {
    if (Length - At < sizeof(EFI_IFR_OP_HEADER)) return Fail("an opcode header cut at " + std::to_string(At));
    UINT8 Op = Package[At];
    size_t OpLength = Package[At + 1] & EFI_IFR_LENGTH_MASK;
    bool Scope = (Package[At + 1] & EFI_IFR_SCOPE_BIT) != 0;
    std::string Where = "opcode " + Hex(Op) + " at " + std::to_string(At);
    if (OpLength < sizeof(EFI_IFR_OP_HEADER) || OpLength > Length - At) return Fail(Where + ": length " + std::to_string(OpLength));
    const OpcodeRule *Rule = nullptr;
    for (const OpcodeRule &Known : kRules) {
      if (Known.OpCode == Op) Rule = &Known;
    }
    if (Rule == nullptr) return Fail(Where + ": not an opcode this reader knows");
    const UINT8 *Record = Package + At;
    size_t Expected = Rule->Length;
    if (Op == EFI_IFR_FORM_SET_OP && OpLength >= sizeof(EFI_IFR_FORM_SET)) {
      Expected += sizeof(EFI_GUID) * (Record[offsetof(EFI_IFR_FORM_SET, Flags)] & EFI_IFR_FORM_SET_CLASS_GUID_COUNT_MASK);
    }
    if (OpLength != Expected) return Fail(Where + ": length " + std::to_string(OpLength) + ", its record is " + std::to_string(Expected));
    At += OpLength;

    switch (Op) {
      case EFI_IFR_FORM_SET_OP: {
        if (!Scopes.empty()) Fail(Where + ": a form set inside a scope");
        if (!Scope) Fail(Where + ": a form set without a scope");
        View.FormSets.emplace_back();
        FormSet = &View.FormSets.back();
        FormSet->Guid = ReadGuid(Record + offsetof(EFI_IFR_FORM_SET, Guid));
        FormSet->Title = Read16(Record + offsetof(EFI_IFR_FORM_SET, FormSetTitle));
        FormSet->Help = Read16(Record + offsetof(EFI_IFR_FORM_SET, Help));
        UINTN Classes = Record[offsetof(EFI_IFR_FORM_SET, Flags)] & EFI_IFR_FORM_SET_CLASS_GUID_COUNT_MASK;
        for (UINTN I = 0; I < Classes; ++I) FormSet->Classes.push_back(ReadGuid(Record + sizeof(EFI_IFR_FORM_SET) + I * sizeof(EFI_GUID)));
        break;
      }
      case EFI_IFR_FORM_OP: {
        if (Scopes.size() != 1 || Scopes[0] != EFI_IFR_FORM_SET_OP || FormSet == nullptr) Fail(Where + ": a form outside a form set");
        if (!Scope) Fail(Where + ": a form without a scope");
        if (FormSet == nullptr) return;
        FormSet->Forms.emplace_back();
        Form = &FormSet->Forms.back();
        Form->Id = Read16(Record + offsetof(EFI_IFR_FORM, FormId));
        Form->Title = Read16(Record + offsetof(EFI_IFR_FORM, FormTitle));
        break;
      }
      case EFI_IFR_END_OP:
        if (Scopes.empty()) return Fail(Where + ": an end without a scope");
        if (Scopes.back() == EFI_IFR_FORM_OP) Form = nullptr;
        if (Scopes.back() == EFI_IFR_FORM_SET_OP) FormSet = nullptr;
        Scopes.pop_back();
        break;
      default: {
        if (Form == nullptr) {
          Fail(Where + ": a statement outside a form");
          break;
        }
        HiiItem Item;
        Item.OpCode = Op;
        Item.Prompt = Read16(Record + 2);
        Item.Help = Read16(Record + 4);
        if (Op == EFI_IFR_TEXT_OP) Item.TextTwo = Read16(Record + offsetof(EFI_IFR_TEXT, TextTwo));
        if (Item.IsQuestion()) {
          const UINT8 *Question = Record + offsetof(EFI_IFR_REF, Question);
          Item.Question = Read16(Question + offsetof(EFI_IFR_QUESTION_HEADER, QuestionId));
          Item.QuestionFlags = Question[offsetof(EFI_IFR_QUESTION_HEADER, Flags)];
        }
        if (Op == EFI_IFR_REF_OP) Item.RefForm = Read16(Record + offsetof(EFI_IFR_REF, FormId));
        Form->Items.push_back(Item);
        break;
      }
    }
    if (Scope && Op != EFI_IFR_END_OP) Scopes.push_back(Op);
  }
  if (!Scopes.empty()) Fail(std::to_string(Scopes.size()) + " scopes left open");
}

// The checks that need every package read: ids and targets.
void CheckReferences(HiiPackageListView &View) {
  auto Resolves = [&](EFI_STRING_ID Id) { return View.Strings.count(Id) != 0; };
  for (const HiiFormSet &Set : View.FormSets) {
    if (!Resolves(Set.Title)) View.Errors.push_back("form set title " + std::to_string(Set.Title) + " does not resolve");
    if (!Resolves(Set.Help)) View.Errors.push_back("form set help " + std::to_string(Set.Help) + " does not resolve");
    std::set<EFI_FORM_ID> FormIds;
    for (const HiiForm &Form : Set.Forms) {
      if (Form.Id == 0 || !FormIds.insert(Form.Id).second) View.Errors.push_back("form id " + std::to_string(Form.Id) + " zero or repeated");
    }
    for (const HiiForm &Form : Set.Forms) {
      std::string Where = "form " + std::to_string(Form.Id);
      if (!Resolves(Form.Title)) View.Errors.push_back(Where + ": title does not resolve");
      std::set<EFI_QUESTION_ID> Questions;
      for (const HiiItem &Item : Form.Items) {
        std::string What = Where + ", opcode " + Hex(Item.OpCode) + " prompt " + std::to_string(Item.Prompt);
        if (!Resolves(Item.Prompt)) View.Errors.push_back(What + ": prompt does not resolve");
        if (Item.OpCode != EFI_IFR_SUBTITLE_OP && Item.Help != 0 && !Resolves(Item.Help)) View.Errors.push_back(What + ": help does not resolve");
        if (Item.TextTwo != 0 && !Resolves(Item.TextTwo)) View.Errors.push_back(What + ": second text does not resolve");
        if (!Item.IsQuestion()) continue;
        if (Item.Question == 0 || !Questions.insert(Item.Question).second) {
          View.Errors.push_back(What + ": question id " + std::to_string(Item.Question) + " zero or repeated in the form");
        }
        if (Item.OpCode == EFI_IFR_REF_OP && FormIds.count(Item.RefForm) == 0) {
          View.Errors.push_back(What + ": goes to form " + std::to_string(Item.RefForm) + ", which the form set lacks");
        }
      }
    }
  }
}

}  // namespace

const HiiForm *HiiFormSet::FindForm(EFI_FORM_ID Id) const {
  for (const HiiForm &Form : Forms) {
    if (Form.Id == Id) return &Form;
  }
  return nullptr;
}

std::string HiiPackageListView::Text(EFI_STRING_ID Id) const {
  auto Found = Strings.find(Id);
  if (Found == Strings.end()) return "<no string " + std::to_string(Id) + ">";
  return Utf8FromUtf16(Found->second);
}

HiiPackageListView DecodePackageList(const UINT8 *Bytes, size_t Size) {
  HiiPackageListView View;
  if (Bytes == nullptr || Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    View.Errors.push_back("list: shorter than its header");
    return View;
  }
  View.Guid = ReadGuid(Bytes);
  uint32_t ListLength = Read32(Bytes + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength));
  if (ListLength != Size) {
    View.Errors.push_back("list: PackageLength " + std::to_string(ListLength) + " for " + std::to_string(Size) + " bytes");
    if (ListLength > Size) return View;
  }
  size_t At = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  bool Ended = false;
  while (At < ListLength) {
    if (ListLength - At < sizeof(EFI_HII_PACKAGE_HEADER)) {
      View.Errors.push_back("list: a package header cut at " + std::to_string(At));
      return View;
    }
    uint32_t Header = Read32(Bytes + At);
    size_t Length = Header & EFI_HII_PACKAGE_LENGTH_MASK;
    UINT8 Type = static_cast<UINT8>(Header >> EFI_HII_PACKAGE_TYPE_SHIFT);
    if (Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > ListLength - At) {
      View.Errors.push_back("list: package of type " + Hex(Type) + " at " + std::to_string(At) + " has length " + std::to_string(Length));
      return View;
    }
    if (Type == EFI_HII_PACKAGE_END) {
      if (Length != sizeof(EFI_HII_PACKAGE_HEADER)) View.Errors.push_back("list: an end package of " + std::to_string(Length) + " bytes");
      if (At + Length != ListLength) View.Errors.push_back("list: packages after the end package");
      Ended = true;
      break;
    }
    if (Type == EFI_HII_PACKAGE_STRINGS) DecodeStrings(Bytes + At, Length, View);
    else if (Type == EFI_HII_PACKAGE_FORMS) DecodeForms(Bytes + At, Length, View);
    else View.Errors.push_back("list: a package of type " + Hex(Type) + " this reader does not know");
    At += Length;
  }
  if (!Ended) View.Errors.push_back("list: no end package");
  CheckReferences(View);
  return View;
}

}  // namespace testbed
