#!/bin/bash
# No disks: the producers are the extra driver's. QEMU's SD host controller,
# which no OVMF driver binds; the extra driver stands in for the platform's.
set -euo pipefail
echo "-device sdhci-pci"
