#!/bin/bash
# make bench's setup-menu timings: the time from Enter on a directory of
# the bench volume (scenarios/bench/disks.sh: \d100 .. \d10000) to the
# firmware's setup browser showing its first page settled, in OVMF, and
# the same for the volume's root (five directories) in the same run, as
# the floor the ratios are taken to.
#
#   bench.sh --runner <run-ovmf.sh> --app <setup_menu BOOTX64.EFI> --driver <FileBrowseDxe.efi>
#            --setup <FileBrowserSetup.efi> --work-dir <dir> --out <file> [firmware options]
# Each line of <file>: SETUP_MENU entries=<N> ms=<time> (N 0 for the root).
# The screen is read every 50 ms; the time is that of the last change
# before it stayed the same for 0.6 s with the listing's "Entries:" line on
# it. Each directory is entered three times and the least time kept.
set -euo pipefail

runner= app= driver= setup= work= out=
firmware=()
while (($# > 0)); do
  case $1 in
    --runner) runner=$2 ;;
    --app) app=$2 ;;
    --driver) driver=$2 ;;
    --setup) setup=$2 ;;
    --work-dir) work=$2 ;;
    --out) out=$2 ;;
    --arch | --ovmf-code | --ovmf-vars | --qemu) firmware+=("$1" "$2") ;;
    *) echo "bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
here=$(dirname "$(realpath "$0")")
source "$here/../../tmux-session.sh"
source "$here/../../setup-browser.sh"
rm -rf "$work"
mkdir -p "$work"
tmux_session_in "$(realpath "$work")" setup-menu-bench

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# enter_and_time <text the listing shows>: Enter, then the milliseconds
# until the screen last changed before it settled showing the text.
enter_and_time() {
  local start last changed previous current tries
  start=$(now_ms)
  key Enter
  previous=
  changed=$start
  for ((tries = 0; tries < 2400; tries++)); do
    current=$(screen)
    last=$(now_ms)
    if [[ $current != "$previous" ]]; then
      previous=$current
      changed=$last
    elif grep -qF -- "$1" <<<"$current" && ((last - changed >= 600)); then
      echo $((changed - start))
      return 0
    fi
    sleep 0.05
  done
  fail "the listing never showed \"$1\""
}
printf -v run_line '%q ' bash "$runner" --name setup_menu --app "$app" --driver "$driver" --esp-file "$setup" \
  --work-dir "$work/run" --disks "$here/../bench/disks.sh" --interactive --fw-cfg setup-order=setup-first "${firmware[@]}"
tmux_ new-session -d -s setup -x 100 -y 31 "$run_line; sleep 600"
wait_for "Boot Manager" 600
choose "Device Manager"
wait_for "File Browser"
choose "File Browser"
wait_for "BENCH"
select_item "BENCH"
: >"$out"
best() { printf '%s\n' "$@" | sort -n | head -1; }
times=()
for round in 1 2 3; do
  times+=("$(enter_and_time "Entries: 5")")
  choose "<DIR> .."
  wait_for "Volumes"
  select_item "BENCH"
done
echo "SETUP_MENU entries=0 ms=$(best "${times[@]}")" | tee -a "$out"
key Enter
wait_for "Entries: 5"
for n in 100 1000 10000; do
  times=()
  for round in 1 2 3; do
    select_item "<DIR> d$n"
    times+=("$(enter_and_time "Entries: $n")")
    choose "<DIR> .."
    wait_for "Entries: 5"
  done
  echo "SETUP_MENU entries=$n ms=$(best "${times[@]}")" | tee -a "$out"
done
key C-a x
