#!/bin/bash
# Rewrites the machine field of a linked PE image:
#   set-pe-machine.sh <image> <machine>
# lld-link writes 0x1C4 (ARMNT, Windows' Thumb-2) for a 32-bit ARM image,
# which the 32-bit ARM firmware of the EDK2 family refuses; UEFI names
# 0x1C2 (Thumb) for such images. The field sits 4 bytes after the "PE\0\0"
# signature, whose place the DOS header gives at offset 0x3C. Nothing else
# in the image depends on it (the checksum is not set).
set -euo pipefail

(($# == 2)) || { echo "usage: set-pe-machine.sh <image> <machine>" >&2; exit 2; }
image=$1
machine=$2

read_le() { od -An -v -tu1 -j "$2" -N "$3" "$1" | awk '{ for (i = NF; i >= 1; --i) v = v * 256 + $i } END { print v }'; }

header=$(read_le "$image" $((0x3C)) 4)
signature=$(od -An -v -tx1 -j "$header" -N 4 "$image" | tr -d ' \n')
[[ $signature == 50450000 ]] || { echo "set-pe-machine.sh: $image has no PE signature at $header" >&2; exit 1; }
printf "\\x$(printf %02x $((machine & 0xFF)))\\x$(printf %02x $((machine >> 8 & 0xFF)))" |
  dd of="$image" bs=1 seek=$((header + 4)) conv=notrunc status=none
