// Human-readable names for controllers, from the component-name protocols
// of the drivers around them or, failing that, from the device path.
#pragma once

#include "../platform/uefi.h"

class RelationTable;  // relation_table.h

// Asks one driver for the name of ControllerHandle (ChildHandle NULL) or of
// its child ChildHandle: component name 2 in "en-US", then in the first code
// of its SupportedLanguages, then the older component name in "eng".
//
// TRUE: *ControllerName points at the driver's own text. The driver keeps
//   owning it: copy it, never free it.
// FALSE: no call answered with a name (or ControllerName is NULL);
//   *ControllerName is not to be read.
BOOLEAN AskDriverForControllerName(EFI_HANDLE Driver, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle, CHAR16 **ControllerName);

// The name of Controller from the first source that gives one: its managing
// drivers, the bus drivers that created it as a child of one of its
// parents, the text of its device path.
//
// EFI_SUCCESS always, with *Name NULL when no source gave a name. A non-NULL
//   *Name is pool memory the caller owns and frees with FreePool.
// EFI_INVALID_PARAMETER: Name is NULL; nothing is asked.
EFI_STATUS LookUpControllerName(EFI_HANDLE Controller, CHAR16 **Name);

// The same lookup on behalf of a call that owns a relation table (not
// NULL): every relation question answered from Relations. The call above
// answers each by a fresh walk. Result and ownership as above.
EFI_STATUS LookUpControllerName(RelationTable *Relations, EFI_HANDLE Controller, CHAR16 **Name);
