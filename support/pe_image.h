// Whether a file is a UEFI image this machine can start, from its PE/COFF
// headers alone: a front end asks before it offers to start a file or to
// make it a load option, so that a text file named *.efi, an image of
// another processor or a Windows program is refused in words rather than
// by LoadImage's bare status.
//
// Only the few header fields that decide are read, each through a bounded
// read of the file; every offset comes from the file and is checked
// against what the read returned before it is used.
#pragma once

#include "../platform/pe_image.h"
#include "../platform/protocols/file.h"

// What a processor's UEFI images carry: its COFF machine type (and a
// second one some toolchains write for the same processor), and the
// optional header's form.
struct PE_MACHINE_TYPE {
  const char *Name;  // as the UEFI specification names the processor
  UINT16 Machine;
  UINT16 AlsoMachine;
  UINT16 Magic;
};

// One row per processor we build for.
inline constexpr PE_MACHINE_TYPE PeMachineTypes[] = {
    {"x64", IMAGE_FILE_MACHINE_AMD64, IMAGE_FILE_MACHINE_AMD64, PE_OPTIONAL_MAGIC_PE32_PLUS},
    {"AArch64", IMAGE_FILE_MACHINE_ARM64, IMAGE_FILE_MACHINE_ARM64, PE_OPTIONAL_MAGIC_PE32_PLUS},
    {"IA32", IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_I386, PE_OPTIONAL_MAGIC_PE32},
    // Firmware takes 0x1C2; lld-link writes 0x1C4 for Thumb-2 code.
    {"ARM", IMAGE_FILE_MACHINE_ARMTHUMB_MIXED, IMAGE_FILE_MACHINE_ARMNT, PE_OPTIONAL_MAGIC_PE32},
    {"RISC-V 64", IMAGE_FILE_MACHINE_RISCV64, IMAGE_FILE_MACHINE_RISCV64, PE_OPTIONAL_MAGIC_PE32_PLUS},
};

// The row of the processor this code is compiled for.
#if defined(__x86_64__)
inline constexpr const PE_MACHINE_TYPE &BuildMachineType = PeMachineTypes[0];
#elif defined(__aarch64__)
inline constexpr const PE_MACHINE_TYPE &BuildMachineType = PeMachineTypes[1];
#elif defined(__i386__)
inline constexpr const PE_MACHINE_TYPE &BuildMachineType = PeMachineTypes[2];
#elif defined(__arm__)
inline constexpr const PE_MACHINE_TYPE &BuildMachineType = PeMachineTypes[3];
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr const PE_MACHINE_TYPE &BuildMachineType = PeMachineTypes[4];
#else
#error "no PE machine type for this processor"
#endif

// What the headers say, the first thing wrong with them, in the order they
// are read.
enum class PE_IMAGE_VERDICT {
  Application,      // subsystem 10
  Driver,           // subsystem 11 (boot service) or 12 (runtime)
  ReadFailed,       // SetPosition or Read failed: see the status
  TooShort,         // the file ends inside the headers
  NoDosSignature,   // no "MZ" at its start
  BadHeaderOffset,  // e_lfanew lies at or beyond the file's end
  NoPeSignature,    // no "PE\0\0" at e_lfanew
  OtherMachine,     // a COFF machine type of another processor
  NoOptionalHeader, // too short an optional header to hold the subsystem
  OtherMagic,       // PE32 where this processor's images are PE32+, or the reverse
  NotUefi,          // a subsystem that is no UEFI image's (a Windows program, an option ROM)
};

struct PeImageCheck {
  PE_IMAGE_VERDICT Verdict = PE_IMAGE_VERDICT::ReadFailed;
  EFI_STATUS Status = EFI_NOT_READY;  // of the reads: EFI_SUCCESS unless ReadFailed
  UINT16 Machine = 0;                 // what the headers held, where they were read
  UINT16 Magic = 0;
  UINT16 Subsystem = 0;
};

// An application or a driver that Machine's firmware can start.
inline bool IsStartableImage(const PeImageCheck &Check) {
  return Check.Verdict == PE_IMAGE_VERDICT::Application || Check.Verdict == PE_IMAGE_VERDICT::Driver;
}

// Judges the headers of File (open for reading) against Machine; the
// file's position is left wherever the reads left it. Learns the file's
// size first (SetPosition to the end, GetPosition), since a read that
// starts past the end is an error; then reads at most the MS-DOS header
// and, at e_lfanew, the signature, the COFF file header and the optional
// header's first 70 bytes, never past the end, into the caller's stack:
// nothing is allocated. ReadFailed with the status of the failed
// SetPosition, GetPosition or Read; ReadFailed with EFI_INVALID_PARAMETER
// for a NULL File.
PeImageCheck CheckPeImage(EFI_FILE_PROTOCOL *File, const PE_MACHINE_TYPE &Machine = BuildMachineType);

// The same of Path, opened read-only through Root (a volume's root
// directory, which stays open) and closed again. ReadFailed with the status
// of Open.
PeImageCheck CheckPeImageAt(EFI_FILE_PROTOCOL *Root, const CHAR16 *Path, const PE_MACHINE_TYPE &Machine = BuildMachineType);

// The verdict in words, to follow a file's name: "is a UEFI application for
// this machine", "is not a UEFI image for this machine: no PE/COFF
// headers", ... (at most 64 columns, so that a name fits beside it).
const char *PeImageVerdictText(PE_IMAGE_VERDICT Verdict);
