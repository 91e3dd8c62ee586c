// Classifying the handle database by protocols and open-protocol relations,
// one fresh walk of it per call: each of these makes a relation table of
// its own for its one question (relation_table.h holds the rules).
#pragma once

#include "relation_bits.h"
#include "relation_table.h"

// Takes a snapshot of every handle (LocateHandleBuffer, AllHandles) and
// gives each one its relation bits towards Driver and Controller, either of
// which may be NULL. The walk reads each handle's protocols
// (ProtocolsPerHandle) and each protocol's open records
// (OpenProtocolInformation); a handle or protocol whose query fails is
// skipped and the walk goes on.
//
// EFI_SUCCESS: *HandleCount elements in *HandleBuffer (database order) and
//   in *RelationBits; the caller owns both arrays and frees each with
//   FreePool.
// The status of LocateHandleBuffer; EFI_NOT_FOUND when it answers with no
//   handle array; EFI_OUT_OF_RESOURCES when the pool runs out, also when
//   the count it reports is more than any array in memory could hold: the
//   outputs are 0, NULL, NULL and nothing is left to free.
// A NULL array from ProtocolsPerHandle or OpenProtocolInformation counts as
// empty, whatever count came with it.
// EFI_INVALID_PARAMETER: an output pointer is NULL; nothing is written.
EFI_STATUS BuildHandleRelations(EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN *HandleCount, EFI_HANDLE **HandleBuffer,
                                UINT32 **RelationBits);

// The handles whose relation bits hold every bit of Mask, in database order.
//
// EFI_SUCCESS: *MatchCount >= 1 handles in *MatchBuffer, a pool array the
//   caller owns and frees with FreePool.
// EFI_NOT_FOUND (no match), EFI_OUT_OF_RESOURCES, or the error of the walk
//   as for BuildHandleRelations: *MatchCount 0 and *MatchBuffer NULL;
//   callers may look at the count alone.
// EFI_INVALID_PARAMETER: an output pointer is NULL; nothing is written.
EFI_STATUS FindRelatedHandles(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask, UINTN *MatchCount, EFI_HANDLE **MatchBuffer);

// FindRelatedHandles for two masks from one walk of the handle database:
// the same relations to Driver and Controller, so the same answers as two
// calls, for half the firmware calls. Each query's Buffer is the caller's
// to free.
//
// EFI_SUCCESS: the walk was made; each query carries its own status.
// The error of the walk: both queries carry it, nothing to free.
// EFI_INVALID_PARAMETER: a query pointer is NULL; nothing is done.
EFI_STATUS FindRelatedHandlePair(EFI_HANDLE Driver, EFI_HANDLE Controller, RelatedHandleQuery *First, RelatedHandleQuery *Second);
