#include "console.h"

#include <cstdio>
#include <cstdlib>

#include "testbed.h"

namespace testbed {

namespace {

// ReadKeyStroke calls in a row, with no key left in the script, before a
// front end that polls for ever is stopped.
constexpr uint64_t kEmptyPollLimit = 1000000;

Console *OwnerOf(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const char *Member) {
  Console &Current = Testbed::Current().Console();
  if (This == Current.Output()) return &Current;
  Testbed::Current().ReportViolation(std::string("ConOut.") + Member + " called with a This that is not the console");
  return nullptr;
}

Console *OwnerOf(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, const char *Member) {
  Console &Current = Testbed::Current().Console();
  if (This == Current.Input()) return &Current;
  Testbed::Current().ReportViolation(std::string("ConIn.") + Member + " called with a This that is not the console");
  return nullptr;
}

#define CONSOLE_ENTER(Which, Name)                              \
  Console *Self = OwnerOf(This, Name);                          \
  if (Self == nullptr) return EFI_INVALID_PARAMETER;            \
  if (auto Fault = Self->Faults().Enter(Which)) return *Fault

EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  (void)ExtendedVerification;
  CONSOLE_ENTER(ConsoleCall::Reset, "Reset");
  Self->ResetOutput();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  CONSOLE_ENTER(ConsoleCall::OutputString, "OutputString");
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  return Self->Write(String);
}

EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  CONSOLE_ENTER(ConsoleCall::TestString, "TestString");
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  for (const CHAR16 *Unit = String; *Unit != 0; ++Unit) {
    if (*Unit == u'\r' || *Unit == u'\n' || *Unit == u'\b') continue;
    if (!Console::HasGlyph(*Unit)) return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns, UINTN *Rows) {
  CONSOLE_ENTER(ConsoleCall::QueryMode, "QueryMode");
  std::optional<ConsoleMode> Size = Self->ModeSize(ModeNumber);
  if (!Size) return EFI_UNSUPPORTED;
  if (Columns == nullptr || Rows == nullptr) return EFI_INVALID_PARAMETER;
  *Columns = static_cast<UINTN>(Size->Columns);
  *Rows = static_cast<UINTN>(Size->Rows);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber) {
  CONSOLE_ENTER(ConsoleCall::SetMode, "SetMode");
  if (!Self->ModeSize(ModeNumber)) return EFI_UNSUPPORTED;
  Self->SwitchMode(ModeNumber);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  CONSOLE_ENTER(ConsoleCall::SetAttribute, "SetAttribute");
  // Foreground in bits 0-3, background in bits 4-6; nothing above.
  if ((Attribute & ~static_cast<UINTN>(0x7F)) != 0) return EFI_UNSUPPORTED;
  Self->SetAttribute(static_cast<UINT8>(Attribute));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  CONSOLE_ENTER(ConsoleCall::ClearScreen, "ClearScreen");
  Self->Clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  CONSOLE_ENTER(ConsoleCall::SetCursorPosition, "SetCursorPosition");
  if (Column >= static_cast<UINTN>(Self->Columns()) || Row >= static_cast<UINTN>(Self->Rows())) return EFI_UNSUPPORTED;
  Self->MoveCursor(static_cast<int>(Column), static_cast<int>(Row));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  CONSOLE_ENTER(ConsoleCall::EnableCursor, "EnableCursor");
  Self->ShowCursor(Visible != 0);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  (void)ExtendedVerification;
  CONSOLE_ENTER(ConsoleCall::InputReset, "Reset");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  CONSOLE_ENTER(ConsoleCall::ReadKeyStroke, "ReadKeyStroke");
  if (Key == nullptr) return EFI_INVALID_PARAMETER;
  return Self->ReadKey(Key);
}

#undef CONSOLE_ENTER

VOID EFIAPI KeyWaitNotify(EFI_EVENT Event, VOID *Context) {
  // Firmware's keyboard drivers signal WaitForKey from its notify function
  // when a key is waiting; so does this one.
  auto *Self = static_cast<Console *>(Context);
  if (Self->KeyDue()) (void)Self->Firmware().Events().Signal(Event);
}

}  // namespace

Console::Console(Testbed &Firmware) : Firmware_(Firmware) {
  Output_.Protocol.Reset = OutReset;
  Output_.Protocol.OutputString = OutputString;
  Output_.Protocol.TestString = TestString;
  Output_.Protocol.QueryMode = QueryMode;
  Output_.Protocol.SetMode = SetMode;
  Output_.Protocol.SetAttribute = testbed::SetAttribute;
  Output_.Protocol.ClearScreen = ClearScreen;
  Output_.Protocol.SetCursorPosition = SetCursorPosition;
  Output_.Protocol.EnableCursor = EnableCursor;
  Output_.Protocol.Mode = &Mode_;
  Output_.Owner = this;
  Input_.Protocol.Reset = InReset;
  Input_.Protocol.ReadKeyStroke = ReadKeyStroke;
  Input_.Protocol.WaitForKey = Firmware.Events().CreateProducerEvent(KeyWaitNotify, this, [this] { return NextKeyTime(); });
  Input_.Owner = this;
  Mode_.CursorVisible = 1;
  Mode_.Attribute = kDefaultAttribute;
  SetModes({{kColumns, kRows}, {80, 50}, {100, 31}});
}

void Console::SetModes(std::vector<ConsoleMode> Modes) {
  if (Modes.empty() || Modes[0].Columns <= 0 || Modes[0].Rows <= 0) {
    Firmware_.ReportViolation("Console::SetModes: mode 0 must exist");
    return;
  }
  Modes_ = std::move(Modes);
  Mode_.MaxMode = static_cast<INT32>(Modes_.size());
  SwitchMode(0);
}

std::optional<ConsoleMode> Console::ModeSize(UINTN Number) const {
  if (Number >= Modes_.size()) return std::nullopt;
  const ConsoleMode &Size = Modes_[Number];
  if (Size.Columns <= 0 || Size.Rows <= 0) return std::nullopt;
  return Size;
}

void Console::SwitchMode(UINTN Number) {
  Mode_.Mode = static_cast<INT32>(Number);
  Grid_.assign(static_cast<size_t>(Columns()) * static_cast<size_t>(Rows()), Cell{u' ', static_cast<UINT8>(Mode_.Attribute)});
  Clear();
}

void Console::Install(EFI_SYSTEM_TABLE &Table) {
  Table.ConIn = Input();
  Table.ConOut = Output();
  Table.StdErr = Output();
}

bool Console::HasGlyph(CHAR16 Unit) {
  if (Unit >= 0x20 && Unit <= 0x7E) return true;
  if (Unit >= 0xA0 && Unit <= 0xFF) return true;      // Latin-1
  if (Unit >= 0x2190 && Unit <= 0x2195) return true;  // arrows
  if (Unit >= 0x2500 && Unit <= 0x25FF) return true;  // box drawing, blocks, shapes
  return false;
}

void Console::Clear() {
  for (Cell &Each : Grid_) Each = Cell{u' ', static_cast<UINT8>(Mode_.Attribute)};
  MoveCursor(0, 0);
}

void Console::ResetOutput() {
  Mode_.Attribute = kDefaultAttribute;
  Clear();
}

void Console::MoveCursor(int Column, int Row) {
  Mode_.CursorColumn = Column;
  Mode_.CursorRow = Row;
}

void Console::LineFeed() {
  const int Width = Columns();
  const int Height = Rows();
  if (Mode_.CursorRow < Height - 1) {
    ++Mode_.CursorRow;
    return;
  }
  for (int Row = 1; Row < Height; ++Row) {
    for (int Column = 0; Column < Width; ++Column) Grid_[(Row - 1) * Width + Column] = Grid_[Row * Width + Column];
  }
  for (int Column = 0; Column < Width; ++Column) Grid_[(Height - 1) * Width + Column] = Cell{u' ', static_cast<UINT8>(Mode_.Attribute)};
}

void Console::Put(CHAR16 Unit) {
  Grid_[Mode_.CursorRow * Columns() + Mode_.CursorColumn] = Cell{Unit, static_cast<UINT8>(Mode_.Attribute)};
  if (++Mode_.CursorColumn < Columns()) return;
  Mode_.CursorColumn = 0;
  LineFeed();
}

EFI_STATUS Console::Write(const CHAR16 *String) {
  bool Unknown = false;
  for (const CHAR16 *Unit = String; *Unit != 0; ++Unit) {
    Transcript_.push_back(*Unit);
    switch (*Unit) {
      case u'\r':
        Mode_.CursorColumn = 0;
        break;
      case u'\n':
        LineFeed();
        break;
      case u'\b':
        if (Mode_.CursorColumn > 0) --Mode_.CursorColumn;
        break;
      default:
        if (!HasGlyph(*Unit)) Unknown = true;
        Put(*Unit);
        break;
    }
  }
  return Unknown ? EFI_WARN_UNKNOWN_GLYPH : EFI_SUCCESS;
}

CHAR16 Console::CharAt(int Column, int Row) const {
  if (Column < 0 || Column >= Columns() || Row < 0 || Row >= Rows()) return 0;
  return Grid_[Row * Columns() + Column].Char;
}

UINT8 Console::AttributeAt(int Column, int Row) const {
  if (Column < 0 || Column >= Columns() || Row < 0 || Row >= Rows()) return 0;
  return Grid_[Row * Columns() + Column].Attribute;
}

namespace {

char Ascii(CHAR16 Unit) { return (Unit >= 0x20 && Unit <= 0x7E) ? static_cast<char>(Unit) : '?'; }

}  // namespace

std::string Console::RowText(int Row) const {
  std::string Text;
  for (int Column = 0; Column < Columns(); ++Column) Text.push_back(Ascii(CharAt(Column, Row)));
  while (!Text.empty() && Text.back() == ' ') Text.pop_back();
  return Text;
}

std::string Console::ScreenText() const {
  std::string Text;
  int Last = Rows() - 1;
  while (Last >= 0 && RowText(Last).empty()) --Last;
  for (int Row = 0; Row <= Last; ++Row) {
    if (Row != 0) Text.push_back('\n');
    Text += RowText(Row);
  }
  return Text;
}

std::string Console::TranscriptText() const {
  std::string Text;
  for (CHAR16 Unit : Transcript_) Text.push_back(Unit == u'\n' || Unit == u'\r' ? static_cast<char>(Unit) : Ascii(Unit));
  return Text;
}

void Console::QueueKey(EFI_INPUT_KEY Key, uint64_t AfterTicks) {
  uint64_t From = Keys_.empty() ? Firmware_.Events().Now() : LastKeyDue_;
  if (From < Firmware_.Events().Now()) From = Firmware_.Events().Now();
  LastKeyDue_ = From + AfterTicks;
  Keys_.push_back(ScriptedKey{Key, LastKeyDue_});
}

void Console::QueueScan(UINT16 ScanCode, uint64_t AfterTicks) { QueueKey(EFI_INPUT_KEY{ScanCode, 0}, AfterTicks); }

void Console::QueueText(std::u16string_view Text) {
  for (char16_t Unit : Text) QueueKey(EFI_INPUT_KEY{SCAN_NULL, Unit == u'\n' ? CHAR_CARRIAGE_RETURN : Unit});
}

void Console::QueueTerminalSequence(std::u16string_view Bytes, uint64_t AfterTicks) {
  for (size_t I = 0; I < Bytes.size(); ++I) {
    EFI_INPUT_KEY Key = Bytes[I] == 0x1B ? EFI_INPUT_KEY{SCAN_ESC, 0} : EFI_INPUT_KEY{SCAN_NULL, Bytes[I]};
    QueueKey(Key, I == 0 ? AfterTicks : 0);
  }
}

bool Console::KeyDue() const { return !Keys_.empty() && Keys_.front().Due <= Firmware_.Events().Now(); }

std::optional<uint64_t> Console::NextKeyTime() const {
  if (Keys_.empty()) return std::nullopt;
  return Keys_.front().Due;
}

EFI_STATUS Console::ReadKey(EFI_INPUT_KEY *Key) {
  if (KeyDue()) {
    *Key = Keys_.front().Key;
    Keys_.pop_front();
    ScreensAtKeys_.push_back(ScreenText());
    EmptyPolls_ = 0;
    return EFI_SUCCESS;
  }
  if (!Keys_.empty()) {
    // A front end that polls instead of waiting still lets time pass.
    Firmware_.Events().Advance(EventTable::kTick);
    return EFI_NOT_READY;
  }
  if (++EmptyPolls_ == kEmptyPollLimit) {
    Firmware_.ReportViolation("ReadKeyStroke polled a million times in a row with no key left in the script");
    Firmware_.Stop("a front end polls for keys that will never come");
  }
  return EFI_NOT_READY;
}

}  // namespace testbed
