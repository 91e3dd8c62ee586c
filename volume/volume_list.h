// The volume list behind GetVolumeList, for the code that needs to choose
// how its relation questions are answered. Internal to the driver.
#pragma once

#include "../driver/instance.h"

class RelationTable;  // naming/relation_table.h

// GetVolumeList's list, its statuses and ownership as GetVolumeList gives
// them, with every relation question of the call answered from Relations
// (not NULL). GetVolumeList passes a table that keeps its snapshot for the
// whole call (made at the first question, after the removable media were
// read); the tests and benchmarks set beside it one that keeps it for one
// question only, so that each question is answered by a fresh walk.
EFI_STATUS ListVolumes(RelationTable *Relations, BROWSE_ENTRY **List, UINTN *Count);
