#!/bin/bash
# Two volumes besides the boot volume, each three directory levels deep: a
# GPT disk on NVMe (the controller description: names from the drivers) and
# a USB stick (the USB description: string descriptors), or what stands in
# for them where the firmware drives neither (devices.sh). The number of
# cycles comes from
# FILE_BROWSE_SOAK_CYCLES (default the full 1,000).
set -euo pipefail
cd "$1"
export MTOOLS_SKIP_CHECK=1

tree() {
  local image=$1
  mmd -i "$image" ::/a ::/a/b ::/a/b/c ::/a/x ::/z
  echo one | mcopy -i "$image" - ::/top.txt
  echo two | mcopy -i "$image" - ::/a/b/mid.txt
  echo three | mcopy -i "$image" - ::/a/b/c/leaf.txt
}

truncate -s 40M nvme.img
sgdisk -o -n 1:2048:67583 -t 1:0700 nvme.img >/dev/null
mkfs.fat -n SOAKNVME -C nvme-part.img 32768 >/dev/null
tree nvme-part.img
dd if=nvme-part.img of=nvme.img bs=512 seek=2048 conv=notrunc status=none
rm -f nvme-part.img

mkfs.fat -n SOAKUSB -C usb.img 16384 >/dev/null
tree usb.img

source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../../devices.sh"
device_nvme nvme "$1/nvme.img" SOAK01
device_usb_stick usb "$1/usb.img"
echo "-fw_cfg name=opt/soak-cycles,string=${FILE_BROWSE_SOAK_CYCLES:-1000}"
