// The support layer as the driver uses it (support/README.md): the memory,
// pool and text routines every part of the driver rests on, the
// grow-and-retry loop for variable-size firmware records, owners, typed
// lookups and file information, Block I/O buffers, and the driver's
// instance.
#pragma once

#include "../support/file_info.h"
#include "../support/io_buffer.h"
#include "../support/lookups.h"
#include "../support/memory.h"
#include "../support/owners.h"
#include "../support/pool.h"
#include "../support/query_buffer.h"
#include "../support/text.h"
#include "instance.h"
