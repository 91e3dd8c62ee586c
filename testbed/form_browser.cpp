/*
 * Plays the part of a setup browser for one package list at a time, driving the publisher's
 * Callback and logging each call. Enter binds the list handle and the access protocol that the
 * other calls depend on, then opens the first form; ChooseId and Back move on from there through
 * Close and Open. Each callback goes through Call, which tells from the list's update counter
 * whether the publisher changed its forms. Because a callback may do so, lists, forms and items
 * are looked up again by handle and id instead of being kept across calls.
 */
#include "form_browser.h"

#include "support/status_names.h"
#include "testbed.h"

namespace testbed {

namespace {

constexpr unsigned kOpeningLimit = 8;

const char *ActionName(EFI_BROWSER_ACTION Action) {
  switch (Action) {
    case EFI_BROWSER_ACTION_CHANGING: return "CHANGING";
    case EFI_BROWSER_ACTION_CHANGED: return "CHANGED";
    case EFI_BROWSER_ACTION_RETRIEVE: return "RETRIEVE";
    case EFI_BROWSER_ACTION_FORM_OPEN: return "FORM_OPEN";
    case EFI_BROWSER_ACTION_FORM_CLOSE: return "FORM_CLOSE";
    case EFI_BROWSER_ACTION_DEFAULT_STANDARD: return "DEFAULT_STANDARD";
    default: return "ACTION?";
  }
}

// Returns ids by value, so a caller can go on looping over them while the callbacks it makes
// replace the form's items. A NULL form gives an empty list, and such loops then do nothing.
std::vector<EFI_QUESTION_ID> CallbackQuestions(const HiiForm *Form) {
  std::vector<EFI_QUESTION_ID> Out;
  if (Form == nullptr) return Out;
  for (const HiiItem &Item : Form->Items) {
    if (Item.IsQuestion() && (Item.QuestionFlags & EFI_IFR_FLAG_CALLBACK) != 0) Out.push_back(Item.Question);
  }
  return Out;
}

}  // namespace

HiiDatabase::List *FormBrowser::ListShown() { return Database_.Find(Handle_); }

// Searches only the first form set of the list, the same one Enter takes its opening form from.
const HiiForm *FormBrowser::FormShown() {
  HiiDatabase::List *List = ListShown();
  if (List == nullptr || List->View.FormSets.empty()) return nullptr;
  return List->View.FormSets.front().FindForm(Form_);
}

// The result points into the list's current view, so callers take what they need from it before
// making a callback.
const HiiItem *FormBrowser::Find(EFI_QUESTION_ID Question) {
  const HiiForm *Form = FormShown();
  if (Form == nullptr) return nullptr;
  for (const HiiItem &Item : Form->Items) {
    if (Item.IsQuestion() && Item.Question == Question) return &Item;
  }
  return nullptr;
}

// Compares the list's Updates before and after the callback, so a counter going from 3 to 4 gives
// TRUE. The status plays no part: a failed callback that updated the list still counts. A list
// that is gone afterwards gives FALSE.
bool FormBrowser::Call(EFI_BROWSER_ACTION Action, EFI_QUESTION_ID Question) {
  HiiDatabase::List *List = ListShown();
  uint64_t Before = List != nullptr ? List->Updates : 0;
  EFI_IFR_TYPE_VALUE Value{};
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  const HiiItem *Item = Find(Question);
  // Worked out before the callback, while Item is still current. An id that is not on the form
  // goes out as an ACTION.
  UINT8 Type = Item != nullptr && Item->OpCode == EFI_IFR_REF_OP ? EFI_IFR_TYPE_REF : EFI_IFR_TYPE_ACTION;
  EFI_STATUS Status = Access_->Callback(Access_, Action, Question, Type, &Value, &Request);
  std::string Line = std::string(ActionName(Action)) + " " + std::to_string(Question);
  if (Status != EFI_SUCCESS) {
    const char *Name = StatusName(Status);
    Line += std::string(" -> ") + (Name != nullptr ? Name : "?");
  }
  Log_.push_back(Line);
  // Looked up afresh, since the callback may have removed or replaced the list.
  List = ListShown();
  return List != nullptr && List->Updates != Before;
}

bool FormBrowser::Enter(const EFI_GUID &Class) {
  HiiDatabase::List *List = Database_.FindByClass(Class);
  if (List == nullptr || List->View.FormSets.empty() || List->View.FormSets.front().Forms.empty()) return false;
  Access_ = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(Firmware_.Handles().Interface(List->DriverHandle, EFI_HII_CONFIG_ACCESS_PROTOCOL::Guid));
  if (Access_ == nullptr) return false;
  Handle_ = List->Handle;
  InFormSet_ = true;
  // Only the way back is forgotten; Selections_ stays, so a form entered again gets its earlier
  // selection back.
  History_.clear();
  Open(List->View.FormSets.front().Forms.front().Id);
  return true;
}

void FormBrowser::Open(EFI_FORM_ID Form) {
  Form_ = Form;
  for (unsigned Opening = 0;; ++Opening) {
    // Openings 0 to 7 run their callbacks; the check stops the ninth pass before it makes any.
    // This return skips the selection step below, so Selected_ keeps its old value.
    if (Opening == kOpeningLimit) {
      Firmware_.ReportViolation("form browser: form " + std::to_string(Form) + " was updated on every one of " +
                                std::to_string(kOpeningLimit) + " openings");
      return;
    }
    bool Updated = false;
    std::vector<EFI_QUESTION_ID> Questions = CallbackQuestions(FormShown());
    // Call stands left of the || so that it runs for every question; the other way round, the
    // first update would silence the rest.
    for (EFI_QUESTION_ID Question : Questions) Updated = Call(EFI_BROWSER_ACTION_FORM_OPEN, Question) || Updated;
    for (EFI_QUESTION_ID Question : Questions) Updated = Call(EFI_BROWSER_ACTION_RETRIEVE, Question) || Updated;
    if (!Updated) break;
    ++Reopenings_;
    // The ids are read again because the update may have changed them. Updates made during these
    // calls are not looked at: the next pass starts with Updated FALSE.
    for (EFI_QUESTION_ID Question : CallbackQuestions(FormShown())) Call(EFI_BROWSER_ACTION_DEFAULT_STANDARD, Question);
  }
  // The selection the form had, where its question still is.
  std::vector<EFI_QUESTION_ID> Questions = CallbackQuestions(FormShown());
  // Starts from the first callback question, or 0 when there is none. With questions 4097 and 4098
  // and 4098 kept, the loop below moves it to 4098; if 4098 is gone, 4097 stays.
  Selected_ = Questions.empty() ? 0 : Questions.front();
  for (const auto &Kept : Selections_) {
    if (Kept.first != Form) continue;
    for (EFI_QUESTION_ID Question : Questions) {
      if (Question == Kept.second) Selected_ = Question;
    }
  }
}

void FormBrowser::Close() {
  for (EFI_QUESTION_ID Question : CallbackQuestions(FormShown())) Call(EFI_BROWSER_ACTION_FORM_CLOSE, Question);
}

void FormBrowser::ChooseId(EFI_QUESTION_ID Question) {
  if (!InFormSet_) return;
  const HiiItem *Item = Find(Question);
  // IsRef and Target are copied now because the CHANGING callback may rebuild the form that Item
  // points into.
  bool IsRef = Item != nullptr && Item->OpCode == EFI_IFR_REF_OP;
  EFI_FORM_ID Target = IsRef ? Item->RefForm : 0;
  Selected_ = Question;
  bool Kept = false;
  // One entry per form, stored before any callback so that an Open further down finds the new
  // choice.
  for (auto &Entry : Selections_) {
    if (Entry.first == Form_) {
      Entry.second = Question;
      Kept = true;
    }
  }
  if (!Kept) Selections_.emplace_back(Form_, Question);
  bool Updated = Call(EFI_BROWSER_ACTION_CHANGING, Question);
  if (IsRef) {
    // Close and the push both work on Form_, so they must come before Open overwrites it. An
    // update made during CHANGING needs no reopening here, as the form is left anyway.
    Close();
    History_.push_back(Form_);
    Open(Target);
    return;
  }
  Updated = Call(EFI_BROWSER_ACTION_CHANGED, Question) || Updated;
  if (Updated) {
    ++Reopenings_;
    Open(Form_);
  }
}

bool FormBrowser::Choose(const std::string &Prompt) {
  HiiDatabase::List *List = ListShown();
  const HiiForm *Form = FormShown();
  if (List == nullptr || Form == nullptr) return false;
  for (const HiiItem &Item : Form->Items) {
    // rfind from position 0 matches only at the start, so this is a prefix test; an empty Prompt
    // takes the first question.
    if (!Item.IsQuestion() || List->View.Text(Item.Prompt).rfind(Prompt, 0) != 0) continue;
    ChooseId(Item.Question);
    // Returns at once, as Form and Item may no longer be valid after the callbacks.
    return true;
  }
  return false;
}

void FormBrowser::Back() {
  if (!InFormSet_) return;
  Close();
  // After entering form 1 and following a REF to form 2, History_ holds 1: the first Back opens
  // form 1, the second finds it empty and leaves the form set.
  if (History_.empty()) {
    InFormSet_ = false;
    Form_ = 0;
    return;
  }
  EFI_FORM_ID Previous = History_.back();
  History_.pop_back();
  Open(Previous);
}

std::string FormBrowser::Title() const {
  // The lookups are not const members, but nothing in the browser is changed through Self.
  auto *Self = const_cast<FormBrowser *>(this);
  HiiDatabase::List *List = Self->ListShown();
  const HiiForm *Form = Self->FormShown();
  if (List == nullptr || Form == nullptr) return {};
  return List->View.Text(Form->Title);
}

std::vector<std::string> FormBrowser::Screen() const {
  auto *Self = const_cast<FormBrowser *>(this);
  std::vector<std::string> Lines;
  HiiDatabase::List *List = Self->ListShown();
  const HiiForm *Form = Self->FormShown();
  if (List == nullptr || Form == nullptr) return Lines;
  for (const HiiItem &Item : Form->Items) {
    std::string Line = List->View.Text(Item.Prompt);
    if (Item.OpCode == EFI_IFR_TEXT_OP && Item.TextTwo != 0) Line += " | " + List->View.Text(Item.TextTwo);
    Lines.push_back(Line);
  }
  return Lines;
}

std::vector<std::string> FormBrowser::QuestionPrompts() const {
  auto *Self = const_cast<FormBrowser *>(this);
  std::vector<std::string> Out;
  HiiDatabase::List *List = Self->ListShown();
  const HiiForm *Form = Self->FormShown();
  if (List == nullptr || Form == nullptr) return Out;
  for (const HiiItem &Item : Form->Items) {
    if (Item.IsQuestion()) Out.push_back(List->View.Text(Item.Prompt));
  }
  return Out;
}

std::vector<EFI_QUESTION_ID> FormBrowser::QuestionIds() const {
  return CallbackQuestions(const_cast<FormBrowser *>(this)->FormShown());
}

}  // namespace testbed
