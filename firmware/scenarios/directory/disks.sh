#!/bin/bash
# The volume the directory scenario lists: a whole-disk FAT image filled
# with mtools, attached writable so that any write of the driver would
# change it. Its hash is taken now and compared after the run (post-run.sh).
#
#   \                    nest big long filters; plain.txt ro.txt (read-only);
#                        hidden and system files and directories
#   \nest\l1\l2\l3\      leaf.txt, three levels below nest
#   \big\                2,000 files f0000.dat .. f1999.dat
#   \long\               a 255-character name, names outside ASCII
#   \filters\a\          BOOT.EFI .efi boot.efj xefi; directories efi EFIx boot
#   \filters\b\          boot.efi; directory EFI
#   \filters\c\          a file named efi
set -euo pipefail
cd "$1"
export MTOOLS_SKIP_CHECK=1
# mtools turns the locale's UTF-8 names into long-name units.
export LC_ALL=C.UTF-8

image=directory.img
mkfs.fat -C -n DIRTEST "$image" 16384 >/dev/null
mm() { mmd -i "$image" "$@"; }
put() { mcopy -i "$image" "$@"; }

mkdir -p tree
touch tree/empty
echo "data" >tree/plain.txt

mm ::/nest ::/nest/l1 ::/nest/l1/l2 ::/nest/l1/l2/l3 ::/big ::/long ::/filters ::/filters/a ::/filters/b ::/filters/c
mm ::/hiddendir ::/systemdir ::/nest/hidesub
put tree/plain.txt ::/plain.txt
put tree/empty ::/ro.txt
put tree/empty ::/hidden.txt
put tree/empty ::/system.txt
put tree/empty ::/nest/l1/l2/l3/leaf.txt
put tree/empty ::/nest/visible.txt
mattrib -i "$image" +r ::/ro.txt
mattrib -i "$image" +h ::/hidden.txt
mattrib -i "$image" +s ::/system.txt
mattrib -i "$image" +h ::/hiddendir
mattrib -i "$image" +s ::/systemdir
mattrib -i "$image" +h ::/nest/hidesub

# 2,000 short names: mtools is slow only when long names share their start.
mkdir -p tree/big
for ((i = 0; i < 2000; i++)); do : >"tree/big/$(printf 'f%04d.dat' "$i")"; done
put tree/big/* ::/big/

long=$(printf 'L%.0s' {1..251}).txt
put tree/empty "::/long/$long"
put tree/empty "::/long/café-日本.txt"
put tree/empty "::/long/Ωmega"

put tree/empty ::/filters/a/BOOT.EFI
put tree/empty ::/filters/a/.efi
put tree/empty ::/filters/a/boot.efj
put tree/empty ::/filters/a/xefi
mm ::/filters/a/efi ::/filters/a/EFIx ::/filters/a/boot
put tree/empty ::/filters/b/boot.efi
mm ::/filters/b/EFI
put tree/empty ::/filters/c/efi

sha256sum "$image" >"$image.sha256"
# The runner calls this after QEMU has exited.
cat >post-run.sh <<POST
set -e
cd "$1"
sha256sum --quiet -c "$image.sha256" || { echo "$image changed during the run"; exit 1; }
echo "$image unchanged: \$(cut -c1-16 "$image.sha256")"
POST

echo "-drive if=none,id=dirtest,format=raw,file=$1/$image -device virtio-blk-pci,drive=dirtest"
