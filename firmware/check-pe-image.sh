#!/bin/bash
# Checks what the firmware's image loader relies on in a PE32+ image:
#   check-pe-image.sh <llvm-readobj> <image.efi> efi_boot_service_driver|efi_application
#                     [--arch x64|aa64] [--with-relocations] [--image-base <address>] [--max-size <bytes>]
# The machine of the architecture (x64, the default: AMD64 0x8664; aa64:
# ARM64 0xAA64), PE32+, the expected UEFI subsystem, no import table
# (nothing in firmware resolves DLL imports), and relocations kept: the
# firmware loads an image wherever it has room, so relocations must not be
# stripped, and every absolute address of the image inside its sections
# needs a fixup in the base relocation directory.
#
# The addresses are found by scanning the sections for 8-byte values that
# point into the image at its preferred base. An image whose code reaches
# everything PC-relative (RIP-relative on x86-64, ADRP on AArch64) holds
# none and needs no relocation directory; lld-link then writes none, and
# the firmware loads it anywhere as it is.
# --with-relocations insists on a relocation directory, for an image known
# to hold absolute addresses (the driver's table of operations).
# --image-base insists on the preferred base the build asked the linker for.
# --max-size insists that the file is no larger (an image with a size budget).
set -u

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
    --arch) arch=$2; shift 2 ;;
    --with-relocations) with_relocations=$1; shift ;;
    --image-base) expected_base=$2; shift 2 ;;
    --max-size) max_size=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

case $arch in
  x64) expected_machine='IMAGE_FILE_MACHINE_AMD64 (0x8664)' ;;
  aa64) expected_machine='IMAGE_FILE_MACHINE_ARM64 (0xAA64)' ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac

case $kind in
  efi_boot_service_driver) subsystem='IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER (0xB)' ;;
  efi_application) subsystem='IMAGE_SUBSYSTEM_EFI_APPLICATION (0xA)' ;;
  *) echo "unknown image kind $kind" >&2; exit 2 ;;
esac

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

magic=$(field Magic)
[[ $magic == '0x20B' ]] || fail "optional header magic is '$magic', not PE32+ (0x20B)"

grep -q 'IMAGE_FILE_RELOCS_STRIPPED' <<<"$headers" && fail "relocations are stripped (linked /fixed)"
grep -q 'IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE' <<<"$headers" || fail "not linked /dynamicbase"

relocations=$(field BaseRelocationTableSize)
relocations=${relocations:-0x0}
fixups=$(grep -c 'Type: DIR64' <<<"$headers" || true)

image_base=$(field ImageBase)
if [[ -n $expected_base ]] && ((image_base != expected_base)); then
  fail "preferred base $image_base, not the $expected_base the build links for"
fi
image_size=$(field SizeOfImage)
header_size=$(field SizeOfHeaders)
# Values below 2^40 only, which keeps awk's doubles exact; a preferred base
# above that is refused outright.
if ((image_base + image_size >= 1 << 40)); then
  fail "preferred base $image_base is beyond what this check can scan"
  absolute=0
else
  absolute=$(od -An -v -tu1 -j "$header_size" "$image" | awk -v low=$((image_base)) -v high=$((image_base + image_size)) '
    { for (i = 1; i <= NF; ++i) byte[count++] = $i }
    END {
      found = 0
      for (i = 0; i + 8 <= count; ++i) {
        if (byte[i + 5] || byte[i + 6] || byte[i + 7]) continue
        value = byte[i] + byte[i + 1] * 256 + byte[i + 2] * 65536 + byte[i + 3] * 16777216 + byte[i + 4] * 4294967296
        if (value >= low && value < high) ++found
      }
      print found
    }')
fi
if [[ $with_relocations == --with-relocations ]] && ((fixups == 0)); then
  fail "no base relocation directory (size $relocations)"
fi
((absolute <= fixups)) || fail "$absolute absolute addresses of the image but $fixups DIR64 fixups (relocation directory size $relocations)"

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
echo "$(basename "$image"): $size bytes; Machine $machine; Subsystem $actual_subsystem; ImageBase $image_base;" \
  "BaseRelocationTable size $relocations with $fixups DIR64 fixups for $absolute absolute addresses;" \
  "ImportTable size ${imports:-missing}; entry $entry"
if ((failures > 0)); then
  echo "$headers"
  exit 1
fi
echo "PASS"
