#include "events.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "testbed.h"

namespace testbed {

namespace {

// The low bits of EVT_SIGNAL_EXIT_BOOT_SERVICES and
// EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE sit beside the four flags.
constexpr UINT32 kKnownTypeBits = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL | 0x3;

}  // namespace

EFI_STATUS EventTable::Create(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_EVENT *Event) {
  if (Event == nullptr) return EFI_INVALID_PARAMETER;
  if ((Type & ~kKnownTypeBits) != 0) return EFI_INVALID_PARAMETER;
  bool Waits = (Type & EVT_NOTIFY_WAIT) != 0;
  bool Signals = (Type & EVT_NOTIFY_SIGNAL) != 0;
  if (Waits && Signals) return EFI_INVALID_PARAMETER;
  if (Waits || Signals) {
    if (Notify == nullptr) return EFI_INVALID_PARAMETER;
    if (NotifyTpl <= TPL_APPLICATION || NotifyTpl > TPL_HIGH_LEVEL) return EFI_INVALID_PARAMETER;
  }
  auto Made = std::make_unique<Record>();
  Made->Type = Type;
  Made->NotifyTpl = NotifyTpl;
  Made->Notify = (Waits || Signals) ? Notify : nullptr;
  Made->Context = Context;
  *Event = Made.get();
  Records_.push_back(std::move(Made));
  return EFI_SUCCESS;
}

EFI_EVENT EventTable::CreateProducerEvent(EFI_EVENT_NOTIFY Notify, VOID *Context, std::function<std::optional<uint64_t>()> NextSignal) {
  auto Made = std::make_unique<Record>();
  Made->Type = EVT_NOTIFY_WAIT;
  Made->NotifyTpl = TPL_NOTIFY;
  Made->Notify = Notify;
  Made->Context = Context;
  Made->Producer = true;
  Made->NextSignal = std::move(NextSignal);
  EFI_EVENT Event = Made.get();
  Records_.push_back(std::move(Made));
  return Event;
}

EFI_EVENT EventTable::CreateFirmwareEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, VOID *Context) {
  EFI_EVENT Made = nullptr;
  if (EFI_ERROR(Create(Type, NotifyTpl, Notify, Context, &Made))) {
    Firmware_.ReportViolation("testbed: a firmware event with arguments CreateEvent refuses");
    return nullptr;
  }
  static_cast<Record *>(Made)->Producer = true;
  return Made;
}

void EventTable::CloseFirmwareEvent(EFI_EVENT Event) {
  Record *Target = Find(Event, "CloseFirmwareEvent");
  if (Target == nullptr) return;
  Target->Open = false;
  Target->Armed = false;
  Target->Queued = false;
}

EventTable::Record *EventTable::Find(EFI_EVENT Event, const char *Service) {
  for (const auto &Each : Records_) {
    if (Each.get() != Event) continue;
    if (Each->Open) return Each.get();
    Firmware_.ReportViolation(std::string(Service) + " on an event already closed");
    return nullptr;
  }
  std::ostringstream Text;
  Text << Service << " on a pointer that is no event: " << Event;
  Firmware_.ReportViolation(Text.str());
  return nullptr;
}

bool EventTable::IsOpen(EFI_EVENT Event) const {
  for (const auto &Each : Records_) {
    if (Each.get() == Event) return Each->Open;
  }
  return false;
}

size_t EventTable::OpenCount() const {
  size_t Count = 0;
  for (const auto &Each : Records_) Count += (Each->Open && !Each->Producer) ? 1 : 0;
  return Count;
}

EFI_STATUS EventTable::SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  Record *Timer = Find(Event, "SetTimer");
  if (Timer == nullptr) return EFI_INVALID_PARAMETER;
  if ((Timer->Type & EVT_TIMER) == 0) return EFI_INVALID_PARAMETER;
  uint64_t Delay = TriggerTime == 0 ? kTick : TriggerTime;
  switch (Type) {
    case TimerCancel:
      Timer->Armed = false;
      return EFI_SUCCESS;
    case TimerRelative:
      Timer->Period = 0;
      break;
    case TimerPeriodic:
      Timer->Period = Delay;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  Timer->Armed = true;
  Timer->Due = Now_ + Delay;
  return EFI_SUCCESS;
}

void EventTable::Deliver(Record &Event) {
  if ((Event.Type & EVT_NOTIFY_SIGNAL) != 0) {
    // The notification is the delivery; the event does not stay signalled.
    Queue(Event);
    return;
  }
  Event.Signalled = true;
}

void EventTable::Queue(Record &Event) {
  // Signalled again before its function ran: it still runs once.
  if (!Event.Queued) {
    Event.Queued = true;
    Event.QueuedAt = ++QueueSerial_;
  }
  Dispatch();
}

void EventTable::Dispatch() {
  for (;;) {
    // Index, not iterator: a notify function may create events.
    Record *Next = nullptr;
    for (size_t I = 0; I < Records_.size(); ++I) {
      Record *Each = Records_[I].get();
      if (!Each->Open || !Each->Queued || Each->NotifyTpl <= Tpl_) continue;
      if (Next == nullptr || Each->NotifyTpl > Next->NotifyTpl || (Each->NotifyTpl == Next->NotifyTpl && Each->QueuedAt < Next->QueuedAt)) {
        Next = Each;
      }
    }
    if (Next == nullptr) return;
    Next->Queued = false;
    // The function interrupts the code below its level and runs at its own.
    EFI_TPL Interrupted = Tpl_;
    Tpl_ = Next->NotifyTpl;
    Next->Notify(Next, Next->Context);
    Tpl_ = Interrupted;
  }
}

bool EventTable::IsCallerLevel(EFI_TPL Tpl, const char *Service) {
  if (Tpl == TPL_APPLICATION || Tpl == TPL_CALLBACK || Tpl == TPL_NOTIFY || Tpl == TPL_HIGH_LEVEL) return true;
  Firmware_.ReportViolation(std::string(Service) + " with " + TplName(Tpl) +
                            ": only TPL_APPLICATION, TPL_CALLBACK, TPL_NOTIFY and TPL_HIGH_LEVEL may be used");
  return false;
}

EFI_TPL EventTable::Raise(EFI_TPL NewTpl) {
  const EFI_TPL Old = Tpl_;
  if (!IsCallerLevel(NewTpl, "RaiseTPL")) return Old;
  if (NewTpl < Old) {
    Firmware_.ReportViolation("RaiseTPL to " + TplName(NewTpl) + ", below the current " + TplName(Old));
    return Old;
  }
  Tpl_ = NewTpl;
  return Old;
}

void EventTable::Restore(EFI_TPL OldTpl) {
  if (!IsCallerLevel(OldTpl, "RestoreTPL")) return;
  if (OldTpl > Tpl_) {
    Firmware_.ReportViolation("RestoreTPL to " + TplName(OldTpl) + ", above the current " + TplName(Tpl_));
    return;
  }
  Tpl_ = OldTpl;
  Dispatch();
}

void EventTable::Fire(Record &Event) {
  if (Event.Period != 0) {
    Event.Due += Event.Period;
  } else {
    Event.Armed = false;
  }
  Deliver(Event);
}

void EventTable::Advance(uint64_t Ticks) {
  uint64_t Target = Now_ + Ticks;
  for (;;) {
    // Index, not iterator: a notify function may create events.
    Record *Next = nullptr;
    for (size_t I = 0; I < Records_.size(); ++I) {
      Record *Each = Records_[I].get();
      if (!Each->Open || !Each->Armed || Each->Due > Target) continue;
      if (Next == nullptr || Each->Due < Next->Due) Next = Each;
    }
    if (Next == nullptr) break;
    if (Next->Due > Now_) Now_ = Next->Due;
    Fire(*Next);
  }
  Now_ = Target;
}

bool EventTable::Poll(Record &Event) {
  if (Event.Signalled) return true;
  // Its function runs now unless the TPL holds it off; then it runs when
  // the TPL drops, and this check finds the event not signalled.
  if ((Event.Type & EVT_NOTIFY_WAIT) != 0) Queue(Event);
  return Event.Signalled;
}

EFI_STATUS EventTable::Signal(EFI_EVENT Event) {
  Record *Target = Find(Event, "SignalEvent");
  if (Target == nullptr) return EFI_INVALID_PARAMETER;
  Deliver(*Target);
  return EFI_SUCCESS;
}

EFI_STATUS EventTable::Check(EFI_EVENT Event) {
  Record *Target = Find(Event, "CheckEvent");
  if (Target == nullptr) return EFI_INVALID_PARAMETER;
  if ((Target->Type & EVT_NOTIFY_SIGNAL) != 0) return EFI_INVALID_PARAMETER;
  if (!Poll(*Target)) return EFI_NOT_READY;
  Target->Signalled = false;
  return EFI_SUCCESS;
}

EFI_STATUS EventTable::Close(EFI_EVENT Event) {
  Record *Target = Find(Event, "CloseEvent");
  if (Target == nullptr) return EFI_INVALID_PARAMETER;
  if (Target->Producer) {
    Firmware_.ReportViolation("CloseEvent on an event that belongs to the firmware (a console's WaitForKey)");
    return EFI_INVALID_PARAMETER;
  }
  Target->Open = false;
  Target->Armed = false;
  Target->Queued = false;
  return EFI_SUCCESS;
}

EFI_STATUS EventTable::Wait(UINTN NumberOfEvents, EFI_EVENT *Events, UINTN *Index) {
  if (NumberOfEvents == 0 || Events == nullptr || Index == nullptr) return EFI_INVALID_PARAMETER;
  // Only code at TPL_APPLICATION may block; the service says so.
  if (Tpl_ != TPL_APPLICATION) return EFI_UNSUPPORTED;
  std::vector<Record *> Set;
  for (UINTN I = 0; I < NumberOfEvents; ++I) {
    Record *Each = Find(Events[I], "WaitForEvent");
    if (Each == nullptr || (Each->Type & EVT_NOTIFY_SIGNAL) != 0) {
      *Index = I;
      return EFI_INVALID_PARAMETER;
    }
    Set.push_back(Each);
  }
  for (;;) {
    for (UINTN I = 0; I < Set.size(); ++I) {
      if (!Poll(*Set[I])) continue;
      Set[I]->Signalled = false;
      *Index = I;
      RefusedInARow_ = 0;
      return EFI_SUCCESS;
    }
    std::optional<uint64_t> Wake;
    for (Record *Each : Set) {
      std::optional<uint64_t> When;
      if (Each->Armed) When = Each->Due;
      if (Each->NextSignal) {
        std::optional<uint64_t> Producer = Each->NextSignal();
        if (Producer && (!When || *Producer < *When)) When = Producer;
      }
      if (When && (!Wake || *When < *Wake)) Wake = When;
    }
    if (!Wake) break;
    // At least one unit, so a producer that says "now" but does not signal
    // cannot hold the wait in place.
    Advance(*Wake > Now_ ? *Wake - Now_ : 1);
  }
  ++RefusedWaits_;
  std::ostringstream Text;
  Text << "WaitForEvent on " << NumberOfEvents << " event(s) that nothing will ever signal (no timer armed, no key left to come)";
  Firmware_.ReportViolation(Text.str());
  if (++RefusedInARow_ >= kDeadlockLimit) {
    Firmware_.Stop(std::to_string(RefusedInARow_) + " waits in a row that could never end");
  }
  return EFI_ABORTED;
}

namespace {

EventTable &Events() { return Testbed::Current().Events(); }

EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext, EFI_EVENT *Event) {
  if (auto Fault = Testbed::Current().Enter(Service::CreateEvent)) return *Fault;
  return Events().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, Event);
}

EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  if (auto Fault = Testbed::Current().Enter(Service::SetTimer)) return *Fault;
  return Events().SetTimer(Event, Type, TriggerTime);
}

EFI_STATUS EFIAPI WaitForEvent(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index) {
  if (auto Fault = Testbed::Current().Enter(Service::WaitForEvent)) return *Fault;
  return Events().Wait(NumberOfEvents, Event, Index);
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) {
  if (auto Fault = Testbed::Current().Enter(Service::SignalEvent)) return *Fault;
  return Events().Signal(Event);
}

EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) {
  if (auto Fault = Testbed::Current().Enter(Service::CloseEvent)) return *Fault;
  return Events().Close(Event);
}

EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) {
  if (auto Fault = Testbed::Current().Enter(Service::CheckEvent)) return *Fault;
  return Events().Check(Event);
}

}  // namespace

void InstallEventServices(EFI_BOOT_SERVICES &Boot) {
  Boot.CreateEvent = CreateEvent;
  Boot.SetTimer = SetTimer;
  Boot.WaitForEvent = WaitForEvent;
  Boot.SignalEvent = SignalEvent;
  Boot.CloseEvent = CloseEvent;
  Boot.CheckEvent = CheckEvent;
}

}  // namespace testbed
