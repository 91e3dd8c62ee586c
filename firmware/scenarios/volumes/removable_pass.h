// The volume list's removable-media pass in real firmware, seen from Block
// I/O interfaces this application installs (block_io_probe.h) and from the
// media records of the firmware's own removable devices.
#pragma once

#include "firmware_view.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"

// What is shown: the driver reads block 0 exactly once per call from every
// removable Block I/O that this application produces itself (one without a
// medium answering EFI_NO_MEDIA, one with a medium, one whose read fails),
// with the media's MediaId, LBA 0 and one block's size, reads nothing from
// a fixed one, and lists every volume all the same; and that the real
// removable devices (among them the empty optical drive) stay as they were
// while GetVolumeList returns. What is not shown: that the driver's reads
// reach the real devices' ReadBlocks: the firmware offers no way to watch
// them short of replacing its interfaces, which would no longer be the
// firmware's.
void CheckRemovablePass(FILE_BROWSE_PROTOCOL *Browse, const VOLUME_VIEWS &Views);
