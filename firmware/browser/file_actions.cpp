#include "file_actions.h"


FileActions OfferedFileActions(const PeImageCheck &Check, bool CanWriteOptions) {
  FileActions Actions;
  if (!IsStartableImage(Check)) return Actions;
  Actions.Items[Actions.Count++] = FileAction::Start;
  if (!CanWriteOptions) return Actions;
  Actions.Items[Actions.Count++] = FileAction::AddBootOption;
  if (Check.Verdict == PE_IMAGE_VERDICT::Driver) Actions.Items[Actions.Count++] = FileAction::AddDriverOption;
  return Actions;
}

const char *FileActionLabel(FileAction Action) {
  switch (Action) {
    case FileAction::Start: return "Start this image";
    case FileAction::AddBootOption: return "Add as a boot option";
    case FileAction::AddDriverOption: return "Add as a driver option";
  }
  return "";
}

const char *FileActionHint(FileAction Action) {
  switch (Action) {
    case FileAction::Start: return "A UEFI image: Enter starts it, and the browser comes back when it returns.";
    case FileAction::AddBootOption: return "Enter writes a Boot#### option for this file, first in BootOrder.";
    case FileAction::AddDriverOption: return "Enter writes a Driver#### option for this file, first in DriverOrder.";
  }
  return "";
}

void AddLoadOptionOutcome(ScreenLine &Out, LoadOptionKind Kind, const CHAR16 *Name, const LoadOptionOutcome &Outcome) {
  const bool Boot = Kind == LoadOptionKind::Boot;
  if (EFI_ERROR(Outcome.Status)) {
    Out.Add(Boot ? "Adding a boot option failed: " : "Adding a driver option failed: ");
    AddStatus(Out, Outcome.Status);
    Out.Add(". Nothing was changed.");
    return;
  }
  const LOAD_OPTION_NAME Option = LoadOptionName(Kind, Outcome.Number);
  if (Outcome.AlreadyPresent) {
    Out.Add(Name);
    Out.Add(" is already ");
    Out.Add(Option.Text);
    Out.Add(".");
    return;
  }
  Out.Add("Added ");
  Out.Add(Option.Text);
  Out.Add(" for ");
  Out.Add(Name);
  Out.Add(Boot ? ", first in BootOrder." : ", first in DriverOrder.");
}

void AddImageKind(ScreenLine &Out, const PeImageCheck &Check) {
  switch (Check.Subsystem) {
    case EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION:
      Out.Add("UEFI application");
      break;
    case EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER:
      Out.Add("UEFI runtime driver");
      break;
    default:
      Out.Add("UEFI boot-service driver");
      break;
  }
  Out.Add(" for ");
  Out.Add(BuildMachineType.Name);
}

void AddImageVerdict(ScreenLine &Out, const PeImageCheck &Check) {
  Out.Add(PeImageVerdictText(Check.Verdict));
  if (Check.Verdict != PE_IMAGE_VERDICT::ReadFailed) return;
  Out.Add(": ");
  AddStatus(Out, Check.Status);
}
