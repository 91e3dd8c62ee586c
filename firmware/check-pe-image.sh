#!/bin/bash
# Checks what the firmware's image loader relies on in a PE image, and that
# the image's code touches only the general registers:
#   check-pe-image.sh <llvm-readobj> <image.efi> efi_boot_service_driver|efi_application
#                     [--arch x64|aa64|ia32|arm|riscv64] [--with-relocations] [--image-base <address>]
#                     [--max-size <bytes>]
# The machine of the architecture (x64, the default: AMD64 0x8664; aa64:
# ARM64 0xAA64; ia32: I386 0x14C; arm: Thumb 0x1C2; riscv64: RISC-V 64
# 0x5064, which llvm-readobj of Debian 12 shows by number), PE32+ on the 64-bit
# machines and PE32 on the 32-bit ones, the expected UEFI subsystem, no
# import table (nothing in firmware resolves DLL imports), and relocations
# kept: the firmware loads an image wherever it has room, so relocations
# must not be stripped, and every absolute address of the image inside its
# sections needs a fixup in the base relocation directory, of the one kind
# the machine's loaders all apply (DIR64 on 64-bit machines, HIGHLOW on
# 32-bit ones; U-Boot refuses the ARM MOVW/MOVT pair).
#
# The addresses are found by scanning the data sections for pointer-aligned
# values that point into the image at its preferred base; each must sit
# where a fixup is. An image whose code
# reaches everything PC-relative (RIP-relative on x86-64, ADRP on AArch64)
# holds none and needs no relocation directory; lld-link then writes none,
# and the firmware loads it anywhere as it is.
# --with-relocations insists on a relocation directory, for an image known
# to hold absolute addresses (the driver's table of operations).
# --image-base insists on the preferred base the build asked the linker for.
# --max-size insists that the file is no larger (an image with a size budget).
#
# No floating-point or vector register: firmware does not promise them to a
# driver or an application (interrupt handlers do not save them; U-Boot on
# x86-64 leaves SSE disabled, so the first SSE instruction faults). The
# image is disassembled (llvm-objdump beside the llvm-readobj given) and any
# x87, MMX, SSE or AVX instruction, or any NEON or VFP one, fails the check.
set -u

usage() {
  echo "usage:" >&2
  sed -n '4,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

(($# >= 3)) || usage
readobj=$1
image=$2
kind=$3
shift 3
with_relocations=
expected_base=
max_size=
arch=x64
while (($# > 0)); do
  case $1 in
    --arch | --image-base | --max-size)
      (($# >= 2)) || usage
      case $1 in
        --arch) arch=$2 ;;
        --image-base) expected_base=$2 ;;
        --max-size) max_size=$2 ;;
      esac
      shift 2
      ;;
    --with-relocations) with_relocations=$1; shift ;;
    *) echo "check-pe-image.sh: unknown option $1" >&2; usage ;;
  esac
done

# What each machine's images look like: the machine field, the optional
# header (PE32+ 0x20B or PE32 0x10B), the pointer size, the one fixup kind
# and how llvm-objdump must read the code. A Thumb image's machine field
# reads as plain ARM to llvm-objdump, which would decode Thumb code as ARM
# instructions; it is given the triple.
case $arch in
  x64) expected_machine='IMAGE_FILE_MACHINE_AMD64 (0x8664)' magic=0x20B pointer_bytes=8 fixup=DIR64 isa=x86 triple= ;;
  aa64) expected_machine='IMAGE_FILE_MACHINE_ARM64 (0xAA64)' magic=0x20B pointer_bytes=8 fixup=DIR64 isa=a64 triple= ;;
  ia32) expected_machine='IMAGE_FILE_MACHINE_I386 (0x14C)' magic=0x10B pointer_bytes=4 fixup=HIGHLOW isa=x86 triple= ;;
  arm) expected_machine='IMAGE_FILE_MACHINE_THUMB (0x1C2)' magic=0x10B pointer_bytes=4 fixup=HIGHLOW isa=t32 triple=--triple=thumbv7-unknown-windows ;;
  # llvm-objdump knows no target for machine 0x5064: the triple, with every
  # extension it can decode, so that an F, D or V instruction shows as
  # itself rather than as <unknown>.
  riscv64) expected_machine='0x5064' magic=0x20B pointer_bytes=8 fixup=DIR64 isa=rv triple="--triple=riscv64 --mattr=+m,+a,+c,+f,+d,+v" ;;
  *) echo "check-pe-image.sh: unknown architecture $arch" >&2; usage ;;
esac

case $kind in
  efi_boot_service_driver) subsystem='IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER (0xB)' ;;
  efi_application) subsystem='IMAGE_SUBSYSTEM_EFI_APPLICATION (0xA)' ;;
  *) echo "check-pe-image.sh: unknown image kind $kind" >&2; usage ;;
esac

# llvm-objdump of the same LLVM: /usr/bin/llvm-readobj-14 gives
# /usr/bin/llvm-objdump-14.
objdump=${readobj%readobj*}objdump${readobj##*readobj}
for tool in "$readobj" "$objdump"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (Debian package llvm)"; exit 1; }
done

if [[ ! -f $image ]]; then
  echo "FAIL: $image does not exist (build it first)"
  exit 1
fi

if ! headers=$("$readobj" --file-headers --coff-imports --coff-basereloc "$image" 2>&1); then
  echo "$headers"
  echo "FAIL: llvm-readobj cannot read $image"
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# "  Name: Value" lines of the header dump; the first match is the one in the
# file or optional header.
field() { awk -v name="$1" '$1 == name":" { $1 = ""; sub(/^ /, ""); print; exit }' <<<"$headers"; }

machine=$(field Machine)
[[ $machine == "$expected_machine" ]] || fail "machine is '$machine', not $expected_machine"

actual_subsystem=$(field Subsystem)
[[ $actual_subsystem == "$subsystem" ]] || fail "subsystem is '$actual_subsystem', not $subsystem"

actual_magic=$(field Magic)
[[ $actual_magic == "$magic" ]] || fail "optional header magic is '$actual_magic', not $magic (PE32+ 0x20B, PE32 0x10B)"

grep -q 'IMAGE_FILE_RELOCS_STRIPPED' <<<"$headers" && fail "relocations are stripped (linked /fixed)"
grep -q 'IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE' <<<"$headers" || fail "not linked /dynamicbase"

relocations=$(field BaseRelocationTableSize)
relocations=${relocations:-0x0}
fixups=$(grep -c "Type: $fixup\$" <<<"$headers" || true)
# ABSOLUTE entries only pad a block; any other kind is one some loader
# does not apply.
other_fixups=$(awk -v kind="$fixup" '$1 == "Type:" && $2 != kind && $2 != "ABSOLUTE" { print $2 }' <<<"$headers" | sort | uniq -c | tr -s ' \n' ' ')
[[ -z $other_fixups ]] || fail "fixups other than $fixup:$other_fixups"

image_base=$(field ImageBase)
if [[ -n $expected_base ]] && ((image_base != expected_base)); then
  fail "preferred base $image_base, not the $expected_base the build links for"
fi
image_size=$(field SizeOfImage)
# Every pointer-aligned value in a data section that points into the image
# at its preferred base is an absolute address, and its place must be the
# place of a fixup. Code is left out: its bytes are not pointer-aligned
# data, and on a 32-bit machine they often read as such an address by
# chance. Values below 2^40 only, which keeps awk's doubles exact; a
# preferred base above that is refused outright.
if ! sections=$("$readobj" --sections "$image" 2>&1); then
  echo "$sections"
  fail "llvm-readobj cannot read the section table of $image"
fi
# A hexadecimal or decimal number of llvm-readobj's, for both awk programs
# below: mawk has no strtonum.
awk_number='
  function number(text,   value, i, digit) {
    if (text !~ /^0x/) return text + 0
    value = 0
    for (i = 3; i <= length(text); ++i) {
      digit = index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
      value = value * 16 + digit
    }
    return value
  }
'
# One line a data section: RVA, file offset, bytes present in the file.
data_sections=$(awk "$awk_number"'
  $1 == "VirtualSize:" { virtual = number($2) }
  $1 == "VirtualAddress:" { rva = number($2) }
  $1 == "RawDataSize:" { raw = $2 }
  $1 == "PointerToRawData:" { offset = number($2); executable = 0 }
  /IMAGE_SCN_MEM_EXECUTE/ { executable = 1 }
  $1 == "}" && raw != "" { if (!executable) print rva, offset, (virtual < raw ? virtual : raw); raw = "" }
' <<<"$sections")
fixup_places=$(awk -v kind="$fixup" "$awk_number"'
  $1 == "Type:" { type = $2 } $1 == "Address:" && type == kind { print number($2) }' <<<"$headers")
if ((image_base + image_size >= 1 << 40)); then
  fail "preferred base $image_base is beyond what this check can scan"
  absolute=0 unfixed=
else
  read -r absolute unfixed < <(od -An -v -tu1 "$image" | awk -v low=$((image_base)) -v high=$((image_base + image_size)) \
    -v width="$pointer_bytes" -v sections="$data_sections" -v places="$fixup_places" '
    { for (i = 1; i <= NF; ++i) byte[count++] = $i }
    END {
      n = split(places, list, "\n"); for (i = 1; i <= n; ++i) fixed[list[i] + 0] = 1
      found = 0; missing = ""
      n = split(sections, rows, "\n")
      for (s = 1; s <= n; ++s) {
        if (split(rows[s], f, " ") < 3) continue
        for (at = 0; at + width <= f[3]; at += width) {
          i = f[2] + at
          if (width == 8 && (byte[i + 5] || byte[i + 6] || byte[i + 7])) continue
          value = byte[i] + byte[i + 1] * 256 + byte[i + 2] * 65536 + byte[i + 3] * 16777216
          if (width == 8) value += byte[i + 4] * 4294967296
          if (value < low || value >= high) continue
          ++found
          if (!((f[1] + at) in fixed)) missing = missing sprintf("0x%X,", f[1] + at)
        }
      }
      print found, missing
    }')
fi
if [[ $with_relocations == --with-relocations ]] && ((fixups == 0)); then
  fail "no base relocation directory (size $relocations)"
fi
[[ -z $unfixed ]] || fail "absolute addresses of the image without a $fixup fixup at RVA ${unfixed%,}"

imports=$(field ImportTableSize)
[[ $imports == 0x0 ]] || fail "import table present (size '${imports:-missing}')"

imported=$(awk '$1 == "Name:" && in_import { print $2 } /^Import \{/ { in_import = 1 } /^\}/ { in_import = 0 }' <<<"$headers")
[[ -z $imported ]] || fail "imports DLLs: $imported"

entry=$(field AddressOfEntryPoint)
[[ -n $entry && $entry != 0x0 ]] || fail "no entry point"

size=$(stat -c %s "$image")
if [[ -n $max_size ]] && ((size > max_size)); then
  fail "$size bytes, over its budget of $max_size"
fi

# The code's instructions, one "address: mnemonic operands" line each; the
# floating-point and vector ones are told by their mnemonic or by a
# register of that file among the operands.
#   x86: x87 mnemonics all begin with f; %st, %mm, %xmm, %ymm, %zmm and
#        the MXCSR and state-save instructions.
#   A64: FP mnemonics begin with f; the b/h/s/d/q/v register names; FPCR
#        and FPSR.
#   T32: VFP and NEON mnemonics all begin with v; the s/d/q register names;
#        coprocessors 10 and 11, which are VFP's.
#   RV64: F and D mnemonics begin with f (fence is no such one), V ones
#        with v; the ft/fs/fa and v register names; fcsr, frm, fflags.
# Data inside code (a jump table, a literal pool) also decodes, mostly as
# bytes the disassembler calls <unknown>: a hit next to such a line is
# data, not an instruction, and does not count.
if ! disassembly=$("$objdump" -d --no-show-raw-insn $triple "$image" 2>&1); then
  echo "$disassembly" | head -20
  fail "llvm-objdump cannot disassemble $image"
fi
simd=$(awk -F '\t' -v isa="$isa" '
  NF >= 2 && $1 ~ /^ *[0-9a-f]+: *$/ {
    mnemonic = $2; operands = (NF >= 3) ? $3 : ""
    register = 0; mnemonic_hit = 0
    if (isa == "x86") {
      mnemonic_hit = mnemonic ~ /^(f|emms|ldmxcsr|stmxcsr|vldmxcsr|vstmxcsr|xsave|xrstor)/
      register = operands ~ /%(st|mm[0-7]|[xyz]mm[0-9])/
    } else if (isa == "a64") {
      mnemonic_hit = mnemonic ~ /^f/
      register = operands ~ /(^|[^0-9a-z_])[bhsdqv][0-9]+([^0-9a-z_]|$)/ || operands ~ /(^|[^0-9a-z_])fp(cr|sr)([^0-9a-z_]|$)/
    } else if (isa == "rv") {
      mnemonic_hit = (mnemonic ~ /^f/ && mnemonic !~ /^fence/) || mnemonic ~ /^v/
      register = operands ~ /(^|[^0-9a-z_])(f[tsa][0-9]+|v[0-9]+|fcsr|frm|fflags)([^0-9a-z_]|$)/
    } else {
      mnemonic_hit = mnemonic ~ /^v/
      register = operands ~ /(^|[^0-9a-z_])[sdq][0-9]+([^0-9a-z_]|$)/ || operands ~ /(^|[^0-9a-z_])(p10|p11|cp10|cp11)([^0-9a-z_]|$)/
    }
    line[count] = $1 " " mnemonic " " operands
    hit[count] = mnemonic_hit || register
    unknown[count++] = mnemonic ~ /<unknown>/
  }
  END {
    for (i = 0; i < count; ++i) {
      if (!hit[i]) continue
      if ((i > 0 && unknown[i - 1]) || (i + 1 < count && unknown[i + 1])) continue
      print line[i]
    }
  }' <<<"$disassembly")
simd_count=$(grep -c . <<<"$simd" || true)
if ((simd_count > 0)); then
  fail "$simd_count floating-point or vector instructions (build with -mgeneral-regs-only or its equivalent); the first:"
  head -10 <<<"$simd"
fi

echo "$(basename "$image"): $size bytes; Machine $machine; Subsystem $actual_subsystem; ImageBase $image_base;" \
  "BaseRelocationTable size $relocations with $fixups $fixup fixups, $absolute absolute addresses in its data;" \
  "ImportTable size ${imports:-missing}; entry $entry; $simd_count floating-point or vector instructions"
if ((failures > 0)); then
  echo "$headers"
  exit 1
fi
echo "PASS"
