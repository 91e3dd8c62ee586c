#include "browser_keys.h"

namespace {

// Scan codes and characters of the console input (UEFI specification,
// "EFI Scan Codes for EFI_SIMPLE_TEXT_INPUT_PROTOCOL").
constexpr UINT16 kScanUp = 0x01;
constexpr UINT16 kScanDown = 0x02;
constexpr UINT16 kScanRight = 0x03;
constexpr UINT16 kScanLeft = 0x04;
constexpr UINT16 kScanHome = 0x05;
constexpr UINT16 kScanEnd = 0x06;
constexpr UINT16 kScanDelete = 0x08;
constexpr UINT16 kScanPageUp = 0x09;
constexpr UINT16 kScanPageDown = 0x0A;
constexpr UINT16 kScanF5 = 0x0F;
constexpr UINT16 kScanEsc = 0x17;
constexpr CHAR16 kBackspace = 0x08;
constexpr CHAR16 kDelete = 0x7F;
constexpr CHAR16 kLineFeed = 0x0A;
constexpr CHAR16 kCarriageReturn = 0x0D;

}  // namespace

BrowserKey KeyFromInput(UINT16 ScanCode, CHAR16 UnicodeChar) {
  switch (ScanCode) {
    case kScanUp:
      return BrowserKey::Up;
    case kScanDown:
      return BrowserKey::Down;
    case kScanRight:
      return BrowserKey::Open;
    case kScanLeft:
    case kScanEsc:
    // A serial terminal's Backspace key sends DEL, which the firmware's
    // terminal driver may report as the Delete key.
    case kScanDelete:
      return BrowserKey::Back;
    case kScanHome:
      return BrowserKey::Home;
    case kScanEnd:
      return BrowserKey::End;
    case kScanPageUp:
      return BrowserKey::PageUp;
    case kScanPageDown:
      return BrowserKey::PageDown;
    case kScanF5:
      return BrowserKey::Refresh;
    default:
      break;
  }
  if (ScanCode != 0) return BrowserKey::None;
  switch (UnicodeChar) {
    case kCarriageReturn:
    case kLineFeed:
      return BrowserKey::Open;
    case kBackspace:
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
    // A terminal without cursor keys: vi's j and k.
    case u'j':
      return BrowserKey::Down;
    case u'k':
      return BrowserKey::Up;
    default:
      return BrowserKey::None;
  }
}
