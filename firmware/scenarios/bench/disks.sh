#!/bin/bash
# The volume the bench scenario lists: one FAT image (label BENCH) with a
# directory of N files for each size the report plots, \d100 .. \d10000.
# Names start with distinct characters (mtools is slow when long names
# share their first six), and all are 8.3 names in upper case, so a record
# is one directory slot.
set -euo pipefail
cd "$1"
export MTOOLS_SKIP_CHECK=1

sizes=(100 300 1000 3000 10000)
image=bench.img
mkfs.fat -C -n BENCH "$image" 65536 >/dev/null
for n in "${sizes[@]}"; do
  mkdir -p "tree/d$n"
  for ((i = 0; i < n; i++)); do : >"tree/d$n/$(printf 'F%05d.DAT' "$i")"; done
  mmd -i "$image" "::/d$n"
  mcopy -i "$image" "tree/d$n"/* "::/d$n/"
done
echo "-drive if=none,id=bench,format=raw,snapshot=on,file=$1/$image -device virtio-blk-pci,drive=bench"
