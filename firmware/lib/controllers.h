// With a boot device chosen by bootindex the firmware connects only that
// device; volumes on every other disk appear once their controllers are
// connected.
#pragma once

#include "platform/uefi.h"

// ConnectController(handle, NULL, NULL, TRUE) on every handle of the handle
// database. Returns the number of handles it went through.
UINTN ConnectAllControllers();
