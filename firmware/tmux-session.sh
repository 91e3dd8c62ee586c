# What the tmux-driven tests share (browser/interactive-test.sh and the
# setup-browser scripts): a tmux server of the run's own, on its own socket
# with no status line, whose one pane is the person's terminal; a work
# directory that goes when the run passed and stays when it did not; keys
# typed with tmux's own key names, so they arrive as the sequences a
# terminal sends; and a failure that shows the last screen.
#
#   source tmux-session.sh
#   open_tmux_session <runs dir> <name>   # a new work directory below runs
#   tmux_session_in <work dir> <name>      # one the includer keeps
# Either sets work and makes the EXIT trap close the server. The includer
# sets tmux_target (the session's name) and, in a work directory of
# open_tmux_session's, passed=yes once every check passed; it defines
# screen.

tmux_session_in() {
  work=$1
  tmux_socket="$2-$$"
  echo 'set -g status off' >"$work/tmux.conf"
  trap close_tmux_session EXIT
}
open_tmux_session() {
  mkdir -p "$1"
  tmux_session_in "$(mktemp -d "$(realpath "$1")/$2.XXXXXX")" "$2"
  passed=no
}
tmux_() { tmux -L "$tmux_socket" -f "$work/tmux.conf" "$@"; }
close_tmux_session() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$tmux_socket"
  case ${passed:-} in
    yes) rm -rf "$work" ;;
    no) echo "work directory kept: $work" ;;
  esac
}

key() { tmux_ send-keys -t "$tmux_target" "$@"; }
step() { echo "== $*"; }
fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen
  echo "---- end of screen ----"
  exit 1
}
