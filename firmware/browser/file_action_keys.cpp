// The details screen's actions as the browser takes them: the keys that
// move among them and the one that acts. The actions and their words are
// file_actions.h's, which the setup front end shares.
#include "browser.h"
#include "entry_name.h"
#include "file_actions.h"

BrowserAction Browser::HandleFileKey(BrowserKey Key) {
  FileActions &Actions = Actions_;
  if (Actions.Count == 0) {
    Back();
    return BrowserAction::Stay;
  }
  switch (Key) {
    case BrowserKey::Up:
      if (Actions.Selected > 0) --Actions.Selected;
      return BrowserAction::Stay;
    case BrowserKey::Down:
      if (Actions.Selected + 1 < Actions.Count) ++Actions.Selected;
      return BrowserAction::Stay;
    case BrowserKey::Open:
      break;
    default:
      Back();
      return BrowserAction::Stay;
  }
  const FileAction Chosen = Actions.Items[Actions.Selected];
  if (Chosen == FileAction::Start) return BrowserAction::StartImage;
  const LoadOptionKind Kind = Chosen == FileAction::AddBootOption ? LoadOptionKind::Boot : LoadOptionKind::Driver;
  const CHAR16 *Name = LastPathSegment(FilePath_.Get());
  const LoadOptionOutcome Outcome = AddLoadOption(Setup_.Runtime, Kind, Name, FileDevicePath_.Get());
  AddLoadOptionOutcome(Message_, Kind, Name, Outcome);
  return BrowserAction::Stay;
}
