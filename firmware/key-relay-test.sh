#!/bin/bash
# What key-relay.sh hands QEMU for the keys tmux types as a terminal sends
# them: Enter as CR, PgDn/PgUp/Home/End in their PC-ANSI forms, the arrows
# and other sequences as they came, a lone Esc as ESC O [.
#   key-relay-test.sh <key-relay.sh> [--soak <keys>]
# With --soak it types one letter at a time instead, that many, with pauses
# spread around the relay's 0.2 s idle look at the terminal size, and every
# key typed must arrive. Not part of make test (800 keys take about three
# minutes); run it after a change to the relay.
set -euo pipefail
relay=$(realpath "$1")
soak_keys=
[[ ${2:-} == --soak ]] && soak_keys=${3:-800}
command -v tmux >/dev/null || { echo "FAIL: tmux not found (Debian package tmux)"; exit 1; }
work=$(mktemp -d)
socket="key-relay-test-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"; rm -rf "$work"' EXIT

printf 'stty raw -echo\nbash %q %q </dev/tty >%q\n' "$relay" "$work/left" "$work/out" >"$work/run.sh"
tmux_ new-session -d -s relay -x 80 -y 20 "bash $work/run.sh"
sleep 0.5
if [[ -n $soak_keys ]]; then
  for ((typed = 0; typed < soak_keys; typed++)); do
    tmux_ send-keys -t relay -l i
    sleep "0.$((150 + RANDOM % 100))"
  done
  sleep 0.5
  arrived=$(wc -c <"$work/out")
  echo "typed $soak_keys, arrived $arrived"
  ((arrived == soak_keys)) || { echo "FAIL: $((soak_keys - arrived)) keys lost"; exit 1; }
  echo "PASS"
  exit 0
fi
# Each key on its own, so that no two run together into one sequence.
for key in Enter NPage PPage Home End Down Escape a C-a x; do
  tmux_ send-keys -t relay "$key"
  sleep 0.2
done
sleep 0.3
got=$(od -An -tx1 "$work/out" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
want='0d 1b 5b 47 1b 5b 49 1b 5b 48 1b 5b 46 1b 5b 42 1b 4f 5b 61 01 78'
if [[ $got != "$want" ]]; then
  echo "FAIL: the relay sent '$got', not '$want'"
  exit 1
fi
[[ -e $work/left ]] || { echo "FAIL: Ctrl-A X did not mark the person as gone"; exit 1; }
echo "PASS"
