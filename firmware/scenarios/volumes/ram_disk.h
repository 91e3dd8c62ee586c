// A FAT image from the host, registered as a RAM disk: a disk whose device
// path passes no PCI controller.
#pragma once

#include "platform/uefi.h"

// Reads the fw_cfg file Name into pool and registers it with the firmware's
// RAM disk protocol as a virtual disk. The memory stays the disk's until
// the machine powers off. *DevicePath receives the new disk's path, which
// the firmware installed on the disk's handle: read it, never release it.
// Errors: EFI_NOT_FOUND (no such file), the protocol's
// absence or refusal, EFI_OUT_OF_RESOURCES.
EFI_STATUS RegisterRamDiskFromHost(const char *Name, EFI_DEVICE_PATH_PROTOCOL **DevicePath);
