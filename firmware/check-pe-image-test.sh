#!/bin/bash
# check-pe-image.sh must refuse what a loader or firmware cannot take: each
# case below builds or damages an image and expects the check to fail with
# its message; the first case of each architecture is the same fixture
# built as the tree builds its images, which must pass.
#   check-pe-image-test.sh <clang++> <lld-link> <llvm-readobj> <work dir>
set -euo pipefail

(($# == 4)) || { echo "usage: check-pe-image-test.sh <clang++> <lld-link> <llvm-readobj> <work dir>" >&2; exit 2; }
cxx=$1 linker=$2 readobj=$3 work=$4
here=$(dirname "$(realpath "$0")")
check=$here/check-pe-image.sh
fixture=$here/check-pe-image-fixture.cpp
set_machine=$here/../cmake/set-pe-machine.sh
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# build <name> <arch> <lld-link machine> <clang flags>...: the fixture as an
# application at a 32-bit-safe base; Thumb images get the machine field the
# tree's build gives them.
build() {
  local name=$1 arch=$2 machine=$3
  shift 3
  "$cxx" "$@" -std=c++20 -O2 -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti -fno-stack-protector \
    -mno-stack-arg-probe -c "$fixture" -o "$work/$name.obj"
  "$linker" /nologo /nodefaultlib /machine:"$machine" /entry:efi_main /dynamicbase /base:0xB5A70000 \
    /subsystem:efi_application "/out:$work/$name.efi" "$work/$name.obj"
  [[ $arch != arm ]] || bash "$set_machine" "$work/$name.efi" 0x1C2
}

# expect <name> <arch> pass|<message> [check options]...
expect() {
  local name=$1 arch=$2 want=$3 output status=0
  shift 3
  output=$(bash "$check" "$readobj" "$work/$name.efi" efi_application --arch "$arch" "$@" 2>&1) || status=$?
  if [[ $want == pass ]]; then
    ((status == 0)) || { fail "[$name] refused: $(grep '^FAIL' <<<"$output" | head -3)"; return; }
  elif ((status == 0)); then
    fail "[$name] passed; expected: $want"
    return
  elif ! grep -q -- "$want" <<<"$output"; then
    fail "[$name] refused, but not with '$want': $(grep '^FAIL' <<<"$output" | head -3)"
    return
  fi
  echo "PASS [$name] ${want/#pass/passes}"
}

# As the tree builds them (cmake/EfiImage.cmake), then with the vector and
# floating-point registers left to the compiler.
build x64-general x64 x64 --target=x86_64-unknown-windows -mno-red-zone -mgeneral-regs-only
expect x64-general x64 pass
build x64-sse x64 x64 --target=x86_64-unknown-windows -mno-red-zone -DFLOATING_POINT
expect x64-sse x64 "floating-point or vector instructions"

build aa64-general aa64 arm64 --target=aarch64-unknown-windows -mgeneral-regs-only
expect aa64-general aa64 pass
build aa64-neon aa64 arm64 --target=aarch64-unknown-windows -DFLOATING_POINT
expect aa64-neon aa64 "floating-point or vector instructions"

build ia32-general ia32 x86 --target=i686-unknown-windows -mgeneral-regs-only
expect ia32-general ia32 pass
build ia32-sse ia32 x86 --target=i686-unknown-windows -DFLOATING_POINT
expect ia32-sse ia32 "floating-point or vector instructions"

build arm-general arm arm --target=thumbv7-unknown-windows -mfpu=none -mno-movt
expect arm-general arm pass
build arm-vfp arm arm --target=thumbv7-unknown-windows -mno-movt -DFLOATING_POINT
expect arm-vfp arm "floating-point or vector instructions"
# MOVW/MOVT pairs: fixups of a kind U-Boot refuses.
build arm-movt arm arm --target=thumbv7-unknown-windows -mfpu=none
expect arm-movt arm "fixups other than HIGHLOW"

# The machine field lld-link writes for Thumb, which the 32-bit AAVMF refuses.
cp "$work/arm-general.efi" "$work/arm-armnt.efi"
bash "$set_machine" "$work/arm-armnt.efi" 0x1C4
expect arm-armnt arm "machine is"

# A 64-bit image checked as a 32-bit one, and the reverse.
expect x64-general ia32 "optional header magic"
expect ia32-general x64 "machine is"

# The image over its size limit.
expect x64-general x64 "over its budget of 100" --max-size 100

# An absolute address of the image at a pointer-aligned place of its data
# where no fixup is: the loader would leave it pointing at the link base.
# It goes into .data, at its first such place.
plant_address() {
  local name=$1 width=$2 place
  cp "$work/$name.efi" "$work/$name-unfixed.efi"
  # The file offset of the first pointer-aligned place of .data that no
  # fixup names (RVAs and offsets in decimal).
  place=$({ "$readobj" --sections "$work/$name.efi"; "$readobj" --coff-basereloc "$work/$name.efi"; } | awk -v width="$width" '
    function number(text,   value, i) {
      value = 0
      for (i = 3; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
      return value
    }
    $1 == "Name:" { data = ($2 == ".data") }
    data && $1 == "VirtualSize:" { size = number($2) }
    data && $1 == "VirtualAddress:" { rva = number($2) }
    data && $1 == "PointerToRawData:" { offset = number($2) }
    $1 == "Address:" { fixed[number($2)] = 1 }
    END { for (at = 0; at + width <= size; at += width) if (!((rva + at) in fixed)) { print offset + at; exit } }')
  [[ -n $place ]] || { fail "[$name-unfixed] no place in .data"; return; }
  # The link base plus 0x1000, inside the image, little-endian.
  if ((width == 8)); then
    printf '\x00\x10\xa7\xb5\x00\x00\x00\x00' | dd of="$work/$name-unfixed.efi" bs=1 seek="$place" conv=notrunc status=none
  else
    printf '\x00\x10\xa7\xb5' | dd of="$work/$name-unfixed.efi" bs=1 seek="$place" conv=notrunc status=none
  fi
}
plant_address x64-general 8
expect x64-general-unfixed x64 "without a DIR64 fixup"
plant_address ia32-general 4
expect ia32-general-unfixed ia32 "without a HIGHLOW fixup"

# Wrong arguments: the usage, status 2.
for arguments in "" "$readobj" "$readobj $work/x64-general.efi efi_application --arch" \
  "$readobj $work/x64-general.efi efi_application --colour" "$readobj $work/x64-general.efi efi_library"; do
  status=0
  # shellcheck disable=SC2086
  output=$(bash "$check" $arguments 2>&1) || status=$?
  if ((status != 2)) || ! grep -q '^usage:' <<<"$output"; then
    fail "[arguments '$arguments'] status $status, not the usage: $(head -3 <<<"$output")"
  else
    echo "PASS [arguments '$arguments'] usage"
  fi
done

if ((failures > 0)); then
  echo "$failures case(s) failed; images in $work"
  exit 1
fi
rm -rf "$work"
echo "all cases passed"
