// Wall time from the 8254 timer's channel 2, the PC speaker's, which a
// booted firmware leaves alone: its input clock is 1,193,182 Hz on every
// PC, and QEMU keeps it to the host's time (a wait of 3 s by it lasted
// 3.00 s of the host's in OVMF and in U-Boot). Stall
// is no such clock on every firmware: U-Boot's x86 build times it by a
// counter rate it settles on at boot, which under QEMU on a busy machine
// was now and then 1 GHz for a counter of 2.4 GHz, so that a Stall ended
// after 0.4 of the time asked.
#include "arch.h"
#include "port_io.h"

namespace {

constexpr UINT16 Channel2Port = 0x42;
constexpr UINT16 ControlPort = 0x43;
// System control port B: bit 0 gates channel 2, bit 1 feeds its output to
// the speaker, bit 5 reads its output back.
constexpr UINT16 SystemControlPort = 0x61;
constexpr UINT8 Channel2Gate = 0x01;
constexpr UINT8 SpeakerData = 0x02;
constexpr UINT8 Channel2Output = 0x20;
// Channel 2, low byte then high byte of the count, mode 0 (the output goes
// high when the count runs out), binary.
constexpr UINT8 Channel2CountDown = 0xB0;
constexpr UINT64 InputHz = 1193182;
// 11,932 counts: a step stays below the 16-bit count.
constexpr UINTN StepMicroseconds = 10000;

void CountDown(UINT16 Count) {
  PortWrite8(ControlPort, Channel2CountDown);
  PortWrite8(Channel2Port, static_cast<UINT8>(Count & 0xFF));
  PortWrite8(Channel2Port, static_cast<UINT8>(Count >> 8));
  while ((PortRead8(SystemControlPort) & Channel2Output) == 0) {
  }
}

}  // namespace

void WaitWallTime(UINTN Microseconds) {
  const UINT8 Control = PortRead8(SystemControlPort);
  PortWrite8(SystemControlPort, static_cast<UINT8>((Control & ~SpeakerData) | Channel2Gate));
  while (Microseconds > 0) {
    const UINTN Step = Microseconds < StepMicroseconds ? Microseconds : StepMicroseconds;
    const UINT64 Count = Step * InputHz / 1000000;
    // A count of 0 would be 65,536; a step that short is not worth waiting.
    if (Count != 0) CountDown(static_cast<UINT16>(Count));
    Microseconds -= Step;
  }
  PortWrite8(SystemControlPort, Control);
}
