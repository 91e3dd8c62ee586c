#include "partition_info_producer.h"

namespace testbed {

namespace {
void PutLittleEndian32(UINT8 (&Field)[4], UINT32 Value) {
  for (int I = 0; I < 4; ++I) Field[I] = static_cast<UINT8>(Value >> (8 * I));
}
}  // namespace

PartitionInfoProducer::PartitionInfoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, const GptPartition &Entry)
    : Place_(Firmware, OnHandle) {
  EFI_PARTITION_ENTRY &Gpt = Info_.Info.Gpt;
  Gpt.PartitionTypeGUID = Entry.Type;
  Gpt.UniquePartitionGUID = Entry.Unique;
  Gpt.StartingLBA = Entry.Start;
  Gpt.EndingLBA = Entry.End;
  for (size_t I = 0; I < Entry.Name.size() && I < 36; ++I) Gpt.PartitionName[I] = Entry.Name[I];
  Info_.System = Entry.System;
  Install(PARTITION_TYPE_GPT);
}

PartitionInfoProducer::PartitionInfoProducer(Testbed &Firmware, EFI_HANDLE OnHandle, const MbrPartition &Entry)
    : Place_(Firmware, OnHandle) {
  MBR_PARTITION_RECORD &Mbr = Info_.Info.Mbr;
  Mbr.BootIndicator = Entry.Bootable ? 0x80 : 0x00;
  Mbr.OSIndicator = Entry.OsIndicator;
  PutLittleEndian32(Mbr.StartingLBA, Entry.Start);
  PutLittleEndian32(Mbr.SizeInLBA, Entry.Size);
  Info_.System = Entry.OsIndicator == 0xEF;
  Install(PARTITION_TYPE_MBR);
}

PartitionInfoProducer::PartitionInfoProducer(Testbed &Firmware, EFI_HANDLE OnHandle) : Place_(Firmware, OnHandle) {
  Install(PARTITION_TYPE_OTHER);
}

void PartitionInfoProducer::Install(UINT32 Type) {
  Info_.Revision = EFI_PARTITION_INFO_PROTOCOL_REVISION;
  Info_.Type = Type;
  Place_.Install(EFI_PARTITION_INFO_PROTOCOL::Guid, &Info_);
}

}  // namespace testbed
