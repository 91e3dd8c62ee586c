# Moving in the firmware's setup browser over a serial console that a tmux
# pane shows: setup_menu/run.sh, setup_menu/bench.sh, own_key/setup-menu.sh.
# The includer sources tmux-session.sh first, names its session "setup".
#
# The browser marks the selected item white on black (SGR 37 and 40), and
# a pop-up's selected choice bold on cyan (SGR 1 and 46): choose moves with
# Down (or Up) until that item is the one it wants.
# Forms arrive in pieces, so a screen counts once two captures, colours
# included, agree 0.15 s apart; and every key that moves or chooses waits
# until the screen shows that the browser has taken it (press), so that
# nothing is read from the screen the key left. Even a settled screen may
# be a form half painted: the browser paints a form as it opens it and
# again, from the top, once the front end's update of the form arrives,
# and under load the pause between the two outlasts any settling time. So
# every check of what a form shows waits for it (wait_for, wait_until); a
# single look is only for what must be absent.

tmux_target=setup
settle_seconds=0.15
coloured() { tmux_ capture-pane -p -e -t setup 2>/dev/null || true; }
without_colours() { sed -E 's/\x1b\[[0-9;]*m//g; s/ *$//'; }
screen() { coloured | without_colours; }
# settled: the screen, once two captures settle_seconds apart agree; the
# coloured one stays in last_settled for selected.
settled() {
  local before after tries
  before=$(coloured)
  after=$before
  for ((tries = 0; tries < 80; tries++)); do
    sleep "$settle_seconds"
    after=$(coloured)
    [[ $after == "$before" ]] && break
    before=$after
  done
  last_settled=$after
  without_colours <<<"$after"
}
# press <key>...: types it, then waits until the screen changes (at most
# 3 s: a key may change nothing, Down on a form's last item say).
press() {
  local before tries
  before=$(coloured)
  key "$@"
  for ((tries = 0; tries < 60; tries++)); do
    [[ $(coloured) != "$before" ]] && return 0
    sleep 0.05
  done
}
# wait_screen <grep option> <pattern> <seconds> <what is wrong if it
# never shows>: until a settled screen shows the pattern.
wait_screen() {
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    settled | grep -q "$1" -- "$2" && return 0
    sleep 0.2
  done
  fail "$4"
}
# wait_for <text> [seconds]: the text (100 s unless told).
wait_for() { wait_screen -F "$1" "${2:-100}" "waited for \"$1\""; }
# wait_until <extended regex> <what is wrong if it never shows>.
wait_until() { wait_screen -E "$1" 100 "$2"; }
# selected [coloured screen]: the selected item of that screen (a fresh
# capture unless given): what follows the last SGR 1;46 (a pop-up's
# choice) or else SGR 37;40 on its line, up to the next change of colour,
# and then the line itself up to the help column (SGR 34), each without
# the blanks around it. A question with a value has only its value marked,
# so the line is what starts with its prompt.
selected() {
  local now=${1:-$(coloured)} line mark
  for mark in $'\e\[1m\e\[46m' $'\e\[37m\e\[40m'; do
    line=$(grep -a -m1 -E "$mark *[^ "$'\e'"]" <<<"$now") || continue
    sed -E "s/.*$mark//; s/\x1b\[[0-9;]*m.*//; s/^ *//; s/ *\$//" <<<"$line"
    sed -E "s/\x1b\[34m.*//; s/\x1b\[[0-9;]*m//g; s/^ *//; s/ *\$//" <<<"$line"
    return 0
  done
}
# select_item <text> [Down|Up]: that key (Down unless told) until the
# selected item starts with the text. The browser wraps, so Up from a new
# form's first item is the short way to the items at its end.
# A screen with no selection is a form still being painted: a key typed
# then would land on the form once painted and skip an item, so it waits.
select_item() {
  local move=${2:-Down} tries marked line
  for ((tries = 0; tries < 80; tries++)); do
    settled >/dev/null
    { read -r marked && read -r line; } < <(selected "$last_settled") || {
      sleep 0.2
      continue
    }
    [[ $marked == "$1"* || $line == "$1"* ]] && return 0
    press "$move"
  done
  fail "never selected \"$1\" (the selection is \"$(selected | tail -1)\")"
}
# choose <text> [Down|Up]: select it, then Enter.
choose() {
  select_item "$@"
  press Enter
}
show() {
  local text
  text=$(settled | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  echo "---- $*"
  echo "$text"
  [[ -z ${SCREENS:-} ]] || printf '%s\n%s\n\n' "---- $*" "$text" >>"$SCREENS"
}
