// ELF to PE32+ for the RISC-V 64 images: clang has no COFF target for
// RISC-V, so the images are linked as position-independent ELF executables
// (ld.lld -pie) and converted here into the PE32+ images UEFI loads.
//
// What it takes (anything else is refused with a message, never turned
// into an image that would load wrongly):
//   - a little-endian ELF64 executable (ET_DYN, linked -pie) for RISC-V
//     (EM_RISCV) with the soft-float ABI (no floating-point registers in
//     the calling convention), no interpreter, no thread-local storage;
//   - loadable segments that start on a page boundary (ld.lld -z
//     separate-loadable-segments), in ascending order, none both writable
//     and executable;
//   - dynamic relocations of type R_RISCV_RELATIVE only (or R_RISCV_NONE),
//     each on eight bytes of a segment's file contents, in a RELA table; no
//     PLT relocations, no needed libraries, no RELR table.
//
// What it makes: machine 0x5064 (RISC-V 64), one section a loadable
// segment named by its permissions (.text read-execute, .rdata read-only,
// .data read-write; the zero-filled tail of a segment is its section's
// virtual size past the raw data), and a .reloc section of DIR64 fixups,
// one for every R_RISCV_RELATIVE, whose place then holds its addend as an
// address at the preferred base. The image's addresses are the ELF's
// moved up by whatever puts the first segment at 0x1000, after the
// headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace elf_to_pe {

struct Options {
  // The preferred base (PE ImageBase), a multiple of 64 KiB.
  std::uint64_t ImageBase = 0x10000000;
  // 10 EFI application, 11 boot-service driver, 12 runtime driver.
  std::uint16_t Subsystem = 10;
};

struct Result {
  // Empty when the conversion succeeded; otherwise why the input was
  // refused, and Image is empty.
  std::string Error;
  std::vector<std::uint8_t> Image;
};

Result Convert(const std::vector<std::uint8_t> &Elf, const Options &Options);

}  // namespace elf_to_pe
