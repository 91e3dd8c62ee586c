# Reads zoo.tree; sourced by disks.sh and expected-tree.sh.
#
# After zoo_read FILE (BOOT{ARCH}.EFI made the boot file of FILE_BROWSE_ARCH,
# x64 by default):
#   zoo_volumes        labels, in file order
#   zoo_device[LABEL]  its device word
#   zoo_entries[LABEL] its entries, "kind path" per line ("x path image"
#                      for an image), in file order, numbered series
#                      written out
declare -a zoo_volumes=()
declare -A zoo_device=()
declare -A zoo_entries=()

zoo_read() {
  local kind path extra label= boot_file
  case ${FILE_BROWSE_ARCH:-x64} in
    x64) boot_file=BOOTX64.EFI ;;
    aa64) boot_file=BOOTAA64.EFI ;;
    ia32) boot_file=BOOTIA32.EFI ;;
    arm) boot_file=BOOTARM.EFI ;;
    riscv64) boot_file=BOOTRISCV64.EFI ;;
    *) echo "zoo.sh: unknown FILE_BROWSE_ARCH $FILE_BROWSE_ARCH" >&2; return 1 ;;
  esac
  while read -r kind path extra; do
    case $kind in
      '' | '#'*) ;;
      volume)
        label=$path
        # U-Boot drives no optical drive under QEMU (its AHCI driver lists
        # no ATAPI drive, and it has no virtio-scsi): the zoo has none there.
        if [[ $extra == optical && ${FILE_BROWSE_FIRMWARE:-edk2} == uboot ]]; then
          zoo_device[$label]=$extra
          zoo_entries[$label]=
          continue
        fi
        zoo_volumes+=("$label")
        zoo_device[$label]=$extra
        zoo_entries[$label]=
        ;;
      d | f | h)
        [[ -n $label ]] || { echo "zoo.tree: $kind $path before any volume" >&2; return 1; }
        path=${path//BOOT\{ARCH\}.EFI/$boot_file}
        if [[ -z $extra ]]; then
          zoo_entries[$label]+="$kind $path"$'\n'
          continue
        fi
        # "f photos/img%03d.jpg 60": img001.jpg to img060.jpg.
        [[ $extra =~ ^[0-9]+$ && $path == *%* ]] || { echo "zoo.tree: '$kind $path $extra' is no numbered series" >&2; return 1; }
        local number each
        for ((number = 1; number <= extra; number++)); do
          printf -v each "$path" "$number"
          zoo_entries[$label]+="$kind $each"$'\n'
        done
        ;;
      x)
        [[ -n $label && -n $extra ]] || { echo "zoo.tree: 'x $path' needs a volume before it and an image after it" >&2; return 1; }
        zoo_entries[$label]+="x $path $extra"$'\n'
        ;;
      *) echo "zoo.tree: unknown line '$kind $path'" >&2; return 1 ;;
    esac
  done <"$1"
}
