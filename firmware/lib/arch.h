// What the support library needs from the processor: the channels QEMU
// offers a guest without any driver, the counter and the halt. Each
// architecture implements all of it in arch/<arch>/, one file a concern;
// the build links the folder of the image's architecture (IA32 links
// x64's: the same instructions in 32-bit mode):
//
//   debug_port.cpp         x64: the debug console, I/O port 0x402
//                          aa64, arm: semihosting (the console write call)
//   fw_cfg_registers.cpp   the firmware configuration device: I/O ports on
//                          x64, the virt board's MMIO window on aa64 and arm
//   timestamp_counter.cpp  rdtsc on x64, the virtual counter on aa64 and arm
//   wall_clock.cpp         a wait of wall time: the 8254's channel 2 on x64,
//                          the firmware's Stall on the others
//   halt.cpp               stops the processor for good
//
// memcpy, memmove and memset, which clang emits calls to, are the support
// layer's (support/runtime.cpp), the same on all; so are the 32-bit
// machines' 64-bit division helpers (support/division.cpp).
#pragma once

#include "platform/uefi_base.h"

// Writes Line, a zero-terminated ASCII text (its new line included), to
// the host's log file.
void DebugPortWriteLine(const char *Line);

// Selects a fw_cfg item; reads go through its data from the start.
void FwCfgSelect(UINT16 Item);
// The selected item's next byte.
UINT8 FwCfgReadByte();

// Returns after Microseconds of wall time by a clock the counter's rate can
// be measured against (timestamp.h).
void WaitWallTime(UINTN Microseconds);

// Interrupts off, then waits for ever.
[[noreturn]] void HaltForever();
