#!/bin/bash
# Disks each holding one FAT volume, on every kind of controller the
# machine has: virtio-blk, NVMe and virtio-scsi with GPT on both
# architectures; on x86-64 also the q35 board's AHCI with GPT and a PIIX
# IDE disk formatted whole (no partition table), which AArch64's virt
# board and firmware lack.
set -euo pipefail
cd "$1"

# A 40 MiB GPT disk with one 32 MiB FAT partition at sector 2048.
gpt_disk() {
  local name=$1 label=$2
  truncate -s 40M "$name.img"
  sgdisk -o -n 1:2048:67583 -t 1:0700 "$name.img" >/dev/null
  rm -f "$name-part.img"
  mkfs.fat -n "$label" -C "$name-part.img" 32768 >/dev/null
  echo "$name" | mcopy -i "$name-part.img" - ::/WHO.TXT
  dd if="$name-part.img" of="$name.img" bs=512 seek=2048 conv=notrunc status=none
  rm -f "$name-part.img"
}

gpt_disk virtio VIRTIO
gpt_disk nvme NVME
gpt_disk scsi SCSI
echo "-drive if=none,id=virtio,format=raw,file=$1/virtio.img -device virtio-blk-pci,drive=virtio"
echo "-drive if=none,id=nvme,format=raw,file=$1/nvme.img -device nvme,drive=nvme,serial=NAMING01"
echo "-device virtio-scsi-pci,id=vscsi -drive if=none,id=scsi,format=raw,file=$1/scsi.img -device scsi-hd,drive=scsi,bus=vscsi.0"
# The boot volume and the disks above.
volumes=4

if [[ ${FILE_BROWSE_BOARD:-q35} == q35 ]]; then
  gpt_disk sata SATA
  rm -f ide.img
  mkfs.fat -n IDE -C ide.img 32768 >/dev/null
  echo ide | mcopy -i ide.img - ::/WHO.TXT
  echo "-drive if=none,id=sata,format=raw,file=$1/sata.img -device ide-hd,drive=sata,bus=ide.0"
  echo "-device piix3-ide,id=piix -drive if=none,id=ide,format=raw,file=$1/ide.img -device ide-hd,drive=ide,bus=piix.0"
  volumes=$((volumes + 2))
else
  echo "left out on the virt board (AArch64, ARM): the ATA devices (the SATA and the PIIX IDE disk): the virt board has no AHCI or IDE controller, AAVMF no ATA driver" >&2
fi
echo "-fw_cfg name=opt/expected-volumes,string=$volumes"
