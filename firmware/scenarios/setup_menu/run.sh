#!/bin/bash
# FileBrowserSetup.efi in the firmware's own setup browser, driven by tmux
# as a person drives it over a serial terminal: from the front page to
# Device Manager > File Browser, the volumes, a directory and back, a
# file's details, Start hello.efi and back, Add as a boot option; the
# firmware's Boot Manager then lists the new option and booting it starts
# hello.efi. On the same variable store, both images are made Driver####
# options from the form itself, and after a reset (a second boot that
# loads nothing itself) the boot manager has loaded them and the form lists
# the volumes.
#
#   run.sh --runner <run-ovmf.sh> --app <setup_menu BOOT*.EFI> --driver <FileBrowseDxe.efi>
#          --setup <FileBrowserSetup.efi> --runs-dir <dir>
#          [--arch x64|aa64|ia32|arm] [--ovmf-code <file>] [--ovmf-vars <file>] [--qemu <program>]
# ZOO_IMAGES names the folder of the demo zoo's images (demo/disks.sh).
# SCREENS=<file> also writes the screens it checked there.
set -euo pipefail

runner= app= driver= setup= runs_dir=
arch=x64
firmware=()
while (($# > 0)); do
  case $1 in
    --runner) runner=$2 ;;
    --app) app=$2 ;;
    --driver) driver=$2 ;;
    --setup) setup=$2 ;;
    --runs-dir) runs_dir=$2 ;;
    --arch) arch=$2; firmware+=("$1" "$2") ;;
    --ovmf-code | --ovmf-vars | --qemu) firmware+=("$1" "$2") ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
command -v tmux >/dev/null || { echo "FAIL: tmux not found (Debian package tmux)"; exit 1; }

# What differs by firmware. The GPT disk's device: OVMF and the 32-bit
# OVMF (q35) have it on SATA, named by the ATA model alone; AAVMF and the
# 32-bit AAVMF (virt, no AHCI) have it on virtio-scsi, named by the SCSI
# vendor and product. The machine's name in a file's details is the front
# end's own (support/pe_image.h).
case $arch in
  x64) gpt_disk="GPTDISK +disk +QEMU HARDDISK" machine=x64 ;;
  ia32) gpt_disk="GPTDISK +disk +QEMU HARDDISK" machine=IA32 ;;
  aa64) gpt_disk="GPTDISK +disk +QEMU QEMU HARDDISK" machine=AArch64 ;;
  arm) gpt_disk="GPTDISK +disk +QEMU QEMU HARDDISK" machine=ARM ;;
  *) echo "run.sh: unknown architecture $arch" >&2; exit 2 ;;
esac

here=$(dirname "$(realpath "$0")")
demo=$(realpath "$here/../../demo")
source "$here/../../tmux-session.sh"
source "$here/../../setup-browser.sh"
open_tmux_session "$runs_dir" setup_menu

# boot <run name> <runner arguments...>: make demo FRONT=setup's own run in
# a 100x31 pane, on the run's variable store.
boot() {
  local name=$1 run_line
  shift
  tmux_ kill-session -t setup 2>/dev/null || true
  printf -v run_line '%q ' env "ZOO_IMAGES=$ZOO_IMAGES" FRONT=setup bash "$demo/run-demo.sh" "$runner" --name setup_menu \
    --app "$app" --driver "$driver" --esp-file "$setup" --work-dir "$work/$name" --vars-file "$work/vars.fd" "${firmware[@]}" "$@"
  tmux_ new-session -d -s setup -x 100 -y 31 "$run_line; echo \$? >$work/$name.status; sleep 600"
}

# The run's checks on the debug log: the application's lines.
log_passed() {
  local log=$work/$1/debug.log
  grep -q '^FAIL' "$log" && fail "the application failed a check: $(grep -m1 '^FAIL' "$log")"
  grep -qE '^[1-9][0-9]* passed, 0 failed$' "$log" || fail "no closing line in $log"
}
leave() {
  key C-a x
  for ((tries = 0; tries < 40; tries++)); do [[ -e $work/$1.status ]] && return 0; sleep 0.5; done
  fail "QEMU did not leave"
}

step "boot: both images loaded (the setup image first), then the front page"
boot first --fw-cfg setup-order=setup-first
wait_for "Boot Manager" 240
log_passed first
choose "Device Manager"
wait_for "File Browser"
show "Device Manager"
choose "File Browser" Up
wait_for "Volumes"
wait_for "GPTDISK"
show "the volumes"
wait_until "$gpt_disk" "GPTDISK's kind and device ($gpt_disk)"
wait_for "List the volumes again"

step "a directory and back"
choose "GPTDISK"
wait_for "GPTDISK \\"
show "the root of GPTDISK"
wait_for "<DIR> docs"
wait_until "hello.efi +[0-9,]+ bytes" "hello.efi without its size"
choose "<DIR> docs"
wait_for "GPTDISK \\docs"
wait_for "guide.txt"
choose "<DIR> .."
wait_for "Entries: "
settled | grep -qF "GPTDISK \\docs" && fail "still in docs after .."

step "a file's details"
choose "hello.efi"
wait_for "Start this image"
show "hello.efi's details"
wait_for "A UEFI application for $machine."
wait_for "Add as a boot option"
settled | grep -qF "Add as a driver option" && fail "a driver option offered for an application"

step "Start hello.efi and back"
choose "Start this image" Up
wait_for "Hello from hello.efi"
press Space
wait_for "hello.efi ran and returned success (EFI_SUCCESS)"
settled | grep -qF "Hello from" && fail "hello.efi's text left on the screen"

step "Add as a boot option, twice"
choose "Add as a boot option"
wait_until "Added Boot[0-9A-F]{4}" "no new Boot#### option named"
show "after Add as a boot option"
option=$(settled | grep -oE "Added Boot[0-9A-F]{4}" | sed 's/Added //')
press Enter
wait_for "already $option"

step "both images as driver options, from the boot volume"
choose "Back to the directory"
wait_for "Entries: "
choose "<DIR> .."
wait_for "Volumes"
choose "BOOTESP"
wait_for "FileBrowserSetup.efi"
choose "FileBrowseDxe.efi"
wait_for "A UEFI boot-service driver for $machine."
wait_for "Add as a driver option"
choose "Add as a driver option" Up
wait_for "Added Driver"
choose "Back to the directory"
wait_for "FileBrowserSetup.efi"
choose "FileBrowserSetup.efi"
wait_for "Add as a driver option"
choose "Add as a driver option" Up
wait_for "Added Driver"

step "the firmware's Boot Manager lists the new option, and booting it starts hello.efi"
for ((escapes = 0; escapes < 8; escapes++)); do
  settled | grep -qF "Boot Maintenance Manager" && break
  press Escape
done
wait_for "Boot Maintenance Manager"
choose "Boot Manager"
wait_for "Boot Manager Menu"
show "the Boot Manager"
choose "hello.efi"
wait_for "Hello from hello.efi"
leave first

step "after a reset: the boot manager loads both Driver#### options, the form lists the volumes"
boot second --fw-cfg setup-order=none
wait_for "Boot Manager" 240
log_passed second
choose "Device Manager"
wait_for "File Browser"
choose "File Browser" Up
wait_for "GPTDISK"
show "the volumes after a reset"
leave second

passed=yes
echo "PASS: setup menu in $arch"
