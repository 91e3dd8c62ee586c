#include "../driver/instance.h"

EFI_STATUS EFIAPI GetDirectoryList(FILE_BROWSE_PROTOCOL *This, BROWSE_FILE_CONTEXT *Context, BROWSE_ENTRY **List, UINTN *Count) {
  (void)This;
  (void)Context;
  (void)List;
  (void)Count;
  return EFI_UNSUPPORTED;
}
