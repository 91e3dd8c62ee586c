#!/bin/bash
# The demo's device zoo (disks.sh), and a check after the run: the trees the
# browser printed in scripted mode are the ones zoo.tree describes
# (expected-tree.sh). The scripted make demo and ovmf.browser_script boot
# with it, so a wrong listing fails either.
set -euo pipefail
demo=$(dirname "$(realpath "$0")")
bash "$demo/disks.sh" "$1"

cat >"$1/post-run.sh" <<POST
set -euo pipefail
# The walk is in the debug log, which the runner prints: not again here.
sed -n '/^volumes [0-9]*\$/,/^end\$/p' debug.log >tree.txt
[[ -s tree.txt ]] || { echo "no 'volumes N' ... 'end' block in debug.log"; exit 1; }
bash "$demo/expected-tree.sh" 3 >expected.txt
want=\$(grep -c '^volume ' expected.txt)
head -n1 tree.txt | grep -qx "volumes \$want" || { echo "expected 'volumes \$want'"; exit 1; }
# Volumes in label order, each line of a volume tagged with its label, the
# volume line cut to its label: the rest is the firmware's description.
sed -e '1d' -e '\$d' tree.txt |
  sed 's/^\\(volume\\) [0-9]* \\(label [^ ]*\\) .*/\\1 \\2/' |
  awk '/^volume /{ label = \$0 } { printf "%s\\t%08d\\t%s\\n", label, NR, \$0 }' |
  LC_ALL=C sort -t "\$(printf '\\t')" -k1,1 -k2,2n | cut -f3- >actual.txt
diff -u expected.txt actual.txt
echo "the scripted trees match zoo.tree (\$want volumes, depth 3)"
POST
