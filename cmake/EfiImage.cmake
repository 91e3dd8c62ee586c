# PE images for UEFI firmware (PE32+ on the 64-bit machines, PE32 on the
# 32-bit ones), built with clang++ and lld-link outside
# CMake's own toolchain: the host build's compiler settings (sanitizers,
# libc, the Linux ABI) must not leak into an image, and one configure builds
# both. Every object is an add_custom_command whose dependency file lets a
# header edit rebuild exactly what includes it.
#
#   add_efi_objects(NAME <set> SOURCES <file>... [ARCH <arch>] [INCLUDES <dir>...]
#                   [DEFINES <name[=value]>...])
#     Compiles the sources once into an object set that several images link.
#
#   add_efi_image(NAME <target> OUTPUT <file.efi> ENTRY <symbol>
#                 SUBSYSTEM efi_boot_service_driver|efi_application|efi_runtime_driver
#                 [ARCH <arch>] [SOURCES <file>...] [OBJECTS <set>...] [INCLUDES <dir>...]
#                 [DEFINES ...] [BASE <address>] [COMPILE_FLAGS <flag>...])
#     Builds <file.efi> (relative to the current binary directory unless
#     absolute) as part of `all`; the target's EFI_IMAGE_FILE property names it.
#     Its object sets must be of the same ARCH. COMPILE_FLAGS come after the
#     common flags for this image's own sources (a later -O level replaces
#     -O2).
#
# ARCH is x64 (x86-64, the default), aa64 (AArch64), ia32 (IA32) or arm
# (32-bit ARM); FILE_BROWSE_EFI_ARCHES lists them all. Each has its clang
# flags (_efi_<arch>_cxx_flags) and its lld-link /machine
# (_efi_<arch>_machine); a 32-bit one a default base
# (_efi_<arch>_default_base), and one whose PE machine field lld-link
# cannot write the field to set after linking (_efi_<arch>_machine_field).
#
# The source directory is always on the include path. Images must call these
# functions from the directory that later uses their outputs (custom-command
# outputs are only visible inside their own directory).

include_guard(GLOBAL)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_efi_default_cxx "${CMAKE_CXX_COMPILER}")
else()
  find_program(_efi_default_cxx NAMES clang++ clang++-16 clang++-15 clang++-14 NO_CACHE)
endif()
set(FILE_BROWSE_EFI_CXX "${_efi_default_cxx}" CACHE FILEPATH "clang++ that compiles the UEFI images")
find_program(FILE_BROWSE_EFI_LINKER NAMES lld-link lld-link-16 lld-link-15 lld-link-14 DOC "lld-link that links the UEFI images")
find_program(FILE_BROWSE_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-16 llvm-readobj-15 llvm-readobj-14
             DOC "llvm-readobj that checks the UEFI images")
if(NOT FILE_BROWSE_EFI_CXX)
  message(FATAL_ERROR "UEFI images need clang++ (Debian package clang)")
endif()
if(NOT FILE_BROWSE_EFI_LINKER)
  message(FATAL_ERROR "UEFI images need lld-link (Debian package lld)")
endif()

# The Windows targets give the UEFI calling conventions (Microsoft x64 on
# x86-64, AAPCS64 on AArch64: platform/uefi_base.h), a 2-byte wchar_t and
# COFF objects. Firmware provides no __chkstk (no stack probes), no C
# runtime and no thread-safe-static helpers; static constructors would
# never run.
set(FILE_BROWSE_EFI_CXX_FLAGS
    -std=c++20 -O2 -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti -fno-stack-protector
    -mno-stack-arg-probe -fno-threadsafe-statics -Wall -Wextra -Werror=return-type)
set(FILE_BROWSE_EFI_ARCHES x64 aa64 ia32 arm)
# Only the general registers (-mgeneral-regs-only): firmware does not
# promise the floating-point and vector registers to a driver or an
# application. Its interrupt handlers and callbacks do not save them, and
# U-Boot on x86-64 leaves SSE disabled, so that the first SSE instruction
# faults. Left to itself clang copies and clears records with SSE and
# NEON; check-pe-image.sh refuses an image holding any such instruction.
#
# x86-64 firmware runs interrupt handlers on our stack: no red zone. The
# aarch64-windows target uses none.
set(_efi_x64_cxx_flags --target=x86_64-unknown-windows -mno-red-zone -mgeneral-regs-only)
set(_efi_x64_machine x64)
set(_efi_aa64_cxx_flags --target=aarch64-unknown-windows -mgeneral-regs-only)
set(_efi_aa64_machine arm64)
# IA32 UEFI calls are cdecl, the i686-windows target's default; a 32-bit
# x86 stack has no red zone.
set(_efi_ia32_cxx_flags --target=i686-unknown-windows -mgeneral-regs-only)
set(_efi_ia32_machine x86)
# A 32-bit image without a BASE of its own is linked at this one, not at
# lld-link's 0x400000: text in the data ("ATA", u"AB") reads as an address
# near 0x00400000, which check-pe-image.sh would take for an absolute
# address without a fixup; so did the bytes 00 E0 of the global variable
# GUID with a base of 0xE0000000. An address of this image has the two
# bytes A7 B5 on top, which no text holds and a GUID seldom does.
set(_efi_ia32_default_base 0xB5A70000)
# 32-bit ARM in Thumb-2, as UEFI wants it. -mgeneral-regs-only does nothing
# on this target: -mfpu=none keeps VFP and NEON out (the firmware faults on
# them). -mno-movt loads addresses from literal pools with a HIGHLOW fixup
# each, instead of MOVW/MOVT pairs, whose fixup kind U-Boot refuses. The
# machine field is rewritten after the link (cmake/set-pe-machine.sh).
set(_efi_arm_cxx_flags --target=thumbv7-unknown-windows -mfpu=none -mno-movt)
set(_efi_arm_machine arm)
set(_efi_arm_machine_field 0x1C2)
set(_efi_arm_default_base 0xB5A70000)

set(_efi_set_machine ${CMAKE_CURRENT_LIST_DIR}/set-pe-machine.sh)

# RISC-V 64 (riscv64): ELF linked and converted (ElfToPe.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/ElfToPe.cmake)

function(_efi_check_arch arch)
  if(NOT arch IN_LIST FILE_BROWSE_EFI_ARCHES AND NOT arch IN_LIST FILE_BROWSE_ELF_ARCHES)
    message(FATAL_ERROR "unknown EFI ARCH '${arch}' (one of ${FILE_BROWSE_EFI_ARCHES} ${FILE_BROWSE_ELF_ARCHES})")
  endif()
endfunction()

function(_efi_compile out_objects set_name arch)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SOURCES;INCLUDES;DEFINES;COMPILE_FLAGS")
  set(flags ${_efi_${arch}_cxx_flags} ${FILE_BROWSE_EFI_CXX_FLAGS} ${ARG_COMPILE_FLAGS} -I${PROJECT_SOURCE_DIR})
  foreach(dir IN LISTS ARG_INCLUDES)
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND flags -I${dir})
  endforeach()
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND flags -D${define})
  endforeach()

  set(objects)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE)
    # Named after the path below the source tree, so driver/entry.cpp and
    # firmware/hostile/entry.cpp cannot collide.
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    string(REGEX REPLACE "[/.]" "_" stem "${relative}")
    set(object "${CMAKE_CURRENT_BINARY_DIR}/${set_name}.efi-objects/${stem}.obj")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND "${FILE_BROWSE_EFI_CXX}" ${flags} -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}"
      DEPFILE "${object}.d"
      COMMENT "EFI compile ${relative}"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND objects "${object}")
  endforeach()
  set(${out_objects} ${objects} PARENT_SCOPE)
endfunction()

function(add_efi_objects)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;ARCH" "SOURCES;INCLUDES;DEFINES")
  if(NOT ARG_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "add_efi_objects needs NAME and SOURCES")
  endif()
  if(NOT ARG_ARCH)
    set(ARG_ARCH x64)
  endif()
  _efi_check_arch(${ARG_ARCH})
  _efi_compile(objects ${ARG_NAME} ${ARG_ARCH} SOURCES ${ARG_SOURCES} INCLUDES ${ARG_INCLUDES} DEFINES ${ARG_DEFINES})
  add_custom_target(${ARG_NAME} DEPENDS ${objects})
  set_target_properties(${ARG_NAME} PROPERTIES EFI_OBJECTS "${objects}" EFI_ARCH ${ARG_ARCH})
endfunction()

function(add_efi_image)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;OUTPUT;ENTRY;SUBSYSTEM;BASE;ARCH" "SOURCES;OBJECTS;INCLUDES;DEFINES;COMPILE_FLAGS")
  foreach(required NAME OUTPUT ENTRY SUBSYSTEM)
    if(NOT ARG_${required})
      message(FATAL_ERROR "add_efi_image needs ${required}")
    endif()
  endforeach()
  if(NOT ARG_SUBSYSTEM MATCHES "^efi_(boot_service_driver|application|runtime_driver)$")
    message(FATAL_ERROR "add_efi_image: unknown SUBSYSTEM ${ARG_SUBSYSTEM}")
  endif()
  if(NOT ARG_SOURCES AND NOT ARG_OBJECTS)
    message(FATAL_ERROR "add_efi_image ${ARG_NAME}: nothing to link")
  endif()
  if(NOT ARG_ARCH)
    set(ARG_ARCH x64)
  endif()
  _efi_check_arch(${ARG_ARCH})

  set(objects)
  if(ARG_SOURCES)
    _efi_compile(objects ${ARG_NAME} ${ARG_ARCH} SOURCES ${ARG_SOURCES} INCLUDES ${ARG_INCLUDES} DEFINES ${ARG_DEFINES}
                 COMPILE_FLAGS ${ARG_COMPILE_FLAGS})
  endif()
  foreach(set_name IN LISTS ARG_OBJECTS)
    get_target_property(set_objects ${set_name} EFI_OBJECTS)
    if(NOT set_objects)
      message(FATAL_ERROR "add_efi_image ${ARG_NAME}: ${set_name} is not an add_efi_objects set")
    endif()
    get_target_property(set_arch ${set_name} EFI_ARCH)
    if(NOT set_arch STREQUAL ARG_ARCH)
      message(FATAL_ERROR "add_efi_image ${ARG_NAME} (${ARG_ARCH}): ${set_name} is built for ${set_arch}")
    endif()
    list(APPEND objects ${set_objects})
  endforeach()

  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  # Relocations stay in (/dynamicbase, never /fixed): the firmware loads an
  # image wherever it has room, and a fixed image fails in LoadImage. BASE
  # names the preferred base instead of the linker's default. /Brepro puts
  # a hash of the image where the link time would go, so that every build
  # of the same sources gives the same bytes.
  if(_efi_${ARG_ARCH}_format STREQUAL "elf")
    _elf_efi_link("${output}" ${ARG_ARCH} ${ARG_ENTRY} ${ARG_SUBSYSTEM} "${ARG_BASE}" ${objects})
  else()
  set(base)
  if(ARG_BASE)
    set(base /base:${ARG_BASE})
  elseif(_efi_${ARG_ARCH}_default_base)
    set(base /base:${_efi_${ARG_ARCH}_default_base})
  endif()
  set(machine_field)
  if(_efi_${ARG_ARCH}_machine_field)
    set(machine_field COMMAND bash ${_efi_set_machine} "${output}" ${_efi_${ARG_ARCH}_machine_field})
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${FILE_BROWSE_EFI_LINKER}" /nologo /nodefaultlib /Brepro /machine:${_efi_${ARG_ARCH}_machine} /entry:${ARG_ENTRY} /dynamicbase ${base}
            /subsystem:${ARG_SUBSYSTEM} "/out:${output}" ${objects}
    ${machine_field}
    DEPENDS ${objects} ${_efi_set_machine}
    COMMENT "EFI link ${ARG_OUTPUT}"
    VERBATIM)
  endif()
  add_custom_target(${ARG_NAME} ALL DEPENDS "${output}")
  if(ARG_OBJECTS)
    add_dependencies(${ARG_NAME} ${ARG_OBJECTS})
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES EFI_IMAGE_FILE "${output}" EFI_ARCH ${ARG_ARCH})
endfunction()
