#!/bin/bash
# A USB host controller with nothing on it; the application plugs the stick
# in through the monitor (drive_add, device_add) and pulls it (device_del),
# then a second one.
set -euo pipefail
mkfs.fat -C -n HOTSTICK stick.img 8192 >/dev/null
mkfs.fat -C -n PULLED stick2.img 8192 >/dev/null
echo hello >hello.txt
mcopy -i stick.img hello.txt ::/HELLO.TXT
# The pulled stick's directory: never read before the pull, so the FAT
# driver has nothing of it cached and must ask the device.
mmd -i stick2.img ::/DIR
for name in ONE TWO THREE; do mcopy -i stick2.img hello.txt ::/DIR/$name.TXT; done
echo "-device qemu-xhci,id=xhci"
