#include "handle_relations.h"

EFI_STATUS BuildHandleRelations(EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN *HandleCount, EFI_HANDLE **HandleBuffer,
                                UINT32 **RelationBits) {
  RelationTable Table;
  return Table.HandOver(Driver, Controller, HandleCount, HandleBuffer, RelationBits);
}

EFI_STATUS FindRelatedHandles(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT32 Mask, UINTN *MatchCount, EFI_HANDLE **MatchBuffer) {
  RelationTable Table;
  return Table.Find(Driver, Controller, Mask, MatchCount, MatchBuffer);
}

EFI_STATUS FindRelatedHandlePair(EFI_HANDLE Driver, EFI_HANDLE Controller, RelatedHandleQuery *First, RelatedHandleQuery *Second) {
  RelationTable Table;
  return Table.FindPair(Driver, Controller, First, Second);
}
