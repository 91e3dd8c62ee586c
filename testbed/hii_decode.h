// Reading an HII package list as the firmware does, for tests of code that
// publishes forms: the string package of one language and the form
// package's IFR, checked record by record. Written from the HII layouts
// alone (platform/hii.h) and shared by nothing that builds packages, so a
// builder's mistake is not repeated here.
//
// What is checked, each failure one line of Errors:
//   - the list: its length, every package within it, an end package last
//   - a string package: its header sizes, a zero-terminated language name,
//     blocks of known types (UCS-2 strings, end), an end block
//   - a form package: every opcode's length is that of its record (a form
//     set with its class GUIDs), within the package; scopes balance; forms
//     lie in a form set and statements in a form; every string id a record
//     names (other than 0 where the field is optional) resolves; question
//     ids are non-zero and unique within their form; a REF's form exists
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/hii.h"

namespace testbed {

struct HiiItem {
  UINT8 OpCode = 0;
  EFI_STRING_ID Prompt = 0;
  EFI_STRING_ID Help = 0;
  EFI_STRING_ID TextTwo = 0;     // a TEXT's second column
  EFI_QUESTION_ID Question = 0;  // a REF's or an ACTION's
  UINT8 QuestionFlags = 0;
  EFI_FORM_ID RefForm = 0;  // a REF's target
  bool IsQuestion() const { return OpCode == EFI_IFR_REF_OP || OpCode == EFI_IFR_ACTION_OP; }
};

struct HiiForm {
  EFI_FORM_ID Id = 0;
  EFI_STRING_ID Title = 0;
  std::vector<HiiItem> Items;
};

struct HiiFormSet {
  EFI_GUID Guid{};
  EFI_STRING_ID Title = 0;
  EFI_STRING_ID Help = 0;
  std::vector<EFI_GUID> Classes;
  std::vector<HiiForm> Forms;

  const HiiForm *FindForm(EFI_FORM_ID Id) const;
};

struct HiiPackageListView {
  EFI_GUID Guid{};
  std::string Language;
  std::map<EFI_STRING_ID, std::u16string> Strings;
  std::vector<HiiFormSet> FormSets;
  std::vector<std::string> Errors;
  size_t StringPackages = 0;
  size_t FormPackages = 0;

  // The string as UTF-8; "<no string N>" for an id that does not resolve.
  std::string Text(EFI_STRING_ID Id) const;
};

HiiPackageListView DecodePackageList(const UINT8 *Bytes, size_t Size);

}  // namespace testbed
