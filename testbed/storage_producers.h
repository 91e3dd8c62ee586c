// Every storage producer the testbed has, for tests that build machines by
// hand: Block I/O (with the USB device tag), partition information, PCI
// I/O, USB I/O, disk information, the platform's SD host information, and
// the device-name variables.
#pragma once

#include "block_io_producer.h"
#include "device_name_variable.h"
#include "disk_info_producer.h"
#include "partition_info_producer.h"
#include "pci_io_producer.h"
#include "sd_host_info_producer.h"
#include "usb_io_producer.h"
