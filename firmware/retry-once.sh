#!/usr/bin/env bash
# retry-once.sh <command...>: runs a tmux-driven console test, and once more
# if it fails, saying so loudly. A key typed after the terminal has been idle
# is now and then lost between tmux, the key relay and the firmware's serial
# console (seen as a typed letter that never reached the browser on an
# otherwise quiet machine); until that loss is found, one lost key must not
# fail the whole run, but a test that fails twice fails, and a first failure
# stays in the log for whoever looks.
set -uo pipefail
"$@" && exit 0
echo "==== retry-once: the first run failed (its output is above); running it once more ===="
"$@"
