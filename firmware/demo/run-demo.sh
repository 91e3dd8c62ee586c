#!/bin/bash
# make demo: run-ovmf.sh with the browser interactive on this terminal when
# stdin is one, or its scripted walk of the zoo when it is not (CI).
#   run-demo.sh <run-ovmf.sh> <its arguments>...
set -euo pipefail
runner=$1
shift
if [[ -t 0 && -t 1 ]]; then
  cat <<'TEXT'
FileBrowser on the serial console. Keys: Up/Down, PgUp/PgDn, Home/End move;
Enter opens a volume, a directory or a file; Backspace or Esc walks back;
R relists; F toggles the .efi filter; H hides the selected directory's name;
Q leaves the browser and powers the machine off. Ctrl-A X leaves QEMU at once.
TEXT
  sleep 2
  exec bash "$runner" "$@" --interactive
fi
exec bash "$runner" "$@" --timeout 120 --fw-cfg "browser-options=script depth=3 debugcon"
