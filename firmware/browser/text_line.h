// One line of text being put together in a fixed buffer, for the screen and
// the tree dump alike. Portable: it needs nothing but the UEFI base types,
// so the same code runs in firmware and on the host.
//
// Only printable ASCII goes in: any other unit becomes '?', so a line reads
// the same on a serial terminal, the firmware console and a host pipe. A
// line for a printer that converts other text (a host tool writing UTF-8)
// can keep it with KeepNonAscii; control units still become '?'. A line
// that runs out of room keeps what fits and reports Truncated.
#pragma once

#include "platform/uefi_base.h"

// The adders stay out of line: inlined at each of their many calls they
// cost a small image (FileBrowserSetup.efi) a kilobyte and a half.
template <UINTN Capacity>
class TextLine {
 public:
  constexpr TextLine() = default;

  void Clear() {
    Length_ = 0;
    Truncated_ = false;
    Units_[0] = 0;
  }

  __attribute__((noinline)) void Add(CHAR16 Unit) {
    if (Length_ + 1 >= Capacity) {
      Truncated_ = true;
      return;
    }
    Units_[Length_++] = Shown(Unit) ? Unit : u'?';
    Units_[Length_] = 0;
  }
  // Units from 0xA0 on go in as they are, from now on.
  void KeepNonAscii() { KeepNonAscii_ = true; }
  __attribute__((noinline)) void Add(const char *Text) {
    for (UINTN I = 0; Text[I] != 0; ++I) Add(static_cast<CHAR16>(Text[I]));
  }
  // A NULL text adds Absent instead ("-" on every screen of the browser).
  __attribute__((noinline)) void Add(const CHAR16 *Text, const char *Absent = "-") {
    if (Text == nullptr) {
      Add(Absent);
      return;
    }
    for (UINTN I = 0; Text[I] != 0; ++I) Add(Text[I]);
  }
  __attribute__((noinline)) void AddDecimal(UINT64 Value) {
    char Digits[21];
    UINTN Count = 0;
    do {
      Digits[Count++] = static_cast<char>('0' + Value % 10);
      Value /= 10;
    } while (Value != 0);
    while (Count > 0) Add(static_cast<CHAR16>(Digits[--Count]));
  }
  // 0x and exactly Digits upper-case hex digits.
  void AddHex(UINT64 Value, UINTN Digits) {
    Add("0x");
    for (UINTN I = Digits; I > 0; --I) Add(static_cast<CHAR16>("0123456789ABCDEF"[(Value >> (4 * (I - 1))) & 0xF]));
  }
  void AddSpaces(UINTN Count) {
    for (UINTN I = 0; I < Count; ++I) Add(u' ');
  }

  const CHAR16 *Text() const { return Units_; }
  UINTN Length() const { return Length_; }
  bool Truncated() const { return Truncated_; }

 private:
  // Units that move the cursor or reorder what follows them never go in:
  // C0 and C1 controls, DEL, the line and paragraph separators and the
  // bidirectional embeddings, overrides and isolates.
  static bool IsControl(CHAR16 Unit) {
    return Unit < 0x20 || (Unit >= 0x7F && Unit < 0xA0) || (Unit >= 0x2028 && Unit <= 0x202E) || (Unit >= 0x2066 && Unit <= 0x2069);
  }
  bool Shown(CHAR16 Unit) const {
    if (IsControl(Unit)) return false;
    return Unit < 0x7F || KeepNonAscii_;
  }

  CHAR16 Units_[Capacity] = {};
  UINTN Length_ = 0;
  bool Truncated_ = false;
  bool KeepNonAscii_ = false;
};
