#!/bin/bash
# Runs a document's own QEMU lines, as a reader copies them, and checks
# that the UEFI Shell session the document shows happens.
#
#   doc-qemu-test.sh --doc <document.md> --run <block> --shell <block>
#                    [--build <block>] --tree <source tree> --driver <FileBrowseDxe.efi>
#                    --runs-dir <dir> [--name <test>] [--timeout <seconds>]
#
# The blocks are named by doc-block.sh markers. In a work directory of its
# own, with TREE and DRIVER set as the document asks its reader to set
# them, the script runs the --build block (if any), then the --run block,
# which makes the folder esp/ and starts QEMU with the firmware console on
# standard output. Before that it puts into esp/ a startup.nsh holding the
# commands of the --shell block (what follows each "Shell> " or "FS0:\> "
# prompt), then "reset -s", so that the Shell types them itself after its
# countdown and powers the machine off.
#
# Passes when QEMU ends by itself within the time-out and every other line
# of the --shell block appears on the console, a load address and a handle
# number standing for any hexadecimal number. The console, without its
# escape sequences, is printed either way; a failed run keeps its work
# directory.
set -euo pipefail
shopt -s extglob

doc= run_block= shell_block= build_block= tree= driver= runs_dir= name=doc_qemu timeout_seconds=120
while (($# > 0)); do
  case $1 in
    --doc) doc=$2; shift 2 ;;
    --run) run_block=$2; shift 2 ;;
    --shell) shell_block=$2; shift 2 ;;
    --build) build_block=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --runs-dir) runs_dir=$2; shift 2 ;;
    --name) name=$2; shift 2 ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    *) echo "doc-qemu-test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for value in "$doc" "$run_block" "$shell_block" "$tree" "$driver" "$runs_dir"; do
  [[ -n $value ]] || { sed -n '5,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
done
here=$(dirname "$(realpath "$0")")
doc=$(realpath "$doc")
tree=$(realpath "$tree")
driver=$(realpath "$driver")

die() {
  echo "$name: FAILED: $*" >&2
  exit 1
}

mkdir -p "$runs_dir"
work=$(mktemp -d "$(realpath "$runs_dir")/$name.XXXXXX")
cd "$work"
trap 'echo "$name: FAILED at line $LINENO: $BASH_COMMAND; work directory kept: $work" >&2' ERR

bash "$here/doc-block.sh" "$doc" "$run_block" >run.sh
bash "$here/doc-block.sh" "$doc" "$shell_block" >shell.txt
[[ -z $build_block ]] || bash "$here/doc-block.sh" "$doc" "$build_block" >build.sh

# The prompts of the Shell session: the commands follow them, the other
# lines are what the firmware prints.
prompt='^(Shell|FS[0-9]+:\\[^>]*)> (.*)$'
commands=()
expected=()
while IFS= read -r line; do
  if [[ $line =~ $prompt ]]; then
    commands+=("${BASH_REMATCH[2]}")
  elif [[ -n ${line// /} ]]; then
    expected+=("$line")
  fi
done <shell.txt
((${#commands[@]} > 0)) || die "the block '$shell_block' of $doc holds no Shell command"
[[ ${commands[-1]} == "reset -s" ]] || commands+=("reset -s")

mkdir esp
printf '%s\r\n' "${commands[@]}" >esp/startup.nsh

export TREE=$tree DRIVER=$driver
if [[ -n $build_block ]]; then
  echo "---- $name: the document's build lines ----"
  cat build.sh
  bash -euo pipefail build.sh || die "the build lines of '$build_block' failed"
fi

# Every QEMU the run block starts ends by the time-out, whatever it does.
{
  for program in qemu-system-x86_64 qemu-system-aarch64 qemu-system-i386 qemu-system-arm qemu-system-riscv64; do
    echo "$program() { timeout --kill-after=5 $timeout_seconds $program \"\$@\"; }"
  done
  cat run.sh
} >run-timed.sh
echo "---- $name: the document's run lines ----"
cat run.sh
status=0
bash -euo pipefail run-timed.sh </dev/null >console.raw 2>&1 || status=$?
sed -e 's/\x1b\[[0-9;=?]*[A-Za-z]//g' -e 's/\r//g' console.raw >console.txt

echo "---- $name: the firmware console ----"
grep -v '^ *$' console.txt || true
echo "---- end of the console ----"

failures=()
((status == 0)) || failures+=("the run lines ended with status $status$( ((status == 124)) && echo ": timed out after $timeout_seconds s")")
mapfile -t console <console.txt
for want in "${expected[@]}"; do
  # A glob of the line: its own glob characters quoted, then a load
  # address and a leading handle number made to stand for any number.
  pattern=$(sed -e 's/[][*?\\]/\\&/g' -e 's/loaded at [0-9A-F]\{1,\}/loaded at +([0-9A-F])/' -e 's/^ *[0-9A-F]\{1,\}: /*([ ])+([0-9A-F]): /' <<<"$want")
  seen=no
  for have in "${console[@]}"; do
    # The Shell pads some lines with a trailing blank.
    # shellcheck disable=SC2053
    if [[ ${have%%+( )} == ${pattern%%+( )} ]]; then seen=yes; break; fi
  done
  [[ $seen == yes ]] || failures+=("not on the console: '$want'")
done

if ((${#failures[@]} > 0)); then
  echo "$name: FAILED; work directory kept: $work"
  for failure in "${failures[@]}"; do echo "  - $failure"; done
  exit 1
fi
echo "$name: passed: the ${#commands[@]} Shell commands ran and the ${#expected[@]} lines the document shows appeared"
trap - ERR
cd /
rm -rf "$work"
