# Moving in the firmware's setup browser over a serial console that a tmux
# pane shows: setup_menu/run.sh, setup_menu/bench.sh, own_key/setup-menu.sh.
# The includer sources tmux-session.sh first, names its session "setup".
#
# The browser marks the selected item white on black (SGR 37 and 40), and
# a pop-up's selected choice bold on cyan (SGR 1 and 46): choose moves with
# Down until that item is the one it wants.
# Forms arrive in pieces, so a screen counts once two captures 0.3 s apart
# agree. Even a settled screen may be a form half painted: the browser
# paints a form as it opens it and again, from the top, once the front
# end's update of the form arrives, and under load the pause between the
# two outlasts the 0.3 s. So every check of what a form shows waits for it
# (wait_for, wait_until); a single look is only for what must be absent.

tmux_target=setup
screen() { tmux_ capture-pane -p -t setup 2>/dev/null | sed 's/ *$//' || true; }
# settled: the screen, once two captures 0.3 s apart agree.
settled() {
  local before after tries
  before=$(screen)
  for ((tries = 0; tries < 40; tries++)); do
    sleep 0.3
    after=$(screen)
    [[ $after == "$before" ]] && { printf '%s\n' "$after"; return 0; }
    before=$after
  done
  printf '%s\n' "$after"
}
# wait_for <text> [tries]: until a settled screen shows the text.
wait_for() {
  local tries
  for ((tries = 0; tries < ${2:-120}; tries++)); do
    settled | grep -qF -- "$1" && return 0
    sleep 0.5
  done
  fail "waited for \"$1\""
}
# wait_until <extended regex> <what is wrong if it never shows>: the same
# wait, for a pattern.
wait_until() {
  local tries current
  for ((tries = 0; tries < 120; tries++)); do
    current=$(settled)
    grep -qE -- "$1" <<<"$current" && return 0
    sleep 0.5
  done
  fail "$2"
}
# The selected item: what follows the last SGR 1;46 (a pop-up's choice) or
# else SGR 37;40 on its line, up to the next change of colour, and then the
# line itself up to the help column (SGR 34), each without the blanks
# around it. A question with a value has only its value marked, so the
# line is what starts with its prompt.
selected() {
  local now line mark
  now=$(tmux_ capture-pane -p -e -t setup)
  for mark in $'\e\[1m\e\[46m' $'\e\[37m\e\[40m'; do
    line=$(grep -a -m1 -E "$mark *[^ "$'\e'"]" <<<"$now") || continue
    sed -E "s/.*$mark//; s/\x1b\[[0-9;]*m.*//; s/^ *//; s/ *\$//" <<<"$line"
    sed -E "s/\x1b\[34m.*//; s/\x1b\[[0-9;]*m//g; s/^ *//; s/ *\$//" <<<"$line"
    return 0
  done
}
# select_item <text>: Down until the selected item starts with the text.
# A screen with no selection is a form still being painted: a Down typed
# then would land on the form once painted and skip an item, so it waits.
select_item() {
  local tries marked line
  for ((tries = 0; tries < 80; tries++)); do
    settled >/dev/null
    { read -r marked && read -r line; } < <(selected) || {
      sleep 0.5
      continue
    }
    [[ $marked == "$1"* || $line == "$1"* ]] && return 0
    key Down
  done
  fail "never selected \"$1\" (the selection is \"$(selected | tail -1)\")"
}
# choose <text>: select it, then Enter.
choose() {
  select_item "$1"
  key Enter
}
show() {
  local text
  text=$(settled | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  echo "---- $*"
  echo "$text"
  [[ -z ${SCREENS:-} ]] || printf '%s\n%s\n\n' "---- $*" "$text" >>"$SCREENS"
}
