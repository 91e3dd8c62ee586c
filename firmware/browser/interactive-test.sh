#!/bin/bash
# A person's session with FileBrowser.efi in OVMF: tmux runs make demo's
# interactive run (demo/run-demo.sh) in a 120x40 pane, send-keys types with
# tmux's own key names (so the keys arrive as the sequences a terminal
# sends), capture-pane reads the screen back, and each step checks what a
# person would see; the pane is resized on the way, and the browser must
# follow. The zoo is the demo's (demo/zoo.tree). At 120x40 the browser
# takes OVMF's 80x50 mode drawn in 40 rows: the most list rows.
#
#   interactive-test.sh --runner <run-ovmf.sh> --app <demo BOOTX64.EFI> --driver <FileBrowseDxe.efi>
#                       --browser <FileBrowser.efi> --runs-dir <dir>
#                       [--arch x64|aa64|ia32] [--ovmf-code <file>] [--ovmf-vars <file>] [--qemu <program>]
# ZOO_IMAGES names the folder of the zoo's images (demo/disks.sh), built
# for the architecture. The device texts are checked on the q35 board
# (x86-64, IA32), whose zoo has the SATA devices; the virt board's has them
# on virtio-scsi.
#
# Every wait polls the screen with a generous time-out, so a slow machine
# only makes the test slower. SCREENS=<file> writes the screens it checked
# there as well.
set -euo pipefail

runner= app= driver= browser= runs_dir=
arch=x64
firmware=()
while (($# > 0)); do
  case $1 in
    --runner) runner=$2 ;;
    --app) app=$2 ;;
    --driver) driver=$2 ;;
    --browser) browser=$2 ;;
    --runs-dir) runs_dir=$2 ;;
    --arch) arch=$2; firmware+=("$1" "$2") ;;
    --ovmf-code | --ovmf-vars | --qemu) firmware+=("$1" "$2") ;;
    *) echo "interactive-test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
command -v tmux >/dev/null || { echo "FAIL: tmux not found (Debian package tmux)"; exit 1; }
here=$(dirname "$(realpath "$0")")
demo=$(realpath "$here/../demo")
source "$here/../tmux-session.sh"
open_tmux_session "$runs_dir" browser_interactive
tmux_target=browser

# make demo's own interactive run: the pane is its terminal. The runner's
# verdict follows QEMU in the pane, its status goes to a file.
printf -v run_line '%q ' env "ZOO_IMAGES=$ZOO_IMAGES" bash "$demo/run-demo.sh" "$runner" --name demo --app "$app" --driver "$driver" \
  --esp-file "$browser" --work-dir "$work/run" "${firmware[@]}"
tmux_ new-session -d -s browser -x 120 -y 40 "$run_line; echo \$? >$work/status; sleep 600"

screen() { tmux_ capture-pane -p -t browser 2>/dev/null || true; }
# Row N of the screen (0 = top), trailing blanks cut.
row() { screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }

# expect <what is wrong> <command...>: polls until the command succeeds,
# and fails with the text if it never does. A frame reaches the terminal in
# pieces, the status row last, so what a check reads may still be on its
# way when the wait before it has seen its first rows: every check of the
# screen waits, and only the time-out fails: WAIT_SECONDS (60 unless
# told), looking every 0.1 s.
expect() {
  local what=$1 deadline=$((SECONDS + ${WAIT_SECONDS:-60}))
  shift
  while ((SECONDS < deadline)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}
# wait_for <what> <command...>: the same, for a step's next screen.
wait_for() {
  local what=$1
  shift
  expect "waited for $what" "$@"
}
shows() { screen | grep -qF -- "$1"; }
lacks() { ! screen | grep -qF -- "$1"; }
title_is() { [[ "$(row 0)" == "$1" ]]; }
row_is() { [[ "$(row "$1")" == "$2" ]]; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# ms_until <command...>: milliseconds until the command succeeds, polling
# every 10 ms for at most 20 s (then it fails: set -e ends the test).
ms_until() {
  local start tries
  start=$(now_ms)
  for ((tries = 0; tries < 2000; tries++)); do
    if "$@" >/dev/null 2>&1; then
      echo $(($(now_ms) - start))
      return 0
    fi
    sleep 0.01
  done
  echo "FAIL: waited 20 s for $*" >&2
  return 1
}

# select_volume LABEL: Home, then Down until the volume list's selection
# is on it (the order of the volumes is the firmware's).
select_volume() {
  local tries
  key Home
  wait_for "the first volume" shows "Volume 1 of 5"
  for ((tries = 0; tries < 5; tries++)); do
    screen | grep -qE "^> [0-9]+  $1 " && return 0
    key Down
    wait_for "row $((tries + 2))" shows "Volume $((tries + 2)) of 5"
  done
  fail "$1 never selected"
}
show() {
  local text
  text=$(screen | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  echo "$text"
  [[ -z ${SCREENS:-} ]] || printf '%s\n%s\n\n' "---- $*" "$text" >>"$SCREENS"
}

step "boot to the volume list (the firmware takes some seconds under emulation)"
WAIT_SECONDS=180 wait_for "the volume list" shows "FileBrowser - volumes (5)"
show "the volume list"
# Numbered from 1, kinds in words, no padding, a name that is only a path
# said to be one; the last of the 40 rows holds the keys, the one above the
# place.
expect "column headings" eval '[[ "$(row 2)" == "  #  Label        Kind      Device"*"Product" ]]'
for number in 1 2 3 4 5; do screen | grep -qE "^[> ] $number  [A-Z]+ " || fail "no volume numbered $number"; done
expect "the USB stick's kind in words" eval 'screen | grep -qE "^[> ] [0-9]  USBSTICK     USB drive QEMU "'
lacks "~" || fail "a cut mark where nothing needs cutting"
# The SATA CD-ROM is a CD/DVD to the driver; AArch64's SCSI one is a disk.
if [[ $arch == x64 || $arch == ia32 ]]; then
  expect "the boot volume: a name that is only a path" shows "> 1  BOOTESP      disk      unnamed device at PciRoot(0x0)"
  expect "the NVMe disk's name without its padding" shows "  2  NVMEDISK     disk      ZOONVME1-QEMU NVMe Ctrl-0 "
  expect "the CD-ROM" shows "  4  CDROM        CD/DVD    QEMU QEMU DVD-ROM "
  expect "the SATA disk" shows "  5  GPTDISK      disk      QEMU HARDDISK     "
fi
expect "the place on row 38" row_is 38 "Volume 1 of 5"
expect "the keys on the last row" eval '[[ "$(row 39)" == "Up/Down Enter:open"*"?:help Q:quit" ]]'
screen | awk 'length > 80 { found = 1 } END { exit !found }' && fail "wider than the 80x50 mode"

step "into the USB stick and its photos: a directory of 60 entries, sorted, with a .. row"
select_volume USBSTICK
key Enter
wait_for "the stick's root" title_is '\'
wait_for "the root's rows read" test -n "$(row 6 | cut -c60-)"
[[ "$(row 3)" == "> <DIR> .." && "$(row 4)" == "  <DIR> photos "* && "$(row 5)" == "        README "* && "$(row 6)" == "        setup.efi "* ]] ||
  fail "root rows: .., then directories, then files by name"
key Down Enter
wait_for "the photos" title_is '\photos'
wait_for "60 entries" row_is 2 "  Entries: 60"
# Its size and modification date, read as the row came on the screen.
wait_for "img001.jpg's size and date" eval '[[ "$(row 4)" =~ ^\ {8}img001\.jpg\ +[0-9,]+\ +[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9:]{8}$ ]]'
# The heading and the status row count the same: 60 entries, not the .. row.
expect "the status on the .. row" eval '[[ "$(row 38)" == "..: up one directory "*"v 26 more below" ]]'

step "PgDn, End, Home, PgUp and F5 as tmux sends them (ESC [ 6 ~, ESC [ 4 ~, ...) move within the directory"
key NPage
wait_for "a page down" shows "Entry 35 of 60"
expect "PgDn left the directory" title_is '\photos'
shows "^ 1 more above" || fail "no mark for the rows above"
key End
wait_for "the last entry" shows ">       img060.jpg"
expect "End is not on the last row" shows "Entry 60 of 60"
expect "End left the directory" title_is '\photos'
key Home
wait_for "the first row" shows "..: up one directory"
key NPage
wait_for "a page down again" shows "Entry 35 of 60"
key PPage
wait_for "a page up" shows "..: up one directory"
expect "PgUp left the directory" title_is '\photos'
key F5
wait_for "the relisting said" shows 'Listed \photos again: 60 entries.'
expect "F5 left the directory" title_is '\photos'
show "a directory of 60 entries"

step "typing a name goes to it; the typed name is forgotten after a second"
key -l img042
wait_for "img042.jpg by its name" shows ">       img042.jpg"
expect "the name typed is not shown" shows "Go to: img042"
sleep 1.5
wait_for "the typed name forgotten" shows "Entry 42 of 60"
key i
wait_for "a new name from the next row" shows ">       img043.jpg"
sleep 1.5
key Home
wait_for "the first row" shows "..: up one directory"

step "/ searches as the text is typed; Esc goes back to where it began, Enter keeps the match"
key /
wait_for "the search line" shows "Search: "
key -l 50
wait_for "img050.jpg found" shows ">       img050.jpg"
expect "the search text" shows "Search: 50"
show "a search"
key Escape
wait_for "back where the search began" shows "..: up one directory"
key / 0 5 9 Enter
wait_for "img059.jpg kept" shows "Entry 59 of 60"
lacks "Search:" || fail "the search line stayed open after Enter"
key Home

step "? and F1 show every key, Ctrl-L among them"
key ?
wait_for "the help screen" title_is "FileBrowser - keys"
for text in "Ctrl-L" "?, F1" "PgUp, PgDn" "/   " "R, F5" "Q   "; do shows "$text" || fail "the help lacks $text"; done
screen | awk 'length > 80 { found = 1 } END { exit !found }' && fail "a help line wider than the screen"
show "the help screen"
key Space
wait_for "back from the help" title_is '\photos'
key F1
wait_for "the help on F1" title_is "FileBrowser - keys"
key Space
wait_for "back from the help again" title_is '\photos'

step "a resize to 80x24 and back: the browser takes the mode that fits and draws all of it anew"
tmux_ resize-window -t browser -x 80 -y 24
# The terminal keeps the bottom rows of the old screen: the redraw shows
# as the title on row 0, and the last list row (19 of them) on row 21.
wait_for "the title on row 0" title_is '\photos'
wait_for "the list down to row 21" eval '[[ "$(row 21)" == "        img018.jpg "* ]]'
wait_for "the keys on row 23" eval '[[ "$(row 23)" == "Up/Down Enter:open"* ]]'
expect "the status on row 22 at 80x24" eval '[[ "$(row 22)" == "..: up one directory "*"v 42 more below" ]]'
show "after a resize to 80x24"
tmux_ resize-window -t browser -x 120 -y 40
wait_for "the keys on row 39 again" eval '[[ "$(row 39)" == "Up/Down Enter:open"* ]]'
# The status row comes last in a frame: with it, the whole frame is drawn.
wait_for "the status on row 38 again" eval '[[ "$(row 38)" == "..: up one directory "* ]]'
# No stale rows: one status row, one row of keys, nothing right of column 80.
(($(screen | grep -cE '^(Entry [0-9]+ of|\.\.: up one)') == 1)) || fail "two status rows after the resize"
(($(screen | grep -c '^Up/Down') == 1)) || fail "two rows of keys after the resize"
screen | awk 'length > 80 { found = 1 } END { exit !found }' && fail "old rows right of column 80"
expect "the list not drawn down to row 37" eval '[[ "$(row 37)" == "        img034.jpg "* ]]'

step "Ctrl-L and R draw the whole screen again"
pane_tty=$(tmux_ display-message -p -t browser '#{pane_tty}')
printf '\e[20;30HSTALE TEXT' >"$pane_tty"
wait_for "the scribble on the screen" shows "STALE TEXT"
key C-l
wait_for "Ctrl-L's repaint" lacks "STALE TEXT"
expect "row 19 after Ctrl-L" eval '[[ "$(row 19)" == "        img016.jpg "* ]]'
show "after a resize and Ctrl-L"
printf '\e[20;30HSTALE TEXT' >"$pane_tty"
wait_for "the scribble again" shows "STALE TEXT"
key r
wait_for "R's repaint" lacks "STALE TEXT"
wait_for "the relisting said" shows 'Listed \photos again: 60 entries.'

step "Esc goes back at once (Backspace's time for comparison)"
key Enter
wait_for "into .. and back on the root" title_is '\'
expect "the place kept after .." shows "> <DIR> photos"
key Enter
wait_for "the photos again" title_is '\photos'
key BSpace
back_ms=$(ms_until title_is '\')
key Enter
wait_for "the photos once more" title_is '\photos'
key Escape
escape_ms=$(ms_until title_is '\')
echo "Backspace took $back_ms ms, Esc $escape_ms ms"
# Half a second, or twice what Backspace took on a machine that slow.
limit=500
((2 * back_ms <= limit)) || limit=$((2 * back_ms))
((escape_ms <= limit)) || fail "Esc took $escape_ms ms (limit $limit ms)"
expect "the place kept after Esc" shows "> <DIR> photos"

step "the .. row: Enter on it goes up as Back does"
key Home Enter
wait_for "the volume list" shows "FileBrowser - volumes (5)"
expect "the volume kept" eval 'screen | grep -qE "^> [0-9]  USBSTICK "'

step "a file's details: size, times, attributes, where it is"
select_volume GPTDISK
key Enter
wait_for "the GPT disk's root" title_is '\'
key Down Down Down
wait_for "hello.efi selected" shows ">       hello.efi"
wait_for "hello.efi's size in groups of three" eval "screen | grep -qE '^>       hello\.efi +[0-9]{1,3}(,[0-9]{3})+  [0-9]{4}-'"
show "a list with sizes"
key Enter
wait_for "the file screen" title_is "File: hello.efi"
expect "no size" shows "Size:         "
[[ "$(screen | grep '^Modified:')" =~ ^Modified:\ +[0-9]{4}-[0-9]{2}-[0-9]{2} ]] || fail "no modification time"
expect "attributes" shows "Attributes:   archive"
location=$(screen | sed -n '/^Device path:/,$p' | sed -n '2,$p' | grep '^  ' | sed 's/^  //; s/ *$//' | tr -d '\n')
echo "device path: $location"
[[ $location == *"HD(1,GPT,"*'/\hello.efi' ]] || fail "device path of the file on its GPT partition"
# The processor as the UEFI specification names it (support/pe_image.h).
case $arch in
  x64) machine=x64 ;;
  aa64) machine=AArch64 ;;
  ia32) machine=IA32 ;;
  arm) machine=ARM ;;
esac
shows "Image:        UEFI application for $machine" || fail "the image's kind, from its headers"
expect "no offer to start the image" shows "> Start this image"
expect "no offer to add a boot option" shows "  Add as a boot option"
lacks "Add as a driver option" || fail "an application offered as a driver option"
expect "the keys of the actions" shows "Up/Down: choose   Enter: do it"
show "a file's details"

step "Enter starts hello.efi; a key brings the browser back on the same directory"
key Enter
wait_for "the greeting" shows "Hello from hello.efi"
show "the image started"
key Space
wait_for "back in the directory" title_is '\'
wait_for "the image's status" shows "hello.efi ran and returned success (EFI_SUCCESS)"
expect "the place kept after the image" shows ">       hello.efi"
show "back from the image"

step "Add as a boot option: the option written, named on the screen, refused the second time"
key Enter
wait_for "hello.efi's screen again" title_is "File: hello.efi"
key Down
wait_for "the add selected" shows "> Add as a boot option"
shows "Enter writes a Boot#### option for this file, first in BootOrder." || fail "what Enter will do"
show "the details screen with its actions"
key Enter
wait_for "the option named" shows "Added Boot"
added=$(screen | grep -oE 'Added Boot[0-9A-F]{4}' | sed 's/^Added //')
[[ -n $added ]] || fail "no Boot#### named"
expect "the details screen left after the add" title_is "File: hello.efi"
show "after Add as a boot option"
key Enter
wait_for "the second add refused" shows "already $added"
expect "the second add's words" shows "hello.efi is already $added."
show "a second Add as a boot option"
key BSpace
wait_for "back in the directory after the add" title_is '\'

step "a driver's details offer Add as a driver option too: FileBrowseDxe.efi on the boot volume"
key Home Enter
wait_for "the volume list" shows "FileBrowser - volumes (5)"
select_volume BOOTESP
key Enter
wait_for "the boot volume's root" title_is '\'
for ((tries = 0; tries < 8; tries++)); do
  shows ">       FileBrowseDxe.efi" && break
  key Down
  sleep 0.3
done
wait_for "FileBrowseDxe.efi selected" shows ">       FileBrowseDxe.efi"
key Enter
wait_for "the driver's screen" title_is "File: FileBrowseDxe.efi"
shows "Image:        UEFI boot-service driver for $machine" || fail "the driver's kind, from its headers"
expect "no offer to add a driver option" shows "  Add as a driver option"
key Down Down
wait_for "the driver add selected" shows "> Add as a driver option"
key Enter
wait_for "the driver option named" shows "Added Driver"
added_driver=$(screen | grep -oE 'Added Driver[0-9A-F]{4}' | sed 's/^Added //')
[[ -n $added_driver ]] || fail "no Driver#### named"
show "after Add as a driver option"
key Enter
wait_for "the second driver add refused" shows "already $added_driver"
key BSpace
wait_for "back on the boot volume's root" title_is '\'
key Home Enter
wait_for "the volume list again" shows "FileBrowser - volumes (5)"
select_volume GPTDISK
key Enter
wait_for "the GPT disk's root again" title_is '\'

step "a .efi that is no image is said to be none, and not offered"
key Home Down Down Enter
wait_for "\\EFI" title_is '\EFI'
key Down Enter
wait_for "\\EFI\\tools" title_is '\EFI\tools'
key Down Enter
wait_for "memtest.efi's screen" title_is "File: memtest.efi"
wait_for "the refusal in words" shows "memtest.efi is not a UEFI image for this machine: no PE/COFF headers"
lacks "Start this image" || fail "a text file offered to start"
lacks "Add as a boot option" || fail "a text file offered as a boot option"
show "a .efi that is no image"
key Enter
wait_for "back on the directory" title_is '\EFI\tools'

step "F: only .efi files; Backspace back up, the filter applied"
key f
wait_for "the filter on" shows "Files: .efi only"
lacks "readme.txt" || fail "readme.txt shown under the .efi filter"
key BSpace
wait_for "back at \\EFI" title_is '\EFI'

step "Q: leave"
key q
WAIT_SECONDS=60 wait_for "the run to end" test -s "$work/status"
grep -E '^(PASS|FAIL|[0-9]+ passed)' "$work/run/debug.log" || true
[[ $(cat "$work/status") == 0 ]] || fail "the runner judged the run failed (log: $work/run/debug.log)"
# The variable itself, as the demo application read it back after the
# browser returned: first in BootOrder, the file's name, its whole path.
first=$(grep -m1 '^BootOrder starts with' "$work/run/debug.log" || true)
echo "$first"
[[ $first == "BootOrder starts with $added: \"hello.efi\" "*'/\hello.efi' ]] || fail "BootOrder does not start with $added for \hello.efi"
[[ $first == *"HD(1,GPT,"* ]] || fail "the option's path is not on the GPT partition"
first_driver=$(grep -m1 '^DriverOrder starts with' "$work/run/debug.log" || true)
echo "$first_driver"
[[ $first_driver == "DriverOrder starts with $added_driver: \"FileBrowseDxe.efi\" "*'/\FileBrowseDxe.efi' ]] ||
  fail "DriverOrder does not start with $added_driver for \FileBrowseDxe.efi"
# The run's last words say what the person did, not the application's
# check counts, and the debug log stays in its file.
wait_for "the run's words" shows "demo: you quit the browser, and the machine powered off after"
lacks "passed, 0 failed" || fail "the check counts shown after Q"
lacks "---- debug log of" || fail "the debug log printed after Q"
passed=yes
echo "the interactive session behaved as a person expects"
