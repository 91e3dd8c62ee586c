# What the setup-menu scripts share (run.sh, bench.sh): reading the tmux
# pane that runs QEMU, and moving in the firmware's setup browser. The
# includer defines tmux_ (tmux on its own socket) and a session "setup".
#
# The firmware's browser marks the selected item white on black (SGR 37
# and 40): choose moves with Down until that item is the one it wants.
# Forms arrive in pieces, so a screen counts once two captures 0.3 s apart
# agree. Even a settled screen may be a form half painted: the browser
# paints a form as it opens it and again, from the top, once the front
# end's update of the form arrives, and under load the pause between the
# two outlasts the 0.3 s. So every check of what a form shows waits for it
# (wait_for, wait_until); a single look is only for what must be absent.

screen() { tmux_ capture-pane -p -t setup 2>/dev/null | sed 's/ *$//' || true; }
fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen
  echo "---- end of screen ----"
  exit 1
}
key() { tmux_ send-keys -t setup "$@"; }
step() { echo "== $*"; }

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
# The selected item's text: what follows the first SGR 37;40 on the screen,
# without the blanks before it.
selected() {
  tmux_ capture-pane -p -e -t setup | grep -a -m1 $'\e\\[37m\e\\[40m' |
    sed $'s/.*\e\\[37m\e\\[40m//; s/\e\\[[0-9;]*m.*//; s/^ *//; s/ *$//'
}
# choose <text>: Down until the selection starts with the text, then Enter.
# A screen with no selection is a form still being painted: a Down typed
# then would land on the form once painted and skip an item, so it waits.
choose() {
  local tries current
  for ((tries = 0; tries < 80; tries++)); do
    settled >/dev/null
    current=$(selected)
    if [[ -z $current ]]; then
      sleep 0.5
      continue
    fi
    if [[ $current == "$1"* ]]; then
      key Enter
      return 0
    fi
    key Down
  done
  fail "never selected \"$1\" (the selection is \"$(selected)\")"
}
show() {
  local text
  text=$(settled | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  echo "---- $*"
  echo "$text"
  [[ -z ${SCREENS:-} ]] || printf '%s\n%s\n\n' "---- $*" "$text" >>"$SCREENS"
}
