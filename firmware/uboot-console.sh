#!/bin/bash
# Types at U-Boot's serial console what a person would to start the test
# application, for run-ovmf.sh --firmware uboot:
#
#   uboot-console.sh <work dir> <boot file> <keys> <interface>
#
# It reads the console from <work dir>/serial.log (which the runner fills
# from QEMU's serial port) and writes to <keys>, the port's input. U-Boot
# counts down before it boots whatever it finds by itself; any key stops
# that. Then: every bus enumerated, so that U-Boot's UEFI sees every disk
# (it makes handles only for block devices it has probed), and its block
# cache enlarged; the application loaded from the first device of
# <interface> (virtio, scsi) that holds \EFI\BOOT\<boot file>, and
# started with bootefi, with U-Boot's own device tree.
# <work dir>/console.log says what it typed and when; a step that does not
# come in time is reported there and the driver stops typing (the runner's
# time-out ends the run). A line "application-not-started" on the console
# means the load or bootefi failed.
set -uo pipefail
work_dir=$1
boot_file=$2
keys=$3
interface=$4
log=$work_dir/serial.log

note() { printf '%s %s\n' "$(date +%T.%N | cut -c1-12)" "$*" >>"$work_dir/console.log"; }

# Waits until the console shows Pattern (a fixed text) at most Seconds
# seconds; the console's carriage returns are ignored.
wait_for() {
  local pattern=$1 seconds=$2
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    if [[ -f $log ]] && tr -d '\r' <"$log" | grep -qF -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  note "no '$pattern' within $seconds s"
  return 1
}

# The prompt appears once more for every command line typed; Count is how
# many prompts the console must show.
wait_for_prompt() {
  local count=$1 seconds=$2
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    local seen
    seen=$(tr -d '\r' <"$log" | grep -c '^=> ' || true)
    ((seen >= count)) && return 0
    sleep 0.1
  done
  note "no prompt number $count within $seconds s"
  return 1
}

type_line() {
  note "typing: $1"
  printf '%s\r' "$1" >&3
}

exec 3>"$keys"
wait_for 'Hit any key to stop autoboot' 120 || exit 1
printf ' ' >&3
wait_for_prompt 1 30 || exit 1
# A bus the board lacks gives an error for its command and the line goes
# on with the next. U-Boot's file system code reads the same FAT and
# directory sectors again for every open and every directory read, and its
# block cache (32 entries of at most 8 blocks) keeps too few of them: each
# read went to the emulated device, most slowly through AHCI, so that a
# 1,000-cycle soak spent minutes in them (riscv64, 100 cycles: 20 s, with
# this cache 2.7 s). 128 entries of up to 64 blocks, 4 MiB at most of
# U-Boot's heap, hold what the scenarios' disks are read for.
type_line 'pci enum; usb start; scsi scan; nvme scan; virtio scan; blkcache configure 64 128'
wait_for_prompt 2 120 || exit 1
# The marker tells a failed load from a slow one. Only the runner's boot
# volume holds the boot file.
file=EFI/BOOT/$boot_file
type_line "for n in 0 1 2 3 4 5 6 7; do if test -z \"\${booted}\" && test -e $interface \$n $file; then setenv booted yes; load $interface \$n \${kernel_addr_r} $file && bootefi \${kernel_addr_r} \${fdtcontroladdr}; fi; done; echo application-not-started"
note "application started"
