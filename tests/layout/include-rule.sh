#!/usr/bin/env bash
# The include rule of the tree (README.md, "Layout"): a file includes only
# from its own layer and the layers below it,
#
#   platform/, include/  ->  support/  ->  devicepath/  ->  the driver's
#   folders (driver/, directory/, volume/, naming/)  ->  front ends, test
#   applications, the testbed, tests and tools
#
# and a front end (firmware/browser/, firmware/setup/) reaches the driver only
# through FILE_BROWSE_PROTOCOL: it includes none of the driver's folders,
# and nothing of the test applications' library (firmware/lib/).
#
#   include-rule.sh <tree root>
#
# Reads every tracked C and C++ source and header, resolves each quoted
# include as the builds do (beside the file, then from the tree's root and
# the include folders the builds add), and prints each include that crosses
# the rule. Exits 1 when there is one, 0 otherwise. Includes it cannot
# resolve (generated headers, the C library's) are not its business.
set -euo pipefail

root=${1:?usage: include-rule.sh <tree root>}
cd "$root"

# The include folders the builds add beside the tree's root.
search_dirs=(. firmware/lib firmware/browser tests/host tests/bench tests/fuzz)

# The layer of a path: 0 platform and the public header, 1 support, 2 device
# paths, 3 the driver's folders, 4 everything built on them.
layer() {
  case "$1" in
    platform/* | include/*) echo 0 ;;
    support/*) echo 1 ;;
    devicepath/*) echo 2 ;;
    driver/* | directory/* | volume/* | naming/*) echo 3 ;;
    *) echo 4 ;;
  esac
}

is_front_end() {
  case "$1" in
    firmware/browser/* | firmware/setup/*) return 0 ;;
    *) return 1 ;;
  esac
}

# A path with ./ and dir/../ folded, relative to the root.
fold() {
  local IFS=/ part out=()
  for part in $1; do
    case "$part" in
      '' | .) ;;
      ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  echo "${out[*]}"
}

resolve() {
  local from_dir=$1 name=$2 dir
  for dir in "$from_dir" "${search_dirs[@]}"; do
    if [ -f "$dir/$name" ]; then
      fold "$dir/$name"
      return
    fi
  done
}

# The files git tracks (and the new ones it does not ignore); every file
# outside build/ when the tree is not a git checkout.
sources() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h'
  else
    find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -printf '%P\0'
  fi
}

crossings=0
while IFS= read -r -d '' file; do
  from_layer=$(layer "$file")
  from_dir=$(dirname "$file")
  while IFS= read -r name; do
    target=$(resolve "$from_dir" "$name")
    [ -n "$target" ] || continue
    to_layer=$(layer "$target")
    if [ "$to_layer" -gt "$from_layer" ]; then
      echo "$file includes $target: layer $from_layer reaches up to layer $to_layer"
      crossings=$((crossings + 1))
    elif is_front_end "$file" && [ "$to_layer" -eq 3 ]; then
      echo "$file includes $target: a front end reaches the driver only through its protocol"
      crossings=$((crossings + 1))
    elif is_front_end "$file" && [[ $target == firmware/lib/* ]]; then
      echo "$file includes $target: a front end takes nothing of the test applications' library"
      crossings=$((crossings + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(sources)

if [ "$crossings" -gt 0 ]; then
  echo "$crossings include(s) across the layout's rule (README.md, Layout)"
  exit 1
fi
echo "every include keeps the layout's rule"
