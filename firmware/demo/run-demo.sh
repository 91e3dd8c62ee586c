#!/bin/bash
# make demo: run-ovmf.sh with the browser interactive on this terminal when
# stdin is one, or its scripted walk of the zoo when it is not (CI), which
# the run then compares with zoo.tree (checked-disks.sh).
#   run-demo.sh <run-ovmf.sh> <its arguments>...
# The zoo's disks come from here; ZOO_IMAGES names the folder of the
# build's images that go on them (disks.sh).
set -euo pipefail
demo=$(dirname "$(realpath "$0")")
runner=$1
shift
if [[ ${FRONT:-} == setup ]]; then
  # FileBrowserSetup.efi in the firmware's own setup menu: only a person
  # (or tmux, scenarios/setup_menu/run.sh) can walk it.
  [[ -t 0 && -t 1 ]] || { echo "make demo FRONT=setup needs a terminal; ctest -R setup_menu walks it under tmux" >&2; exit 1; }
  cat <<'TEXT'
The firmware's front page on the serial console: go to Device Manager, then
File Browser. Keys: Up/Down move (they wrap), Enter chooses, Esc goes back,
PgDn/PgUp move a screen (the relay turns them into what the firmware reads);
Home and End do nothing there. Ctrl-A X leaves QEMU.
TEXT
  sleep 2
  exec bash "$runner" "$@" --disks "$demo/disks.sh" --interactive
fi
if [[ -t 0 && -t 1 ]]; then
  cat <<'TEXT'
FileBrowser on the serial console. Keys: Up/Down, PgUp/PgDn, Home/End move;
Enter opens a volume, a directory or a file (and starts a .efi file);
Backspace, Esc or the ".." row walks back; typing a name's first letters
goes to it, / searches; R relists; F toggles the .efi filter; H hides the
selected directory's name; Ctrl-L repaints; ? shows every key; Q leaves the
browser and powers the machine off. Ctrl-A X leaves QEMU at once.
TEXT
  sleep 2
  # The terminal's size, which the firmware cannot learn over a serial line.
  read -r rows columns < <(stty size)
  exec bash "$runner" "$@" --disks "$demo/disks.sh" --interactive --fw-cfg "browser-options=size=${columns}x${rows}" \
    --passed-says "you quit the browser, and the machine powered off"
fi
exec bash "$runner" "$@" --disks "$demo/checked-disks.sh" --timeout 120 --fw-cfg "browser-options=script depth=3"
