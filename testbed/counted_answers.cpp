#include "counted_answers.h"

#include <cstdio>
#include <cstdlib>

namespace testbed {

namespace {

CountedAnswers *Active = nullptr;
EFI_BOOT_SERVICES Real;

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey, UINTN *NoHandles,
                                     EFI_HANDLE **Buffer) {
  EFI_STATUS Status = Real.LocateHandleBuffer(SearchType, Protocol, SearchKey, NoHandles, Buffer);
  if (!EFI_ERROR(Status)) Active->Apply(CountedService::LocateHandleBuffer, NoHandles, reinterpret_cast<VOID **>(Buffer));
  return Status;
}

EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *ProtocolBufferCount) {
  EFI_STATUS Status = Real.ProtocolsPerHandle(Handle, ProtocolBuffer, ProtocolBufferCount);
  if (!EFI_ERROR(Status)) {
    Active->Apply(CountedService::ProtocolsPerHandle, ProtocolBufferCount, reinterpret_cast<VOID **>(ProtocolBuffer));
  }
  return Status;
}

EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE Handle, EFI_GUID *Protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
                                          UINTN *EntryCount) {
  EFI_STATUS Status = Real.OpenProtocolInformation(Handle, Protocol, EntryBuffer, EntryCount);
  if (!EFI_ERROR(Status)) {
    Active->Apply(CountedService::OpenProtocolInformation, EntryCount, reinterpret_cast<VOID **>(EntryBuffer));
  }
  return Status;
}

}  // namespace

CountedAnswers::CountedAnswers(Testbed &Firmware) : Firmware_(Firmware), Saved_(*Firmware.BootServices()) {
  if (Active != nullptr) {
    std::fprintf(stderr, "testbed: two CountedAnswers at once\n");
    std::abort();
  }
  Active = this;
  Real = Saved_;
  EFI_BOOT_SERVICES &Boot = *Firmware.BootServices();
  Boot.LocateHandleBuffer = LocateHandleBuffer;
  Boot.ProtocolsPerHandle = ProtocolsPerHandle;
  Boot.OpenProtocolInformation = OpenProtocolInformation;
}

CountedAnswers::~CountedAnswers() {
  EFI_BOOT_SERVICES &Boot = *Firmware_.BootServices();
  Boot.LocateHandleBuffer = Saved_.LocateHandleBuffer;
  Boot.ProtocolsPerHandle = Saved_.ProtocolsPerHandle;
  Boot.OpenProtocolInformation = Saved_.OpenProtocolInformation;
  Active = nullptr;
}

void CountedAnswers::Rewrite(CountedService Which, CountedAnswer Answer) { Answers_[static_cast<unsigned>(Which)] = Answer; }

unsigned CountedAnswers::Rewritten(CountedService Which) const { return Rewritten_[static_cast<unsigned>(Which)]; }

void CountedAnswers::Apply(CountedService Which, UINTN *Count, VOID **Array) {
  std::optional<CountedAnswer> &Due = Answers_[static_cast<unsigned>(Which)];
  if (!Due) return;
  if (Due->Skip > 0) {
    --Due->Skip;
    return;
  }
  if (Due->NullArray && *Array != nullptr) {
    Firmware_.Pool().Free(*Array);
    *Array = nullptr;
  }
  if (Due->Count) *Count = *Due->Count;
  ++Rewritten_[static_cast<unsigned>(Which)];
  if (Due->Times != 0 && --Due->Times == 0) Due.reset();
}

}  // namespace testbed
