#!/bin/bash
# The demo's device zoo, made from zoo.tree without loop mounts: one FAT
# image per volume filled with mtools, then put where its device wants it.
#
#   GPTDISK    GPT, FAT in partition 1: a SATA disk on the q35 AHCI
#              controller (x86-64), a SCSI disk on virtio-scsi (AArch64)
#   NVMEDISK   NVMe disk, MBR, FAT in partition 1
#   USBSTICK   USB stick (qemu-xhci + usb-storage), FAT on the whole stick
#   CDROM      an El Torito no-emulation image holding FAT: on a SATA CD-ROM
#              (x86-64), a SCSI CD-ROM on virtio-scsi (AArch64)
#
# AArch64's virt board has no AHCI controller, and its firmware no ATA
# driver. Prints the QEMU arguments for them. Called by run-ovmf.sh with the
# work directory as $1 and FILE_BROWSE_ARCH set; ZOO_IMAGES names the folder
# of the build's images (of that architecture) that zoo.tree puts on the
# volumes ("x" lines).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/zoo.sh"
zoo_read "$here/zoo.tree"
cd "$1"
export MTOOLS_SKIP_CHECK=1
export PATH=$PATH:/usr/sbin:/sbin

# fill IMAGE LABEL: every entry of the volume, in file order.
fill() {
  local image=$1 label=$2 kind path file
  while read -r kind path file; do
    case $kind in
      d) mmd -i "$image" "::/$path" ;;
      f | h)
        printf 'This is %s on %s.\n' "$path" "$label" >content.txt
        mcopy -i "$image" content.txt "::/$path"
        [[ $kind == f ]] || mattrib -i "$image" +h "::/$path"
        ;;
      x)
        [[ -n ${ZOO_IMAGES:-} && -f $ZOO_IMAGES/$file ]] || { echo "disks.sh: $file not found in ZOO_IMAGES (${ZOO_IMAGES:-unset}): build the demo first" >&2; exit 1; }
        mcopy -i "$image" "$ZOO_IMAGES/$file" "::/$path"
        ;;
    esac
  done <<<"${zoo_entries[$label]}"
}

# fat IMAGE LABEL KIB
fat() {
  rm -f "$1"
  mkfs.fat -C -n "$2" "$1" "$3" >/dev/null
  fill "$1" "$2"
}

source "$here/../devices.sh"

# Where the SATA devices of x86-64 go on AArch64: LUNs of one virtio-scsi
# target (its firmware's driver finds no device on another target). Not
# named scsi: usb-storage's own SCSI bus would take the name scsi.0.
# U-Boot drives neither virtio-scsi nor ATAPI: there the GPT disk is a
# SATA disk on every board, and the zoo has no CD-ROM (zoo.sh).
scsi=no
uboot=no
if [[ ${FILE_BROWSE_FIRMWARE:-edk2} == uboot ]]; then
  uboot=yes
  echo "on U-Boot the GPT disk is a SATA disk and the CD-ROM is left out: U-Boot drives no virtio-scsi and no ATAPI drive" >&2
elif [[ ${FILE_BROWSE_BOARD:-q35} == virt ]]; then
  scsi=yes
  echo "on the virt board (AArch64, ARM) the SATA disk and CD-ROM are on virtio-scsi: the virt board has no AHCI controller, AAVMF no ATA driver" >&2
  echo "-device virtio-scsi-pci,id=vscsi"
fi

for label in "${zoo_volumes[@]}"; do
  case ${zoo_device[$label]} in
    runner) ;;
    gpt-disk)
      fat part.img "$label" 16384
      truncate -s 20M gpt.img
      sgdisk -o -n 1:2048:+16M -t 1:0700 -c 1:data gpt.img >/dev/null
      dd if=part.img of=gpt.img bs=512 seek=2048 conv=notrunc status=none
      if [[ $uboot == yes ]]; then
        device_sata gpt "$1/gpt.img"
      else
        echo "-drive if=none,id=gpt,format=raw,file=$1/gpt.img"
        if [[ $scsi == yes ]]; then echo "-device scsi-hd,drive=gpt,bus=vscsi.0,scsi-id=0,lun=0"; else echo "-device ide-hd,drive=gpt,bus=ide.0"; fi
      fi
      ;;
    nvme-mbr)
      fat part.img "$label" 16384
      truncate -s 20M nvme.img
      echo 'start=2048, size=32768, type=c' | sfdisk -q nvme.img
      dd if=part.img of=nvme.img bs=512 seek=2048 conv=notrunc status=none
      device_nvme nvme "$1/nvme.img" ZOONVME1
      ;;
    usb)
      fat usb.img "$label" 16384
      device_usb_stick usb "$1/usb.img" removable
      ;;
    optical)
      mkdir -p iso
      fat iso/boot.img "$label" 4096
      xorriso -as mkisofs -quiet -V ZOOCD -e boot.img -no-emul-boot -o cd.iso iso 2>/dev/null
      echo "-drive if=none,id=cd,format=raw,media=cdrom,readonly=on,file=$1/cd.iso"
      if [[ $scsi == yes ]]; then echo "-device scsi-cd,drive=cd,bus=vscsi.0,scsi-id=0,lun=1"; else echo "-device ide-cd,drive=cd,bus=ide.1"; fi
      ;;
    *) echo "disks.sh: $label: unknown device ${zoo_device[$label]}" >&2; exit 1 ;;
  esac
done
rm -f part.img content.txt
