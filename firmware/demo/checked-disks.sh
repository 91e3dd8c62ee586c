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
if [[ \${FILE_BROWSE_FIRMWARE:-edk2} == uboot ]]; then
  # U-Boot's FAT driver reports every label empty, and with no PCI I/O,
  # USB I/O, Disk Info or component names the driver has no kind and no
  # name to give: every volume line reads the same. The volumes are told
  # apart by their trees, compared as a set. The runner's \\HOSTPARM
  # (RISC-V's host parameters) is no part of the zoo.
  bad=\$(grep '^volume ' tree.txt | grep -vx 'volume [0-9]* label "" kind none device - product -' || true)
  [[ -z \$bad ]] || { echo "on U-Boot every volume reads 'label \"\" kind none device - product -', not:"; echo "\$bad"; exit 1; }
  blocks() { awk '/^volume /{ if (block != "") print block; block = "volume"; next } { block = block "|" \$0 } END { if (block != "") print block }' | LC_ALL=C sort; }
  sed -e '1d' -e '\$d' tree.txt | grep -vF '\\HOSTPARM' | blocks >actual.txt
  blocks <expected.txt >expected-blocks.txt
  diff -u expected-blocks.txt actual.txt
  echo "the scripted trees match zoo.tree (\$want volumes, depth 3; labels and descriptions empty on U-Boot)"
  exit 0
fi
# Volumes in label order, each line of a volume tagged with its label, the
# volume line cut to its label: the rest is the firmware's description.
sed -e '1d' -e '\$d' tree.txt |
  sed 's/^\\(volume\\) [0-9]* \\(label [^ ]*\\) .*/\\1 \\2/' |
  awk '/^volume /{ label = \$0 } { printf "%s\\t%08d\\t%s\\n", label, NR, \$0 }' |
  LC_ALL=C sort -t "\$(printf '\\t')" -k1,1 -k2,2n | cut -f3- >actual.txt
diff -u expected.txt actual.txt
echo "the scripted trees match zoo.tree (\$want volumes, depth 3)"
POST
