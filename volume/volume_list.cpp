#include "../driver/instance.h"

// The volume list arrives with volume discovery; until then front ends learn
// that the operation is not there yet.
EFI_STATUS EFIAPI GetVolumeList(FILE_BROWSE_PROTOCOL *This, BROWSE_ENTRY **List, UINTN *Count) {
  (void)This;
  (void)List;
  (void)Count;
  return EFI_UNSUPPORTED;
}
