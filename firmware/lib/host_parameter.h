// Parameters from the host: QEMU's firmware configuration device carries
// named files, given on the QEMU line as -fw_cfg name=opt/<name>,string=<v>.
// A scenario's disks.sh can pass sizes, counts or expected values this way.
// On a board without that device (QEMU's RISC-V virt board) the runner puts
// them into the boot volume's \HOSTPARM folder instead, and ReadHostFile
// reads opt/<name> from there (arch/riscv64/host_file.cpp); the fw_cfg one
// is host_file_fw_cfg.cpp.
#pragma once

#include "platform/uefi.h"

// The longest fw_cfg file name, its terminator included.
constexpr UINTN HostFileNameBytes = 56;

// The fw_cfg file Name (full name, e.g. "opt/scenario"): copies at most
// BufferSize bytes into Buffer and gives the file's whole size in *FileSize.
// FALSE when there is no fw_cfg device or no such file.
bool ReadHostFile(const char *Name, VOID *Buffer, UINTN BufferSize, UINTN *FileSize);

// "opt/<Name>" as a zero-terminated text of at most Units - 1 units (the
// bytes are taken as ASCII). FALSE when absent or longer than that.
bool HostParameter(const char *Name, CHAR16 *Text, UINTN Units);

// "opt/<Name>" as a decimal number. FALSE when absent or not a number.
bool HostParameterNumber(const char *Name, UINT64 *Value);
