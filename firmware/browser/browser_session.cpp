#include "browser_session.h"

#include "platform/protocols/loaded_image.h"
#include "platform/protocols/simple_text_input.h"
#include "platform/protocols/simple_text_output.h"
#include "browser.h"
#include "screen_console.h"
#include "terminal_keys.h"
#include "text_mode.h"

namespace {

constexpr EFI_GUID kFileBrowseGuid = FILE_BROWSE_PROTOCOL_GUID;

// How long the rest of an escape sequence may take to follow its ESC, in
// 100 ns units. The terminal driver hands a sequence on all at once; the
// margin is for a slow serial line.
constexpr UINT64 kSequenceWait = 1000000;  // 100 ms

// Too large for a firmware stack: the model, the frame being drawn and the
// frame on the screen. Nothing destroys globals in a UEFI image, and the
// model's owners must not be torn down after the firmware is gone on the
// host either: RunFileBrowser lets go of everything it holds (Stop).
[[clang::no_destroy]] constinit Browser Session;
constinit ScreenFrame Drawn;
constinit ConsoleScreen Screen;

bool WordIs(const CHAR16 *Word, UINTN Length, const char *Ascii) {
  UINTN I = 0;
  for (; I < Length && Ascii[I] != 0; ++I) {
    if (Word[I] != static_cast<CHAR16>(Ascii[I])) return false;
  }
  return I == Length && Ascii[I] == 0;
}

// Length decimal digits, at most Limit. FALSE for anything else.
bool ParseNumber(const CHAR16 *Digits, UINTN Length, UINTN Limit, UINTN *Value) {
  if (Length == 0) return false;
  UINTN Number = 0;
  for (UINTN I = 0; I < Length; ++I) {
    if (Digits[I] < u'0' || Digits[I] > u'9') return false;
    Number = Number * 10 + (Digits[I] - u'0');
    if (Number > Limit) return false;
  }
  *Value = Number;
  return true;
}

// "<columns>x<rows>", each from 1 to 9999.
bool ParseSize(const CHAR16 *Text, UINTN Length, UINTN *Columns, UINTN *Rows) {
  UINTN Cross = 0;
  while (Cross < Length && Text[Cross] != u'x') ++Cross;
  if (Cross == Length) return false;
  UINTN Width = 0;
  UINTN Height = 0;
  if (!ParseNumber(Text, Cross, 9999, &Width) || !ParseNumber(Text + Cross + 1, Length - Cross - 1, 9999, &Height)) return false;
  if (Width == 0 || Height == 0) return false;
  *Columns = Width;
  *Rows = Height;
  return true;
}

// Puts the console in the mode the browser draws in (see text_mode.h) and
// sets the size to draw; the setup's 80x25 stands when the console does
// not answer for its mode.
void TakeTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, const BrowserLaunch &Launch, BrowserSetup *Setup) {
  // The frame's own size bounds the mode as the terminal's does.
  UINTN MaxColumns = DrawnExtent(kMaxScreenColumns, Launch.Columns);
  UINTN MaxRows = DrawnExtent(kMaxScreenRows, Launch.Rows);
  TextMode Before;
  bool Known = CurrentTextMode(Out, &Before);
  TextMode Wanted;
  if (!Launch.KeepMode && ChooseTextMode(Out, MaxColumns, MaxRows, &Wanted) && (!Known || Wanted.Number != Before.Number)) {
    Out->SetMode(Out, Wanted.Number);
  }
  TextMode Now;
  if (!CurrentTextMode(Out, &Now)) return;
  Setup->Columns = DrawnExtent(Now.Columns, MaxColumns);
  Setup->Rows = DrawnExtent(Now.Rows, MaxRows);
}

// The firmware's mode, for going back to it; -1 when the console does not
// say which it is.
INT32 FirmwareTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out) {
  TextMode Mode;
  return CurrentTextMode(Out, &Mode) ? static_cast<INT32>(Mode.Number) : -1;
}

void RestoreTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, INT32 FirmwareMode) {
  if (FirmwareMode < 0 || Out->Mode == nullptr || Out->Mode->Mode == FirmwareMode) return;
  Out->SetMode(Out, static_cast<UINTN>(FirmwareMode));
}

// What the console's input came to.
enum class InputEvent {
  Key,      // a key, put together from a terminal's sequence if it was one
  Resized,  // the terminal reported its size (TerminalKeys::TakeSize)
  Quiet,    // the time asked for passed without a key
  Failed,   // a wait failed
};

// The console's keys, with terminal sequences put back together.
struct KeyInput {
  EFI_BOOT_SERVICES *Boot;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In;
  // Ends the wait for the rest of a sequence; NULL when no timer could be
  // made, and then a lone Esc acts with the next key.
  EFI_EVENT Timer;
  // Ends a quiet wait; NULL when no timer could be made, and then a
  // typed name is kept until a key that is not part of it.
  EFI_EVENT QuietTimer;
  TerminalKeys Keys;

  // Waits for the next key or size report, or for QuietTicks (100 ns
  // units; 0: no limit) without either. Failed sets *Status to the wait's.
  InputEvent Read(EFI_INPUT_KEY *Key, UINT64 QuietTicks, EFI_STATUS *Status) {
    bool Quiet = QuietTicks != 0 && QuietTimer != nullptr;
    if (Quiet) {
      Boot->CheckEvent(QuietTimer);  // clears a signal left from a race with a key
      Boot->SetTimer(QuietTimer, TimerRelative, QuietTicks);
    }
    InputEvent Event = Wait(Key, Quiet, Status);
    if (Quiet) Boot->SetTimer(QuietTimer, TimerCancel, 0);
    return Event;
  }

  InputEvent Wait(EFI_INPUT_KEY *Key, bool Quiet, EFI_STATUS *Status) {
    constexpr UINTN kNone = ~static_cast<UINTN>(0);
    for (;;) {
      if (Keys.Take(Key)) return InputEvent::Key;
      if (Keys.TakeSize(&Columns, &Rows)) return InputEvent::Resized;
      EFI_EVENT Events[3] = {In->WaitForKey, nullptr, nullptr};
      UINTN Count = 1;
      UINTN SequenceIndex = kNone;
      UINTN QuietIndex = kNone;
      if (Keys.Waiting() && Timer != nullptr) {
        Boot->CheckEvent(Timer);
        Boot->SetTimer(Timer, TimerRelative, kSequenceWait);
        SequenceIndex = Count;
        Events[Count++] = Timer;
      }
      if (Quiet) {
        QuietIndex = Count;
        Events[Count++] = QuietTimer;
      }
      UINTN Index = 0;
      *Status = Boot->WaitForEvent(Count, Events, &Index);
      if (EFI_ERROR(*Status)) return InputEvent::Failed;
      if (SequenceIndex != kNone && Index != SequenceIndex) Boot->SetTimer(Timer, TimerCancel, 0);
      if (Index == SequenceIndex) {
        Keys.Expire();
        continue;
      }
      if (Index == QuietIndex) return InputEvent::Quiet;
      EFI_INPUT_KEY Raw{};
      if (!EFI_ERROR(In->ReadKeyStroke(In, &Raw))) Keys.Feed(Raw);
    }
  }

  // The last size reported (InputEvent::Resized).
  UINTN Columns = 0;
  UINTN Rows = 0;
};

struct ConsoleLine {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out;
  TreeLinePrinter Mirror;
  void *MirrorContext;
};

void PrintScriptLine(void *Context, const CHAR16 *Line) {
  auto *Sink = static_cast<ConsoleLine *>(Context);
  if (Sink->Out != nullptr) {
    Sink->Out->OutputString(Sink->Out, const_cast<CHAR16 *>(Line));
    Sink->Out->OutputString(Sink->Out, const_cast<CHAR16 *>(u"\r\n"));
  }
  if (Sink->Mirror != nullptr) Sink->Mirror(Sink->MirrorContext, Line);
}

// Hands the console to the chosen image and takes it back: the image gets
// the firmware's mode, a clear screen and the cursor, as a boot manager
// leaves them; afterwards the browser's mode is set again (the image may
// have changed it) and every row drawn anew.
void StartChosenImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *Table, const BrowserLaunch &Launch, INT32 FirmwareMode, KeyInput *Input) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Table->ConOut;
  RestoreTextMode(Out, FirmwareMode);
  Screen.Reset(Out);
  Out->EnableCursor(Out, TRUE);
  ImageRun Run = RunImage(Table->BootServices, ImageHandle, Session.ImagePath());
  BrowserSetup Setup;
  TakeTextMode(Out, Launch, &Setup);
  Session.Resize(Setup.Columns, Setup.Rows);
  Out->EnableCursor(Out, FALSE);
  Screen.Reset(Out);
  // A sequence begun before the image ran is no longer one.
  Input->Keys = TerminalKeys{};
  Session.ImageReturned(Run);
}

// The screen as the model has it; then the facts of the rows it shows that
// were not read yet, and the screen again with them. The rows come up
// first, so reading them never holds up the list.
void ShowScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out) {
  Session.Draw(Drawn);
  Screen.Present(Out, Drawn);
  if (!Session.ReadShownFacts()) return;
  Session.Draw(Drawn);
  Screen.Present(Out, Drawn);
}

// How long a typed name is kept without keys, in 100 ns units.
constexpr UINT64 kTypedNameWait = 10000000;  // 1 s

EFI_STATUS RunInteractive(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *Table, FILE_BROWSE_PROTOCOL *Protocol,
                          EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *PathToText, const BrowserLaunch &Launch) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Table->ConOut;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In = Table->ConIn;
  if (Out == nullptr || In == nullptr) return EFI_UNSUPPORTED;
  EFI_BOOT_SERVICES *Boot = Table->BootServices;

  // The terminal's size as last reported: a resize changes it.
  BrowserLaunch Terminal = Launch;
  BrowserSetup Setup;
  Setup.Protocol = Protocol;
  Setup.PathToText = PathToText;
  Setup.Runtime = Table->RuntimeServices;
  INT32 FirmwareMode = FirmwareTextMode(Out);
  TakeTextMode(Out, Terminal, &Setup);

  Out->EnableCursor(Out, FALSE);
  Screen.Reset(Out);
  Session.Start(Setup);  // a failure is on the screen; R tries again

  KeyInput Input{Boot, In, nullptr, nullptr, {}};
  if (EFI_ERROR(Boot->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Input.Timer))) Input.Timer = nullptr;
  if (EFI_ERROR(Boot->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Input.QuietTimer))) Input.QuietTimer = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  for (;;) {
    ShowScreen(Out);
    EFI_INPUT_KEY Key{};
    InputEvent Event = Input.Read(&Key, Session.TypingName() ? kTypedNameWait : 0, &Status);
    if (Event == InputEvent::Failed) break;
    if (Event == InputEvent::Quiet) {
      Session.ForgetTypedName();
      continue;
    }
    if (Event == InputEvent::Resized) {
      // The mode that fits the terminal now, and every row drawn anew:
      // what the terminal kept of the old screen is not this one.
      Terminal.Columns = Input.Columns;
      Terminal.Rows = Input.Rows;
      TakeTextMode(Out, Terminal, &Setup);
      Session.Resize(Setup.Columns, Setup.Rows);
      Screen.Reset(Out);
      continue;
    }
    BrowserAction Action = Session.HandleInput(Key);
    if (Action == BrowserAction::Leave) break;
    if (Action == BrowserAction::StartImage) StartChosenImage(ImageHandle, Table, Terminal, FirmwareMode, &Input);
    if (Action == BrowserAction::Repaint) Screen.Reset(Out);
  }
  if (Input.Timer != nullptr) Boot->CloseEvent(Input.Timer);
  if (Input.QuietTimer != nullptr) Boot->CloseEvent(Input.QuietTimer);
  Session.Stop();
  RestoreTextMode(Out, FirmwareMode);
  Screen.Reset(Out);
  Out->EnableCursor(Out, TRUE);
  return Status;
}

}  // namespace

BrowserLaunch ParseBrowserOptions(const VOID *Options, UINTN Size) {
  BrowserLaunch Launch;
  if (Options == nullptr) return Launch;
  const auto *Text = static_cast<const CHAR16 *>(Options);
  UINTN Units = Size / sizeof(CHAR16);
  UINTN End = 0;
  while (End < Units && Text[End] != 0) ++End;

  UINTN I = 0;
  while (I < End) {
    while (I < End && Text[I] == u' ') ++I;
    UINTN Start = I;
    while (I < End && Text[I] != u' ') ++I;
    const CHAR16 *Word = Text + Start;
    UINTN Length = I - Start;
    if (WordIs(Word, Length, "script")) {
      Launch.Script = true;
    } else if (WordIs(Word, Length, "keepmode")) {
      Launch.KeepMode = true;
    } else if (Length > 6 && WordIs(Word, 6, "depth=")) {
      UINTN Depth = 0;
      if (ParseNumber(Word + 6, Length - 6, 10000, &Depth)) Launch.Depth = Depth;
    } else if (Length > 5 && WordIs(Word, 5, "size=")) {
      ParseSize(Word + 5, Length - 5, &Launch.Columns, &Launch.Rows);
    }
  }
  return Launch;
}

EFI_STATUS RunFileBrowser(const BrowserEnvironment &Environment) {
  EFI_SYSTEM_TABLE *Table = Environment.SystemTable;
  EFI_BOOT_SERVICES *Boot = Table->BootServices;

  BrowserLaunch Launch;
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (!EFI_ERROR(Boot->HandleProtocol(Environment.ImageHandle, ProtocolGuid<EFI_LOADED_IMAGE_PROTOCOL>(),
                                      reinterpret_cast<VOID **>(&Image))) &&
      Image != nullptr) {
    Launch = ParseBrowserOptions(Image->LoadOptions, Image->LoadOptionsSize);
  }

  FILE_BROWSE_PROTOCOL *Protocol = nullptr;
  EFI_STATUS Status = Boot->LocateProtocol(GuidPointer(kFileBrowseGuid), nullptr, reinterpret_cast<VOID **>(&Protocol));
  if (EFI_ERROR(Status) || Protocol == nullptr) {
    ConsoleLine Sink{Table->ConOut, Environment.Mirror, Environment.MirrorContext};
    PrintScriptLine(&Sink, u"FileBrowser: no FILE_BROWSE_PROTOCOL is installed (load FileBrowseDxe.efi first).");
    return EFI_NOT_FOUND;
  }

  if (Launch.Script) {
    ConsoleLine Sink{Table->ConOut, Environment.Mirror, Environment.MirrorContext};
    DumpVolumeTrees(Protocol, Launch.Depth, PrintScriptLine, &Sink);
    return EFI_SUCCESS;
  }

  // Optional: without it, device paths are shown as hex bytes.
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *PathToText = nullptr;
  if (EFI_ERROR(Boot->LocateProtocol(ProtocolGuid<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>(), nullptr,
                                     reinterpret_cast<VOID **>(&PathToText)))) {
    PathToText = nullptr;
  }
  return RunInteractive(Environment.ImageHandle, Table, Protocol, PathToText, Launch);
}
