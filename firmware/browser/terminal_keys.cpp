#include "terminal_keys.h"

namespace {

bool IsEscape(EFI_INPUT_KEY Key) {
  return Key.ScanCode == SCAN_ESC || (Key.ScanCode == SCAN_NULL && Key.UnicodeChar == CHAR_ESCAPE);
}

// The VT220 key of "CSI n ~".
UINT16 NumberedKey(UINTN Number) {
  switch (Number) {
    case 1:
    case 7:
      return SCAN_HOME;
    case 2:
      return SCAN_INSERT;
    case 3:
      return SCAN_DELETE;
    case 4:
    case 8:
      return SCAN_END;
    case 5:
      return SCAN_PAGE_UP;
    case 6:
      return SCAN_PAGE_DOWN;
    case 23:
      return SCAN_F11;
    case 24:
      return SCAN_F12;
    default:
      break;
  }
  // F1-F5 are 11-15 and F6-F10 17-21: 16 was left out.
  if (Number >= 11 && Number <= 15) return static_cast<UINT16>(SCAN_F1 + (Number - 11));
  if (Number >= 17 && Number <= 21) return static_cast<UINT16>(SCAN_F1 + 5 + (Number - 17));
  return SCAN_NULL;
}

// The arrows, Home and End: the same final after "CSI" and after "ESC O".
UINT16 CursorKey(CHAR16 Final) {
  switch (Final) {
    case u'A':
      return SCAN_UP;
    case u'B':
      return SCAN_DOWN;
    case u'C':
      return SCAN_RIGHT;
    case u'D':
      return SCAN_LEFT;
    case u'H':
      return SCAN_HOME;
    case u'F':
      return SCAN_END;
    default:
      return SCAN_NULL;
  }
}

// The key of "ESC O <Final>".
UINT16 Ss3Key(CHAR16 Final) {
  if (UINT16 Scan = CursorKey(Final); Scan != SCAN_NULL) return Scan;
  if (Final == u'[') return SCAN_ESC;
  if (Final >= u'P' && Final <= u'S') return static_cast<UINT16>(SCAN_F1 + (Final - u'P'));
  return SCAN_NULL;
}

}  // namespace

void TerminalKeys::Emit(UINT16 ScanCode, CHAR16 Unicode) {
  // At most two keys come of one Feed and Take empties the queue between
  // reads, so it never fills; a key beyond it would be dropped.
  if (Queued_ == kQueueSize) return;
  Queue_[Queued_++] = EFI_INPUT_KEY{ScanCode, Unicode};
}

bool TerminalKeys::Take(EFI_INPUT_KEY *Key) {
  if (Queued_ == 0) return false;
  *Key = Queue_[0];
  for (UINTN I = 1; I < Queued_; ++I) Queue_[I - 1] = Queue_[I];
  --Queued_;
  return true;
}

void TerminalKeys::Expire() {
  if (State_ == State::Escape) Emit(SCAN_ESC);
  State_ = State::Idle;
}

void TerminalKeys::Feed(EFI_INPUT_KEY Key) {
  bool Character = Key.ScanCode == SCAN_NULL;
  switch (State_) {
    case State::Idle:
      if (IsEscape(Key)) {
        State_ = State::Escape;
        return;
      }
      Emit(Key.ScanCode, Key.UnicodeChar);
      return;

    case State::Escape:
      if (Character && Key.UnicodeChar == u'[') {
        StartCsi();
        return;
      }
      if (Character && Key.UnicodeChar == u'O') {
        State_ = State::Ss3;
        return;
      }
      // Nothing begins with ESC and this key: Esc was pressed on its own.
      Emit(SCAN_ESC);
      State_ = State::Idle;
      Feed(Key);
      return;

    case State::Csi:
      if (Character && Key.UnicodeChar >= 0x20 && Key.UnicodeChar <= 0x7E) {
        FeedCsi(Key.UnicodeChar);
        return;
      }
      // Not part of a sequence: the unfinished one is dropped, the key stands.
      State_ = State::Idle;
      Feed(Key);
      return;

    case State::Ss3:
      State_ = State::Idle;
      if (!Character) {
        Feed(Key);
        return;
      }
      if (UINT16 Scan = Ss3Key(Key.UnicodeChar); Scan != SCAN_NULL) Emit(Scan);
      return;

    case State::LinuxFunction:
      State_ = State::Idle;
      if (!Character) {
        Feed(Key);
        return;
      }
      if (Key.UnicodeChar >= u'A' && Key.UnicodeChar <= u'E') Emit(static_cast<UINT16>(SCAN_F1 + (Key.UnicodeChar - u'A')));
      return;
  }
}

void TerminalKeys::StartCsi() {
  State_ = State::Csi;
  for (UINTN &Parameter : Parameters_) Parameter = 0;
  ParameterCount_ = 0;
  Private_ = false;
  Started_ = false;
}

// Unit is printable ASCII: a parameter digit or separator, a private
// marker or intermediate (which make the sequence one of no key), or the
// final character.
void TerminalKeys::FeedCsi(CHAR16 Unit) {
  bool First = !Started_;
  Started_ = true;
  if (First && Unit == u'[') {
    State_ = State::LinuxFunction;
    return;
  }
  if (Unit >= u'0' && Unit <= u'9') {
    if (ParameterCount_ == 0) ParameterCount_ = 1;
    UINTN &Parameter = Parameters_[ParameterCount_ - 1];
    // No key has a number this large; the cap keeps a long run harmless.
    if (Parameter < 10000) Parameter = Parameter * 10 + (Unit - u'0');
    return;
  }
  if (Unit == u';') {
    if (ParameterCount_ == 0) ParameterCount_ = 1;
    if (ParameterCount_ == kMaxParameters) {
      Private_ = true;
    } else {
      ++ParameterCount_;
    }
    return;
  }
  if (Unit < 0x40) {
    Private_ = true;
    return;
  }
  State_ = State::Idle;
  if (Private_) return;
  if (Unit == u't' && ParameterCount_ == 3 && Parameters_[0] == 8) {
    if (Parameters_[1] == 0 || Parameters_[2] == 0) return;
    SizeReported_ = true;
    ReportedRows_ = Parameters_[1];
    ReportedColumns_ = Parameters_[2];
    return;
  }
  if (UINT16 Scan = CsiScanCode(Unit); Scan != SCAN_NULL) Emit(Scan);
}

bool TerminalKeys::TakeSize(UINTN *Columns, UINTN *Rows) {
  if (!SizeReported_) return false;
  SizeReported_ = false;
  *Columns = ReportedColumns_;
  *Rows = ReportedRows_;
  return true;
}

UINT16 TerminalKeys::CsiScanCode(CHAR16 Final) const {
  bool Bare = ParameterCount_ == 0;
  if (UINT16 Scan = CursorKey(Final); Scan != SCAN_NULL) return Scan;
  if (Final == u'~') return Bare ? SCAN_NULL : NumberedKey(Parameters_[0]);
  // xterm sends F1-F4 with a modifier as "CSI 1;m P" to "CSI 1;m S".
  if (!Bare) return Final >= u'P' && Final <= u'S' ? static_cast<UINT16>(SCAN_F1 + (Final - u'P')) : SCAN_NULL;
  switch (Final) {
    case u'@':
    case u'L':
      return SCAN_INSERT;
    case u'X':
      return SCAN_DELETE;
    case u'I':
      return SCAN_PAGE_UP;
    case u'G':
      return SCAN_PAGE_DOWN;
    default:
      break;
  }
  if (Final >= u'M' && Final <= u'V') return static_cast<UINT16>(SCAN_F1 + (Final - u'M'));
  return SCAN_NULL;
}
