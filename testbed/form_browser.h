// A fake of the firmware's setup browser for tests of code that publishes
// forms: it shows one form of a package list in a HiiDatabase (hii_database.h)
// and calls the publisher's EFI_HII_CONFIG_ACCESS_PROTOCOL.Callback in the
// order the firmware's browser does:
//
//   a form opens      FORM_OPEN for each callback question, then RETRIEVE
//                     for each; when the package list changed meanwhile,
//                     DEFAULT_STANDARD for each and the form opens again
//   a REF is chosen   CHANGING; the form is left (FORM_CLOSE for each of
//                     its callback questions) and the REF's form opens
//   an ACTION         CHANGING, then CHANGED; when the package list
//                     changed, the form opens again
//   Esc               FORM_CLOSE for each; the form it came from opens, or
//                     the browser leaves the form set
//
// As the firmware's does, it puts the selection back on the question id it
// had on a form when that id is still there, else on the first question.
// An update on every opening of a form (a publisher that rebuilds its
// forms whenever they open) would make the firmware loop: after eight
// openings in a row the browser stops and reports a violation.
#pragma once

#include <string>
#include <vector>

#include "hii_database.h"
#include "platform/protocols/hii_config_access.h"

namespace testbed {

class FormBrowser {
 public:
  FormBrowser(Testbed &Firmware, HiiDatabase &Database) : Firmware_(Firmware), Database_(Database) {}

  // Opens the first form of the form set whose class is Class, as Device
  // Manager does when its entry is chosen. FALSE when no list has such a
  // form set or its driver handle has no configuration access protocol.
  bool Enter(const EFI_GUID &Class);
  // Enter on the question whose prompt starts with Prompt. FALSE when the
  // form shows none.
  bool Choose(const std::string &Prompt);
  // Enter on the question with this id (which need not be on the form: a
  // stale id, as a browser holding an old form would send).
  void ChooseId(EFI_QUESTION_ID Question);
  // Esc.
  void Back();

  bool InFormSet() const { return InFormSet_; }
  EFI_FORM_ID FormId() const { return Form_; }
  // The form's title and its items as the browser prints them: a prompt,
  // and a TEXT's second text after " | ".
  std::string Title() const;
  std::vector<std::string> Screen() const;
  // The prompts of the form's questions, in order, and their ids.
  std::vector<std::string> QuestionPrompts() const;
  std::vector<EFI_QUESTION_ID> QuestionIds() const;
  EFI_QUESTION_ID Selected() const { return Selected_; }
  // Every callback, "FORM_OPEN 4099" ..., and its status when not
  // EFI_SUCCESS ("DEFAULT_STANDARD 4099 -> EFI_UNSUPPORTED").
  const std::vector<std::string> &Log() const { return Log_; }
  void ClearLog() { Log_.clear(); }
  // Openings of a form caused by an update of its list.
  unsigned Reopenings() const { return Reopenings_; }

 private:
  HiiDatabase::List *ListShown();
  const HiiForm *FormShown();
  const HiiItem *Find(EFI_QUESTION_ID Question);
  // Calls Callback; TRUE when the list was updated by it.
  bool Call(EFI_BROWSER_ACTION Action, EFI_QUESTION_ID Question);
  void Open(EFI_FORM_ID Form);
  void Close();

  Testbed &Firmware_;
  HiiDatabase &Database_;
  EFI_HII_HANDLE Handle_ = nullptr;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access_ = nullptr;
  bool InFormSet_ = false;
  EFI_FORM_ID Form_ = 0;
  std::vector<EFI_FORM_ID> History_;
  std::vector<std::pair<EFI_FORM_ID, EFI_QUESTION_ID>> Selections_;
  EFI_QUESTION_ID Selected_ = 0;
  std::vector<std::string> Log_;
  unsigned Reopenings_ = 0;
};

}  // namespace testbed
