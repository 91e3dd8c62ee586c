#include "demo.h"

namespace {

// Word stands in Text between blanks or its ends.
bool HasWord(const CHAR16 *Text, const CHAR16 *Word) {
  UINTN Length = TextLength(Word);
  for (UINTN At = 0; Text[At] != 0;) {
    while (Text[At] == u' ') ++At;
    UINTN End = At;
    while (Text[End] != 0 && Text[End] != u' ') ++End;
    if (End - At == Length) {
      UINTN I = 0;
      while (I < Length && Text[At + I] == Word[I]) ++I;
      if (I == Length) return true;
    }
    At = End;
  }
  return false;
}

}  // namespace

// What FileBrowser.efi is started with: "script depth=3" from the host
// (opt/browser-options) for a run without a person, whose lines the demo
// copies to the debug port; "size=CxR" for the interactive browser.
EFI_STATUS RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  UINTN Handles = ConnectAllControllers();
  LogLine("connected ", Dec{Handles}, " handles");
  FILE_BROWSE_PROTOCOL *Browse = ShowProtocol();
  if (!Check(Browse != nullptr, u"FILE_BROWSE_PROTOCOL is installed")) return EFI_NOT_FOUND;

  CHAR16 Options[96] = {};
  HostParameter("browser-options", Options, sizeof(Options) / sizeof(Options[0]));
  LogLine("starting \\FileBrowser.efi with \"", static_cast<const CHAR16 *>(Options), "\"");
  // The browser owns the console from here; the log stays on the debug port.
  SetConsoleMirror(false);
  bool Scripted = HasWord(Options, u"script");
  if (Scripted) StartConsoleCopy();
  EFI_STATUS Status = StartApplication(ImageHandle, u"\\FileBrowser.efi", Options);
  if (Scripted) StopConsoleCopy();
  CheckStatus(Status, EFI_SUCCESS, u"FileBrowser.efi ran and returned");
  return EFI_SUCCESS;
}
