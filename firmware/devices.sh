# Where each kind of disk goes on the run's machine and firmware; sourced
# by the disks scripts, which run-ovmf.sh calls with FILE_BROWSE_FIRMWARE
# (edk2, uboot), FILE_BROWSE_ARCH and FILE_BROWSE_BOARD (q35, virt) set.
# Each function prints the QEMU arguments of one disk, and on stderr what
# took the place of a device the firmware does not drive.
#
#   device_disk ID FILE              a hard disk: virtio-blk
#   device_nvme ID FILE SERIAL       an NVMe disk
#   device_usb_stick ID FILE [removable]   a USB stick (usb-storage)
#   device_sata ID FILE              a SATA disk on the board's AHCI controller
#
# What U-Boot's builds drive under QEMU, as runs show it: virtio-blk on
# ARM and RISC-V but not on x86-64; NVMe on ARM only; USB through EHCI
# (no xHCI) on x86-64 and ARM, none at all on RISC-V; SATA disks on AHCI
# everywhere (no ATAPI drive, no virtio-scsi). A device it lacks becomes a
# SATA disk.

_device_firmware=${FILE_BROWSE_FIRMWARE:-edk2}
_device_arch=${FILE_BROWSE_ARCH:-x64}
_device_board=${FILE_BROWSE_BOARD:-q35}
_device_sata_port=0
_device_ahci=no
_device_usb_host=no

device_sata() {
  local id=$1 file=$2 bus=ide
  if [[ $_device_board == virt ]]; then
    bus=ahci
    if [[ $_device_ahci == no ]]; then
      echo "-device ahci,id=ahci"
      _device_ahci=yes
    fi
  fi
  # Port 5 of the q35 board is U-Boot's boot volume (run-ovmf.sh).
  ((_device_sata_port < 5)) || { echo "devices.sh: no SATA port left for $id" >&2; return 1; }
  echo "-drive if=none,id=$id,format=raw,file=$file -device ide-hd,drive=$id,bus=$bus.$_device_sata_port"
  _device_sata_port=$((_device_sata_port + 1))
}

device_disk() {
  if [[ $_device_firmware/$_device_arch == uboot/x64 ]]; then
    echo "$1: a SATA disk for virtio-blk: U-Boot drives no virtio device on x86-64" >&2
    device_sata "$1" "$2"
    return
  fi
  echo "-drive if=none,id=$1,format=raw,file=$2 -device virtio-blk-pci,drive=$1"
}

device_nvme() {
  case $_device_firmware/$_device_arch in
    uboot/x64 | uboot/riscv64)
      echo "$1: a SATA disk for NVMe: U-Boot finds no NVMe namespace on $_device_arch" >&2
      device_sata "$1" "$2"
      ;;
    *) echo "-drive if=none,id=$1,format=raw,file=$2 -device nvme,drive=$1,serial=$3" ;;
  esac
}

device_usb_stick() {
  local id=$1 file=$2 removable=${3:+,removable=on} host=qemu-xhci
  case $_device_firmware/$_device_arch in
    uboot/riscv64)
      echo "$id: a SATA disk for the USB stick: U-Boot has no USB on RISC-V" >&2
      device_sata "$id" "$file"
      return
      ;;
    # U-Boot's x86-64 build finds no controller in slot 1 of the PCI bus,
    # where QEMU puts the first device: a run shows "No working controllers
    # found" there and the stick found from slot 2 up.
    uboot/x64) host=usb-ehci,addr=0x10 ;;
    uboot/*) host=usb-ehci ;;
  esac
  if [[ $_device_usb_host == no ]]; then
    echo "-device ${host%%,*},id=usbhost${host#"${host%%,*}"}"
    _device_usb_host=yes
  fi
  echo "-drive if=none,id=$id,format=raw,file=$file -device usb-storage,bus=usbhost.0,drive=$id$removable"
}
