#!/bin/bash
# The device zoo of the volume scenario: one FAT volume (or two) on every
# kind of storage the firmware drives, each volume with a label of its own
# and a file <LABEL>.TXT in its root.
#
#   virtio-blk  gpt.img    GPT: EFI system partition GPTESP, and a recovery
#                          partition RECOVERY (type DE94BBA4-...) that the
#                          volume list must leave out
#   virtio-blk  mbr.img    MBR: MBRONE (type 06) and MBRTWO (type 0C)
#   NVMe        nvme.img   GPT: NVMEDISK
#   xHCI + usb-storage, removable: usb.img, whole-disk FAT USBSTICK
#   virtio-scsi scsi.img   GPT: SCSIDISK
#   virtio-scsi scsicd.iso El Torito no-emulation image holding FAT SCSICD
#   virtio-scsi            an optical drive without a medium
#   fw_cfg      ramdisk.img  whole-disk FAT RAMDISK, which the application
#                          registers as a RAM disk: a disk on no PCI device
#
# and on x86-64 (FILE_BROWSE_ARCH x64) the ATA devices of the q35 board,
# which AArch64's virt board and firmware lack:
#
#   AHCI ide.0  sata.img   GPT: SATADISK
#   AHCI ide.1  cd.iso     El Torito no-emulation image holding FAT OPTICAL
#   AHCI ide.2             an optical drive without a medium
#   PIIX IDE    piix.img   whole-disk FAT PIIXDISK
#
# Every image's hash is taken now and compared after the run (post-run.sh):
# listing volumes must not write to any of them. The table of the volumes
# the run printed is compared with expected-table.txt then too.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
cd "$1"
export MTOOLS_SKIP_CHECK=1

readonly ESP_TYPE=EF00
readonly RECOVERY_TYPE=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC

# A FAT image of SIZE KiB labelled LABEL, holding \LABEL.TXT.
fat_image() {
  local file=$1 label=$2 size=$3
  rm -f "$file"
  mkfs.fat -n "$label" -C "$file" "$size" >/dev/null
  echo "$label" | mcopy -i "$file" - "::/$label.TXT"
}

# Writes a FAT volume into DISK at sector START.
fat_partition() {
  local disk=$1 start=$2 label=$3 size=$4
  fat_image part.img "$label" "$size"
  dd if=part.img of="$disk" bs=512 seek="$start" conv=notrunc status=none
  rm -f part.img
}

# 16 MiB partitions: sectors 2048-34815 and 34816-67583 of a 40 MiB disk.
truncate -s 40M gpt.img
sgdisk -o -n 1:2048:34815 -t 1:$ESP_TYPE -n 2:34816:67583 -t 2:$RECOVERY_TYPE gpt.img >/dev/null
fat_partition gpt.img 2048 GPTESP 16384
fat_partition gpt.img 34816 RECOVERY 16384

truncate -s 40M mbr.img
sfdisk --quiet mbr.img <<SFDISK
label: dos
start=2048, size=32768, type=6
start=34816, size=32768, type=c
SFDISK
fat_partition mbr.img 2048 MBRONE 16384
fat_partition mbr.img 34816 MBRTWO 16384

# A 24 MiB GPT disk with one FAT partition LABEL.
gpt_disk() {
  local disk=$1 label=$2
  truncate -s 24M "$disk"
  sgdisk -o -n 1:2048:34815 -t 1:0700 "$disk" >/dev/null
  fat_partition "$disk" 2048 "$label" 16384
}

# xorriso's -e makes an EFI boot entry whose load size covers the whole
# image, which the firmware's El Torito support turns into a partition.
el_torito() {
  local iso=$1 label=$2
  rm -rf cdroot && mkdir cdroot
  fat_image cdroot/eltorito.img "$label" 4096
  xorriso -as mkisofs -quiet -e eltorito.img -no-emul-boot -o "$iso" cdroot 2>/dev/null
  rm -rf cdroot
}

gpt_disk nvme.img NVMEDISK
fat_image usb.img USBSTICK 16384
uboot=no
[[ ${FILE_BROWSE_FIRMWARE:-edk2} == uboot ]] && uboot=yes
ata=no
if [[ $uboot == yes ]]; then
  # U-Boot's zoo: the disks it drives (devices.sh), a SATA disk in place of
  # the ATA and SCSI devices; no optical drive (it drives none), no PIIX
  # IDE, no RAM disk (it has no RAM disk protocol).
  gpt_disk sata.img SATADISK
  images="gpt.img mbr.img nvme.img usb.img sata.img"
  labels=BOOTESP/GPTESP/RECOVERY/MBRONE/MBRTWO/NVMEDISK/USBSTICK/SATADISK
  echo "on U-Boot: no SCSI disk or CD-ROM, no optical drive, no PIIX IDE disk, no RAM disk (it drives none of them); a SATA disk" >&2
else
  gpt_disk scsi.img SCSIDISK
  el_torito scsicd.iso SCSICD
  fat_image ramdisk.img RAMDISK 256
  images="gpt.img mbr.img nvme.img usb.img scsi.img scsicd.iso ramdisk.img"
  labels=BOOTESP/GPTESP/RECOVERY/MBRONE/MBRTWO/NVMEDISK/USBSTICK/SCSIDISK/SCSICD/RAMDISK
fi

if [[ $uboot == yes ]]; then
  :
elif [[ ${FILE_BROWSE_BOARD:-q35} == q35 ]]; then
  ata=yes
  gpt_disk sata.img SATADISK
  el_torito cd.iso OPTICAL
  fat_image piix.img PIIXDISK 16384
  images+=" sata.img cd.iso piix.img"
  labels+=/SATADISK/OPTICAL/PIIXDISK
else
  echo "left out on the virt board (AArch64, ARM): the ATA devices (SATADISK, OPTICAL, PIIXDISK, the empty ATAPI drive): the virt board has no AHCI or IDE controller, AAVMF no ATA driver" >&2
fi
# shellcheck disable=SC2086
sha256sum $images >images.sha256
# The runner calls this after QEMU has exited: the images, and the table
# the run printed against expected-table.txt.
cat >post-run.sh <<POST
set -e
cd "$1"
sha256sum --quiet -c images.sha256 || { echo "a disk image changed during the run"; exit 1; }
echo "\$(wc -l <images.sha256) disk images unchanged"
awk -v arch=${FILE_BROWSE_ARCH:-x64} -v board=${FILE_BROWSE_BOARD:-q35} -v firmware=${FILE_BROWSE_FIRMWARE:-edk2} '
  \$1 ~ /^#/ { next }
  { n = split(\$1, keys, ",")
    for (i = 1; i <= n; ++i)
      if ((firmware == "uboot" && keys[i] == "uboot") || (firmware == "edk2" && (keys[i] == "all" || keys[i] == arch || keys[i] == board))) { sub(/^[^ ]+ /, ""); print; next } }
' "$here/expected-table.txt" >expected-table.txt
grep '^VOLUMES ' debug.log | grep -v ' listed\$' | LC_ALL=C sort >table.txt || true
diff -u expected-table.txt table.txt || { echo "the volume table differs from expected-table.txt"; exit 1; }
echo "the volume table is expected-table.txt's (\$(wc -l <table.txt) lines)"
POST

if [[ $uboot == yes ]]; then
  source "$here/../../devices.sh"
  device_disk gpt "$1/gpt.img"
  device_disk mbr "$1/mbr.img"
  device_nvme nvme "$1/nvme.img" ZOONVME1
  device_usb_stick usb "$1/usb.img" removable
  device_sata sata "$1/sata.img"
  echo "-fw_cfg name=opt/labels,string=$labels"
  echo "-fw_cfg name=opt/excluded-label,string=RECOVERY"
  exit 0
fi
echo "-drive if=none,id=gpt,format=raw,file=$1/gpt.img -device virtio-blk-pci,drive=gpt"
echo "-drive if=none,id=mbr,format=raw,file=$1/mbr.img -device virtio-blk-pci,drive=mbr"
echo "-drive if=none,id=nvme,format=raw,file=$1/nvme.img -device nvme,drive=nvme,serial=ZOONVME1"
echo "-device qemu-xhci,id=xhci -drive if=none,id=usb,format=raw,file=$1/usb.img"
echo "-device usb-storage,bus=xhci.0,drive=usb,removable=on"
# One target, three LUNs: the firmware's virtio-scsi driver finds no device
# on another target.
echo "-device virtio-scsi-pci,id=vscsi -drive if=none,id=scsi,format=raw,file=$1/scsi.img -device scsi-hd,drive=scsi,bus=vscsi.0,scsi-id=0,lun=0"
echo "-drive if=none,id=scsicd,format=raw,media=cdrom,readonly=on,file=$1/scsicd.iso -device scsi-cd,drive=scsicd,bus=vscsi.0,scsi-id=0,lun=1"
echo "-device scsi-cd,bus=vscsi.0,scsi-id=0,lun=2,id=emptyscsicd"
if [[ $ata == yes ]]; then
  echo "-drive if=none,id=sata,format=raw,file=$1/sata.img -device ide-hd,drive=sata,bus=ide.0"
  echo "-drive if=none,id=cd,format=raw,media=cdrom,readonly=on,file=$1/cd.iso -device ide-cd,drive=cd,bus=ide.1"
  echo "-device ide-cd,bus=ide.2,id=emptycd"
  echo "-device piix3-ide,id=piix -drive if=none,id=piix,format=raw,file=$1/piix.img -device ide-hd,drive=piix,bus=piix.0"
fi
echo "-fw_cfg name=opt/ramdisk.img,file=$1/ramdisk.img"
# The labels of every file system the run must find, the boot volume's and
# the RAM disk's included, separated by "/" (QEMU's option syntax takes
# commas); RECOVERY is the one the list leaves out.
echo "-fw_cfg name=opt/labels,string=$labels"
echo "-fw_cfg name=opt/excluded-label,string=RECOVERY"
