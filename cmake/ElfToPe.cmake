# RISC-V 64 images: clang has no COFF target for RISC-V, so these images are
# compiled for riscv64-unknown-elf, linked by ld.lld as position-independent
# executables and turned into PE32+ by our own converter
# (tools/elf-to-pe/elf_to_pe.h says what it takes and makes). EfiImage.cmake
# hands an ARCH of FILE_BROWSE_ELF_ARCHES to _elf_efi_link instead of
# lld-link; compiling is the same for every architecture.
include_guard(GLOBAL)

find_program(FILE_BROWSE_ELF_LINKER NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14 DOC "ld.lld that links the RISC-V 64 images")
if(NOT FILE_BROWSE_ELF_LINKER)
  message(FATAL_ERROR "RISC-V 64 images need ld.lld (Debian package lld)")
endif()

set(FILE_BROWSE_ELF_ARCHES riscv64)
# RV64IMAC with the LP64 ABI: the general registers only, no F or D (the
# firmware promises a driver no floating-point state, and the converter
# refuses a floating-point ABI). medany: the image runs wherever the
# firmware puts it, and code reaches its data PC-relative. No linker
# relaxation: ld.lld of Debian 12 does not relax, and an image of
# relaxable sequences gains nothing.
set(_efi_riscv64_cxx_flags --target=riscv64-unknown-elf -march=rv64imac -mabi=lp64 -mcmodel=medany -fPIE -mno-relax)
set(_efi_riscv64_format elf)
# The PE subsystem numbers of the converter's --subsystem.
set(_elf_subsystem_efi_application 10)
set(_elf_subsystem_efi_boot_service_driver 11)
set(_elf_subsystem_efi_runtime_driver 12)
# Where an image of ours prefers to be when BASE does not say.
set(_elf_default_base 0x10000000)

# Links objects into <output>.elf and converts that into output. The
# segments start on pages (the converter's sections must), nothing is
# looked up at run time (no interpreter, no dynamic symbols to bind), and
# sections nothing references are dropped, as lld-link does.
function(_elf_efi_link output arch entry subsystem base)
  set(objects ${ARGN})
  if(NOT base)
    set(base ${_elf_default_base})
  endif()
  file(RELATIVE_PATH shown "${CMAKE_CURRENT_BINARY_DIR}" "${output}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${FILE_BROWSE_ELF_LINKER}" -pie --no-dynamic-linker -nostdlib --gc-sections --build-id=none
            -z separate-loadable-segments -z max-page-size=4096 -z norelro --hash-style=sysv
            -e ${entry} -o "${output}.elf" ${objects}
    COMMAND $<TARGET_FILE:elf-to-pe> "${output}.elf" "${output}" --subsystem ${_elf_subsystem_${subsystem}} --image-base ${base}
    DEPENDS ${objects} elf-to-pe
    COMMENT "EFI link ${shown} (ELF, converted)"
    VERBATIM)
endfunction()
