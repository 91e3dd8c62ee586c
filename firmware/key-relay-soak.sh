#!/bin/bash
# Types one letter at a time through key-relay.sh, with pauses spread
# around the relay's 0.2 s idle look at the terminal size, and counts what
# came out: every key typed must arrive. Not part of make test (800 keys
# take about three minutes); run it after a change to the relay.
#   key-relay-soak.sh <key-relay.sh> [keys]
set -euo pipefail
relay=$(realpath "$1")
keys=${2:-800}
command -v tmux >/dev/null || { echo "FAIL: tmux not found (Debian package tmux)"; exit 1; }
work=$(mktemp -d)
socket="key-relay-soak-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"; rm -rf "$work"' EXIT

printf 'stty raw -echo\nbash %q %q </dev/tty >%q\n' "$relay" "$work/left" "$work/out" >"$work/run.sh"
tmux_ new-session -d -s relay -x 80 -y 20 "bash $work/run.sh"
sleep 0.5
for ((typed = 0; typed < keys; typed++)); do
  tmux_ send-keys -t relay -l i
  sleep "0.$((150 + RANDOM % 100))"
done
sleep 0.5
arrived=$(wc -c <"$work/out")
echo "typed $keys, arrived $arrived"
((arrived == keys)) || { echo "FAIL: $((keys - arrived)) keys lost"; exit 1; }
echo "PASS"
