#include "testbed.h"

namespace testbed {

namespace {

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::AllocatePool)) return *Fault;
  return Firmware.Pool().Allocate(PoolType, Size, Buffer, "AllocatePool", __builtin_return_address(0));
}

EFI_STATUS EFIAPI FreePool(VOID *Buffer) {
  Testbed &Firmware = Testbed::Current();
  if (auto Fault = Firmware.Enter(Service::FreePool)) return *Fault;
  return Firmware.Pool().Free(Buffer);
}

}  // namespace

void InstallPoolServices(EFI_BOOT_SERVICES &Boot) {
  Boot.AllocatePool = AllocatePool;
  Boot.FreePool = FreePool;
}

}  // namespace testbed
