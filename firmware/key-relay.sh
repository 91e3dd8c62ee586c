#!/bin/bash
# Copies the keys of the terminal on stdin to QEMU's serial port on stdout,
# byte for byte, with three exceptions made for a person at the keyboard:
#
# - A lone Esc. Terminals send most keys as sequences that begin with the
#   escape character, so the firmware's terminal driver waits two seconds
#   after a lone one before it believes it was the Esc key. When nothing
#   follows within 50 ms, the relay sends what a terminal in mintty's
#   application escape key mode sends for Esc, ESC O [, which the driver
#   hands on at once and FileBrowser.efi takes as Esc.
# - Ctrl-A X, QEMU's key to leave: the relay touches <left-file> first, so
#   the runner can tell a person who left from a run that broke.
# - Enter. Bash's read of one byte from a terminal turns the CR a terminal
#   sends for Enter into LF; the relay sends CR again, which the firmware's
#   setup browser needs (it takes no LF for Enter).
# - Home, End, PgUp and PgDn as VT220 terminals send them (ESC [ 1 ~,
#   ESC [ 4 ~, ESC [ 5 ~, ESC [ 6 ~, what tmux and the Linux console send):
#   the firmware's terminal driver decodes only their PC-ANSI forms
#   (ESC [ H, ESC [ F, ESC [ I, ESC [ G) into keys, and hands the others on
#   as Esc and characters, which the setup browser takes as Esc. The relay
#   sends the PC-ANSI forms; FileBrowser.efi reads both.
# - A resize of the terminal, which a serial line cannot carry: when no key
#   came for 0.2 s and the size changed, the relay sends the new size as
#   xterm reports it, ESC [ 8 ; rows ; columns t, which FileBrowser.efi
#   reads as the size to draw in (as it reads size= at the start) and no
#   key.
#
#   key-relay.sh <left-file>
# The caller puts the terminal in raw mode and stops the relay when QEMU
# has exited.
set -uo pipefail
export LC_ALL=C
left_file=$1
escape=$'\e'
ctrl_a=$'\x01'

# One byte into $1; a NUL byte reads as the empty text. Status as read's.
read_byte() { IFS= read -r -d '' -n 1 "$1"; }
# A pipe that never has a byte: a read of it with a time-out is a sleep
# that needs no process.
exec {never}<> <(:)
# read_byte_within <hundredths> <name>: one byte into the name once one
# came in that time. Its status is read -t's: above 128 when none came.
# Bash's own read -t now and then loses the byte that arrives just as its
# time-out ends (one key in a few hundred typed after a pause), so the
# relay never reads a key with a time-out: read -t 0 only asks whether a
# byte is waiting, and the read that follows has one.
read_byte_within() {
  local steps=$1
  until read -t 0; do
    ((steps-- > 0)) || return 142
    read -r -t 0.01 -u "$never" _
  done
  read_byte "$2"
}
send() { if [[ -z $1 ]]; then printf '\0'; else printf '%s' "$1"; fi; }

# The terminal's size, "rows columns", from stdin, which is the terminal.
terminal_size() { stty size 2>/dev/null || true; }
# Sends the size when it changed. Polled: bash runs a trap (of SIGWINCH,
# say) only once read has a byte, not while it waits.
last_size=$(terminal_size)
report_size() {
  local size rows columns
  size=$(terminal_size)
  [[ -n $size && $size != "$last_size" ]] || return 0
  last_size=$size
  read -r rows columns <<<"$size"
  printf '\e[8;%d;%dt' "$rows" "$columns"
}

after_ctrl_a=no
pending=
while :; do
  if [[ -n $pending ]]; then
    byte=$pending
    pending=
  else
    # No key for 0.2 s: a look at the size, and on.
    read_byte_within 20 byte
    status=$?
    if ((status > 128)); then
      report_size
      continue
    fi
    ((status == 0)) || break
  fi
  if [[ $byte == "$escape" ]]; then
    if ! read_byte_within 5 next; then
      printf '\eO['
      continue
    fi
    if [[ $next == "$escape" ]]; then
      # Two Esc keys: the first one stood alone.
      printf '\eO['
      pending=$escape
      continue
    fi
    if [[ $next == '[' ]] && read_byte_within 5 digit; then
      if [[ $digit == [1456] ]] && read_byte_within 5 tilde; then
        if [[ $tilde == '~' ]]; then
          case $digit in
            1) printf '\e[H' ;;
            4) printf '\e[F' ;;
            5) printf '\e[I' ;;
            6) printf '\e[G' ;;
          esac
          continue
        fi
        send "$escape"
        send "["
        send "$digit"
        byte=$tilde
      else
        send "$escape"
        send "["
        byte=$digit
      fi
    else
      send "$escape"
      byte=$next
    fi
  fi
  [[ $byte == $'\n' ]] && byte=$'\r'
  if [[ $after_ctrl_a == yes ]]; then
    after_ctrl_a=no
    [[ $byte == x || $byte == X ]] && touch "$left_file"
  elif [[ $byte == "$ctrl_a" ]]; then
    after_ctrl_a=yes
  fi
  send "$byte"
done
