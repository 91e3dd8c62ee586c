#include "counted_file.h"

#include "timestamp.h"

namespace {

COUNTED_FILE *Counted(EFI_FILE_PROTOCOL *This) { return reinterpret_cast<COUNTED_FILE *>(This); }

EFI_STATUS EFIAPI CountedOpen(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **New, CHAR16 *Name, UINT64 Mode, UINT64 Attributes) {
  COUNTED_FILE *File = Counted(This);
  const UINT64 Start = ReadTimestampCounter();
  EFI_STATUS Status = File->Real->Open(File->Real, New, Name, Mode, Attributes);
  File->OpenTicks += ReadTimestampCounter() - Start;
  if (EFI_ERROR(Status) || New == nullptr || *New == nullptr || File->Opened == nullptr) return Status;
  COUNTED_FILE *Slot = File->Opened;
  File->Opened = nullptr;
  WrapFile(Slot, *New, nullptr);
  *New = &Slot->Protocol;
  return Status;
}

EFI_STATUS EFIAPI CountedClose(EFI_FILE_PROTOCOL *This) {
  COUNTED_FILE *File = Counted(This);
  File->Closed = true;
  return File->Real->Close(File->Real);
}

EFI_STATUS EFIAPI CountedDelete(EFI_FILE_PROTOCOL *This) {
  COUNTED_FILE *File = Counted(This);
  File->Closed = true;
  return File->Real->Delete(File->Real);
}

EFI_STATUS EFIAPI CountedRead(EFI_FILE_PROTOCOL *This, UINTN *Size, VOID *Buffer) {
  COUNTED_FILE *File = Counted(This);
  const UINT64 Start = ReadTimestampCounter();
  EFI_STATUS Status = File->Real->Read(File->Real, Size, Buffer);
  if (File->Reads++ == 0) File->FirstReadTicks = ReadTimestampCounter() - Start;
  return Status;
}

EFI_STATUS EFIAPI CountedWrite(EFI_FILE_PROTOCOL *This, UINTN *Size, VOID *Buffer) {
  return Counted(This)->Real->Write(Counted(This)->Real, Size, Buffer);
}

EFI_STATUS EFIAPI CountedGetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  return Counted(This)->Real->GetPosition(Counted(This)->Real, Position);
}

EFI_STATUS EFIAPI CountedSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  COUNTED_FILE *File = Counted(This);
  const UINT64 Start = ReadTimestampCounter();
  EFI_STATUS Status = File->Real->SetPosition(File->Real, Position);
  File->InfoTicks += ReadTimestampCounter() - Start;
  return Status;
}

EFI_STATUS EFIAPI CountedGetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN *Size, VOID *Buffer) {
  COUNTED_FILE *File = Counted(This);
  const UINT64 Start = ReadTimestampCounter();
  EFI_STATUS Status = File->Real->GetInfo(File->Real, Type, Size, Buffer);
  File->InfoTicks += ReadTimestampCounter() - Start;
  return Status;
}

EFI_STATUS EFIAPI CountedSetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN Size, VOID *Buffer) {
  return Counted(This)->Real->SetInfo(Counted(This)->Real, Type, Size, Buffer);
}

EFI_STATUS EFIAPI CountedFlush(EFI_FILE_PROTOCOL *This) { return Counted(This)->Real->Flush(Counted(This)->Real); }

}  // namespace

void WrapFile(COUNTED_FILE *Wrapper, EFI_FILE_PROTOCOL *Real, COUNTED_FILE *Opened) {
  __builtin_memset(Wrapper, 0, sizeof(*Wrapper));
  // Revision 1: the asynchronous members are not offered.
  Wrapper->Protocol.Revision = EFI_FILE_PROTOCOL_REVISION;
  Wrapper->Protocol.Open = CountedOpen;
  Wrapper->Protocol.Close = CountedClose;
  Wrapper->Protocol.Delete = CountedDelete;
  Wrapper->Protocol.Read = CountedRead;
  Wrapper->Protocol.Write = CountedWrite;
  Wrapper->Protocol.GetPosition = CountedGetPosition;
  Wrapper->Protocol.SetPosition = CountedSetPosition;
  Wrapper->Protocol.GetInfo = CountedGetInfo;
  Wrapper->Protocol.SetInfo = CountedSetInfo;
  Wrapper->Protocol.Flush = CountedFlush;
  Wrapper->Real = Real;
  Wrapper->Opened = Opened;
}
