# Reads zoo.tree; sourced by disks.sh and expected-tree.sh.
#
# After zoo_read FILE:
#   zoo_volumes        labels, in file order
#   zoo_device[LABEL]  its device word
#   zoo_entries[LABEL] its entries, "kind path" per line, in file order
declare -a zoo_volumes=()
declare -A zoo_device=()
declare -A zoo_entries=()

zoo_read() {
  local kind path extra label=
  while read -r kind path extra; do
    case $kind in
      '' | '#'*) ;;
      volume)
        label=$path
        zoo_volumes+=("$label")
        zoo_device[$label]=$extra
        zoo_entries[$label]=
        ;;
      d | f | h)
        [[ -n $label ]] || { echo "zoo.tree: $kind $path before any volume" >&2; return 1; }
        zoo_entries[$label]+="$kind $path"$'\n'
        ;;
      *) echo "zoo.tree: unknown line '$kind $path'" >&2; return 1 ;;
    esac
  done <"$1"
}
