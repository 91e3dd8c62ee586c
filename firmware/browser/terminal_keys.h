// Keys of a terminal on a serial line, put back together.
//
// A terminal sends most keys without a character as escape sequences. The
// firmware's terminal driver decodes some of them into scan codes (on OVMF
// the arrows and the PC-ANSI forms) and hands on the others as the Esc key
// followed by the sequence's characters, so "ESC [ 6 ~" (PgDn) arrives as
// Esc, '[', '6', '~'. TerminalKeys turns such runs back into the scan code
// of the key, as if the driver had decoded it, and drops a sequence it
// does not know, so that none of its characters acts as a key.
//
// Sequences known (ESC is the escape character, CSI is "ESC ["):
//
//   CSI A  CSI B  CSI C  CSI D     Up Down Right Left (VT100, xterm)
//   ESC O A ... ESC O D            the same in application cursor mode
//   CSI H  CSI F  ESC O H  ESC O F Home End (xterm)
//   CSI n ~                        VT220 editing and function keys: n is
//                                  1 Home, 2 Insert, 3 Delete, 4 End,
//                                  5 PgUp, 6 PgDn, 7 Home, 8 End (rxvt),
//                                  11-15 F1-F5, 17-21 F6-F10, 23 F11, 24 F12
//   ESC O P ... ESC O S            F1-F4 (VT100 PF1-PF4, xterm)
//   CSI 1;m P ... CSI 1;m S        F1-F4 with a modifier (xterm)
//   CSI [ A ... CSI [ E            F1-F5 (Linux console)
//   CSI @  CSI L  CSI X            Insert Insert Delete (PC-ANSI)
//   CSI I  CSI G                   PgUp PgDn (PC-ANSI)
//   CSI M ... CSI V                F1-F10 (PC-ANSI)
//   ESC O [                        Esc (mintty's application escape key)
//   CSI 8 ; r ; c t                the terminal is c columns by r rows: no
//                                  key, but a size (xterm's report, which
//                                  the key relay sends on a resize)
//
// Modifier parameters ("CSI 1;5A", "CSI 5;2~") are accepted and dropped.
// Any other sequence is read to its final character and dropped.
//
// A lone Esc cannot be told from the start of a sequence by its character:
// only time tells. Waiting() says a sequence has begun; when nothing more
// comes in time the reader calls Expire(), and a lone ESC is then the Esc
// key. ESC followed by a character that begins no sequence is the Esc key
// and then that character's key, as the terminal driver reports it too.
//
// Portable, and no allocation: it only holds the few keys in flight.
#pragma once

#include "platform/uefi.h"
#include "platform/protocols/simple_text_input.h"

class TerminalKeys {
 public:
  // One key as ReadKeyStroke gave it.
  void Feed(EFI_INPUT_KEY Key);
  // Nothing more came in time.
  void Expire();
  // A sequence has begun and is not finished.
  bool Waiting() const { return State_ != State::Idle; }
  // The next key put together, oldest first; FALSE when there is none yet.
  bool Take(EFI_INPUT_KEY *Key);
  // The last size reported since the last call; FALSE when none was.
  bool TakeSize(UINTN *Columns, UINTN *Rows);

 private:
  enum class State { Idle, Escape, Csi, Ss3, LinuxFunction };
  static constexpr UINTN kMaxParameters = 4;
  static constexpr UINTN kQueueSize = 4;

  void Emit(UINT16 ScanCode, CHAR16 Unicode = 0);
  void StartCsi();
  void FeedCsi(CHAR16 Unit);
  UINT16 CsiScanCode(CHAR16 Final) const;

  State State_ = State::Idle;
  UINTN Parameters_[kMaxParameters] = {};
  UINTN ParameterCount_ = 0;   // parameters begun, at most kMaxParameters
  bool Private_ = false;       // a private marker or intermediate: unknown
  bool Started_ = false;       // a unit after CSI has come
  EFI_INPUT_KEY Queue_[kQueueSize] = {};
  UINTN Queued_ = 0;
  bool SizeReported_ = false;
  UINTN ReportedColumns_ = 0;
  UINTN ReportedRows_ = 0;
};
