#include "demo.h"

namespace {

// Word stands in Text as a whole blank-separated word.
bool HasWord(const CHAR16 *Text, const CHAR16 *Word) {
  for (UINTN Start = 0; Text[Start] != 0;) {
    UINTN End = Start;
    while (Text[End] != 0 && Text[End] != u' ') ++End;
    UINTN I = 0;
    while (Start + I < End && Word[I] != 0 && Text[Start + I] == Word[I]) ++I;
    if (Start + I == End && Word[I] == 0) return true;
    Start = Text[End] == 0 ? End : End + 1;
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
  // Only a person adds options; the scripted walk's log stays the walk.
  if (!Scripted) {
    LogFirstLoadOption(LoadOptionKind::Boot);
    LogFirstLoadOption(LoadOptionKind::Driver);
  }
  return EFI_SUCCESS;
}
