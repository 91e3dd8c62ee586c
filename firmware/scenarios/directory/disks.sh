#!/bin/bash
# The volume the directory scenario lists: a whole-disk FAT image filled
# with mtools from tree.txt (the tree the host tests make too), attached
# writable so that any write of the driver would change it. Its hash is
# taken now and compared after the run (post-run.sh).
set -euo pipefail
tree="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tree.txt"
cd "$1"
export MTOOLS_SKIP_CHECK=1
# mtools turns the locale's UTF-8 names into long-name units.
export LC_ALL=C.UTF-8

image=directory.img
mkfs.fat -C -n DIRTEST "$image" 16384 >/dev/null
mkdir -p tree
: >tree/empty

attributes() {
  local flags=$1 path=$2 flag
  [ "$flags" = - ] && return 0
  for flag in r h s; do
    case $flags in *$flag*) mattrib -i "$image" "+$flag" "::$path" ;; esac
  done
}

while read -r kind flags path suffix count; do
  case $kind in
    '' | '#'*) continue ;;
    d) mmd -i "$image" "::$path" ;;
    f) mcopy -i "$image" tree/empty "::$path" ;;
    n)
      # A run of short names: mtools is slow only when long names share
      # their start, and one mcopy call takes them all.
      run=tree/run-$(basename "$path")
      mkdir -p "$run"
      for ((i = 0; i < count; i++)); do : >"$run/$(basename "$path")$(printf '%04d' "$i")$suffix"; done
      mcopy -i "$image" "$run"/* "::$(dirname "$path")/"
      ;;
    *) echo "tree.txt: unknown kind $kind" >&2; exit 1 ;;
  esac
  [ "$kind" = n ] || attributes "$flags" "$path"
done <"$tree"

sha256sum "$image" >"$image.sha256"
# The runner calls this after QEMU has exited.
cat >post-run.sh <<POST
set -e
cd "$1"
sha256sum --quiet -c "$image.sha256" || { echo "$image changed during the run"; exit 1; }
echo "$image unchanged: \$(cut -c1-16 "$image.sha256")"
POST

source "$(dirname "$tree")/../../devices.sh"
device_disk dirtest "$1/$image"
