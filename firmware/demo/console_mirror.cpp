// The console the firmware gave, and the one the browser is handed in its
// place: the same members, each passing the firmware's console on, and
// OutputString copying the text to the debug port too, a line at a time.
#include "arch.h"
#include "demo.h"
#include "platform/protocols/simple_text_output.h"

namespace {

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Real = nullptr;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Copying{};
char Pending[256];
UINTN PendingLength = 0;

void FlushLine() {
  Pending[PendingLength++] = '\n';
  Pending[PendingLength] = 0;
  DebugPortWriteLine(Pending);
  PendingLength = 0;
}

// The browser's lines are printable ASCII already; anything else shows as
// '?', and a line too long for the buffer goes on in a second one.
void Copy(const CHAR16 *Text) {
  for (UINTN I = 0; Text[I] != 0; ++I) {
    CHAR16 Unit = Text[I];
    if (Unit == u'\r') continue;
    if (Unit == u'\n') {
      FlushLine();
      continue;
    }
    if (PendingLength + 2 >= sizeof(Pending)) FlushLine();
    Pending[PendingLength++] = Unit >= 0x20 && Unit < 0x7F ? static_cast<char>(Unit) : '?';
  }
}

EFI_STATUS EFIAPI CopyingReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN Extended) { return Real->Reset(Real, Extended); }
EFI_STATUS EFIAPI CopyingOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *String) {
  if (String != nullptr) Copy(String);
  return Real->OutputString(Real, String);
}
EFI_STATUS EFIAPI CopyingTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *String) { return Real->TestString(Real, String); }
EFI_STATUS EFIAPI CopyingQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Number, UINTN *Columns, UINTN *Rows) {
  return Real->QueryMode(Real, Number, Columns, Rows);
}
EFI_STATUS EFIAPI CopyingSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Number) { return Real->SetMode(Real, Number); }
EFI_STATUS EFIAPI CopyingSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Attribute) { return Real->SetAttribute(Real, Attribute); }
EFI_STATUS EFIAPI CopyingClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *) { return Real->ClearScreen(Real); }
EFI_STATUS EFIAPI CopyingSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Column, UINTN Row) {
  return Real->SetCursorPosition(Real, Column, Row);
}
EFI_STATUS EFIAPI CopyingEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN Visible) { return Real->EnableCursor(Real, Visible); }

void SetConOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out) {
  gSystemTable->ConOut = Out;
  // The table changed: its checksum must say so.
  gSystemTable->Hdr.CRC32 = 0;
  UINT32 Crc = 0;
  gBootServices->CalculateCrc32(gSystemTable, gSystemTable->Hdr.HeaderSize, &Crc);
  gSystemTable->Hdr.CRC32 = Crc;
}

}  // namespace

void StartConsoleCopy() {
  if (Real != nullptr || gSystemTable->ConOut == nullptr) return;
  Real = gSystemTable->ConOut;
  Copying = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{CopyingReset,        CopyingOutputString, CopyingTestString,        CopyingQueryMode,
                                            CopyingSetMode,      CopyingSetAttribute, CopyingClearScreen,       CopyingSetCursorPosition,
                                            CopyingEnableCursor, Real->Mode};
  SetConOut(&Copying);
}

void StopConsoleCopy() {
  if (Real == nullptr) return;
  if (PendingLength > 0) FlushLine();
  SetConOut(Real);
  Real = nullptr;
}
