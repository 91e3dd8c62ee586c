// A counted EFI_UNSUPPORTED stub for every service member, made from the
// member's own type so that each stub has the exact signature the caller
// uses.
#include "testbed.h"

#include <type_traits>

namespace testbed {

namespace {

template <Service Which, typename Function>
struct Stub;

template <Service Which, typename Result, typename... Arguments>
struct Stub<Which, Result(EFIAPI *)(Arguments...)> {
  static Result EFIAPI Call(Arguments...) {
    Testbed &Firmware = Testbed::Current();
    (void)Firmware.Enter(Which);
    Firmware.NoteUnsupported();
    if constexpr (std::is_same_v<Result, EFI_STATUS>) return EFI_UNSUPPORTED;
    else if constexpr (!std::is_void_v<Result>) return Result{};
  }
};

// The two variadic members.
template <Service Which>
struct Stub<Which, EFI_STATUS(EFIAPI *)(EFI_HANDLE *, ...)> {
  static EFI_STATUS EFIAPI Call(EFI_HANDLE *, ...) {
    (void)Testbed::Current().Enter(Which);
    Testbed::Current().NoteUnsupported();
    return EFI_UNSUPPORTED;
  }
};
template <Service Which>
struct Stub<Which, EFI_STATUS(EFIAPI *)(EFI_HANDLE, ...)> {
  static EFI_STATUS EFIAPI Call(EFI_HANDLE, ...) {
    (void)Testbed::Current().Enter(Which);
    Testbed::Current().NoteUnsupported();
    return EFI_UNSUPPORTED;
  }
};

template <Service Which, typename Member>
void Fill(Member &Slot) {
  Slot = &Stub<Which, Member>::Call;
}

}  // namespace

void InstallUnsupportedStubs(EFI_BOOT_SERVICES &B, EFI_RUNTIME_SERVICES &R) {
  using S = Service;
  Fill<S::RaiseTPL>(B.RaiseTPL);
  Fill<S::RestoreTPL>(B.RestoreTPL);
  Fill<S::AllocatePages>(B.AllocatePages);
  Fill<S::FreePages>(B.FreePages);
  Fill<S::GetMemoryMap>(B.GetMemoryMap);
  Fill<S::AllocatePool>(B.AllocatePool);
  Fill<S::FreePool>(B.FreePool);
  Fill<S::CreateEvent>(B.CreateEvent);
  Fill<S::SetTimer>(B.SetTimer);
  Fill<S::WaitForEvent>(B.WaitForEvent);
  Fill<S::SignalEvent>(B.SignalEvent);
  Fill<S::CloseEvent>(B.CloseEvent);
  Fill<S::CheckEvent>(B.CheckEvent);
  Fill<S::InstallProtocolInterface>(B.InstallProtocolInterface);
  Fill<S::ReinstallProtocolInterface>(B.ReinstallProtocolInterface);
  Fill<S::UninstallProtocolInterface>(B.UninstallProtocolInterface);
  Fill<S::HandleProtocol>(B.HandleProtocol);
  Fill<S::RegisterProtocolNotify>(B.RegisterProtocolNotify);
  Fill<S::LocateHandle>(B.LocateHandle);
  Fill<S::LocateDevicePath>(B.LocateDevicePath);
  Fill<S::InstallConfigurationTable>(B.InstallConfigurationTable);
  Fill<S::LoadImage>(B.LoadImage);
  Fill<S::StartImage>(B.StartImage);
  Fill<S::Exit>(B.Exit);
  Fill<S::UnloadImage>(B.UnloadImage);
  Fill<S::ExitBootServices>(B.ExitBootServices);
  Fill<S::GetNextMonotonicCount>(B.GetNextMonotonicCount);
  Fill<S::Stall>(B.Stall);
  Fill<S::SetWatchdogTimer>(B.SetWatchdogTimer);
  Fill<S::ConnectController>(B.ConnectController);
  Fill<S::DisconnectController>(B.DisconnectController);
  Fill<S::OpenProtocol>(B.OpenProtocol);
  Fill<S::CloseProtocol>(B.CloseProtocol);
  Fill<S::OpenProtocolInformation>(B.OpenProtocolInformation);
  Fill<S::ProtocolsPerHandle>(B.ProtocolsPerHandle);
  Fill<S::LocateHandleBuffer>(B.LocateHandleBuffer);
  Fill<S::LocateProtocol>(B.LocateProtocol);
  Fill<S::InstallMultipleProtocolInterfaces>(B.InstallMultipleProtocolInterfaces);
  Fill<S::UninstallMultipleProtocolInterfaces>(B.UninstallMultipleProtocolInterfaces);
  Fill<S::CalculateCrc32>(B.CalculateCrc32);
  Fill<S::CopyMem>(B.CopyMem);
  Fill<S::SetMem>(B.SetMem);
  Fill<S::CreateEventEx>(B.CreateEventEx);

  Fill<S::GetTime>(R.GetTime);
  Fill<S::SetTime>(R.SetTime);
  Fill<S::GetWakeupTime>(R.GetWakeupTime);
  Fill<S::SetWakeupTime>(R.SetWakeupTime);
  Fill<S::SetVirtualAddressMap>(R.SetVirtualAddressMap);
  Fill<S::ConvertPointer>(R.ConvertPointer);
  Fill<S::GetVariable>(R.GetVariable);
  Fill<S::GetNextVariableName>(R.GetNextVariableName);
  Fill<S::SetVariable>(R.SetVariable);
  Fill<S::GetNextHighMonotonicCount>(R.GetNextHighMonotonicCount);
  Fill<S::ResetSystem>(R.ResetSystem);
  Fill<S::UpdateCapsule>(R.UpdateCapsule);
  Fill<S::QueryCapsuleCapabilities>(R.QueryCapsuleCapabilities);
  Fill<S::QueryVariableInfo>(R.QueryVariableInfo);
}

}  // namespace testbed
