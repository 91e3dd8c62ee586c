#include "browser_keys.h"

#include "platform/protocols/simple_text_input.h"

namespace {

// What a serial terminal's Backspace key sends (ASCII DEL); the console's
// own codes are the SCAN_ and CHAR_ constants of the input protocol.
constexpr CHAR16 kDelete = 0x7F;
// Refresh, as in every file manager.
constexpr UINT16 kScanF5 = SCAN_F1 + 4;
// What a terminal sends for Ctrl-L: redraw, as in every full-screen program.
constexpr CHAR16 kControlL = 0x0C;

}  // namespace

BrowserKey KeyFromInput(UINT16 ScanCode, CHAR16 UnicodeChar) {
  switch (ScanCode) {
    case SCAN_UP:
      return BrowserKey::Up;
    case SCAN_DOWN:
      return BrowserKey::Down;
    case SCAN_RIGHT:
      return BrowserKey::Open;
    case SCAN_LEFT:
    case SCAN_ESC:
    // A serial terminal's Backspace key sends DEL, which the firmware's
    // terminal driver may report as the Delete key.
    case SCAN_DELETE:
      return BrowserKey::Back;
    case SCAN_HOME:
      return BrowserKey::Home;
    case SCAN_END:
      return BrowserKey::End;
    case SCAN_PAGE_UP:
      return BrowserKey::PageUp;
    case SCAN_PAGE_DOWN:
      return BrowserKey::PageDown;
    case kScanF5:
      return BrowserKey::Refresh;
    case SCAN_F1:
      return BrowserKey::Help;
    default:
      break;
  }
  if (ScanCode != 0) return BrowserKey::None;
  switch (UnicodeChar) {
    case CHAR_CARRIAGE_RETURN:
    case CHAR_LINEFEED:
      return BrowserKey::Open;
    case CHAR_BACKSPACE:
    case kDelete:
      return BrowserKey::Back;
    case u'r':
    case u'R':
      return BrowserKey::Refresh;
    case u'f':
    case u'F':
      return BrowserKey::ToggleSuffix;
    case u'h':
    case u'H':
      return BrowserKey::ToggleHide;
    case u'q':
    case u'Q':
      return BrowserKey::Quit;
    case kControlL:
      return BrowserKey::Repaint;
    case u'?':
      return BrowserKey::Help;
    case u'/':
      return BrowserKey::Search;
    // A terminal without cursor keys: vi's j and k.
    case u'j':
      return BrowserKey::Down;
    case u'k':
      return BrowserKey::Up;
    default:
      return BrowserKey::None;
  }
}
