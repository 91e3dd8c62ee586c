#!/bin/bash
# The two driver images a Secure Boot run must see refused, beside the
# signed one: the image as the build made it, and the signed image with
# one byte in the middle of its code changed, which the signature's digest
# covers.
#
#   refused-images.sh <llvm-readobj> <unsigned FileBrowseDxe.efi> <signed FileBrowseDxe.efi> <output directory>
#
# Writes <output directory>/FileBrowseDxe-unsigned.efi and
# FileBrowseDxe-tampered.efi, and prints the byte it changed.
set -euo pipefail

(($# == 4)) || { sed -n '7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
readobj=$1 driver=$2 signed_driver=$3 out=$4
die() {
  echo "refused-images.sh: $*" >&2
  exit 1
}

cp "$driver" "$out/FileBrowseDxe-unsigned.efi"

tampered=$out/FileBrowseDxe-tampered.efi
cp "$signed_driver" "$tampered"
read -r pointer size < <("$readobj" --sections "$signed_driver" | awk '
  $1 == "Name:" { in_text = ($2 == ".text") }
  in_text && $1 == "RawDataSize:" { size = $2 }
  in_text && $1 == "PointerToRawData:" { pointer = $2 }
  END { print pointer, size }') || true
[[ -n ${pointer:-} && -n ${size:-} ]] || die "no .text section in $signed_driver"
text=$((pointer + size / 2))
old=$(od -An -tu1 -j "$text" -N1 "$tampered" | tr -d ' ')
printf "$(printf '\\%03o' $(((old ^ 0x01) & 0xFF)))" | dd of="$tampered" bs=1 seek="$text" conv=notrunc status=none
changed=$( (cmp -l "$signed_driver" "$tampered" || true) | wc -l)
((changed == 1)) || die "the tampered copy differs in $changed bytes, not one"
echo "tampered copy: byte $text of .text changed from $old to $((old ^ 0x01))"
