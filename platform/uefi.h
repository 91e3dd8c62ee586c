// Everything the driver and its tests take from the UEFI specification:
// base types, the service tables and the protocol/GUID tie.
#pragma once

#include "uefi_base.h"
#include "tables.h"
#include "protocol_guid.h"
