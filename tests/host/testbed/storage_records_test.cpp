// The producers that hand out records rather than behaviour: partition
// information, disk information inquiry, and the device-name variables.
#include <cstring>

#include "testbed/device_name_variable.h"
#include "testbed/disk_info_producer.h"
#include "testbed/gtest/testbed_test.h"
#include "testbed/partition_info_producer.h"

namespace {

class StorageRecordsTest : public testbed::TestbedTest {
 protected:
  EFI_HANDLE Partition = Firmware.Handles().CreateHandle("partition");
};

TEST_F(StorageRecordsTest, GptEntryCarriesItsTypeGuidInMemoryOrder) {
  testbed::PartitionInfoProducer Info(Firmware, Partition,
                                      testbed::GptPartition{testbed::kRecoveryPartitionType, {}, 0x800, 0x17FF, u"Recovery"});
  VOID *Found = nullptr;
  ASSERT_EQ(BS()->HandleProtocol(Partition, ProtocolGuid<EFI_PARTITION_INFO_PROTOCOL>(), &Found), EFI_SUCCESS);
  const auto *Bytes = static_cast<const UINT8 *>(Found);
  UINT32 Type;
  std::memcpy(&Type, Bytes + 4, 4);
  EXPECT_EQ(Type, PARTITION_TYPE_GPT);
  const UINT8 Recovery[16] = {0xA4, 0xBB, 0x94, 0xDE, 0xD1, 0x06, 0x40, 0x4D, 0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC};
  EXPECT_EQ(std::memcmp(Bytes + 16, Recovery, 16), 0);
  EXPECT_EQ(Info.Protocol()->Info.Gpt.EndingLBA, 0x17FFu);
}

TEST_F(StorageRecordsTest, MbrEntryCarriesItsTypeByteAndLittleEndianExtent) {
  testbed::PartitionInfoProducer Info(Firmware, Partition, testbed::MbrPartition{0x0C, 0x800, 0x10000});
  EXPECT_EQ(Info.Protocol()->Type, PARTITION_TYPE_MBR);
  const MBR_PARTITION_RECORD &Mbr = Info.Protocol()->Info.Mbr;
  EXPECT_EQ(Mbr.OSIndicator, 0x0C);
  const UINT8 Start[4] = {0x00, 0x08, 0x00, 0x00}, Size[4] = {0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(Mbr.StartingLBA, Start, 4), 0);
  EXPECT_EQ(std::memcmp(Mbr.SizeInLBA, Size, 4), 0);
}

struct InquiryCase {
  const char *Name;
  bool HasInquiry;
  UINT32 Size;
  EFI_STATUS Expected;
  UINT32 SizeAfter;
};
void PrintTo(const InquiryCase &Case, std::ostream *Out) { *Out << Case.Name; }

class InquirySizes : public StorageRecordsTest, public ::testing::WithParamInterface<InquiryCase> {};

TEST_P(InquirySizes, HonourTheCallersSize) {
  const InquiryCase &Case = GetParam();
  testbed::DiskData Data;
  if (Case.HasInquiry) Data.Inquiry = testbed::StandardInquiry(0x05, true, "QEMU", "QEMU DVD-ROM");
  testbed::DiskInfoProducer Disk(Firmware, Partition, Data);
  UINT8 Buffer[128];
  std::memset(Buffer, 0xEE, sizeof(Buffer));
  UINT32 Size = Case.Size;
  EXPECT_EQ(Disk.Protocol()->Inquiry(Disk.Protocol(), Buffer, &Size), Case.Expected);
  EXPECT_EQ(Size, Case.SizeAfter);
  if (Case.Expected == EFI_SUCCESS) {
    EXPECT_EQ(Buffer[0], 0x05);
    EXPECT_EQ(Buffer[1], 0x80);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(Buffer) + 16, 16), "QEMU DVD-ROM    ");
    EXPECT_EQ(Buffer[36], 0xEE);
  } else {
    EXPECT_EQ(Buffer[0], 0xEE);
  }
  EXPECT_EQ(Disk.InquirySizes(), std::vector<UINT32>{Case.Size});
}

INSTANTIATE_TEST_SUITE_P(Cases, InquirySizes,
                         ::testing::Values(InquiryCase{"RoomyBuffer", true, 128, EFI_SUCCESS, 36},
                                           InquiryCase{"ExactBuffer", true, 36, EFI_SUCCESS, 36},
                                           InquiryCase{"ShortBuffer", true, 35, EFI_BUFFER_TOO_SMALL, 36},
                                           InquiryCase{"NoInquiryData", false, 128, EFI_NOT_FOUND, 128}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(StorageRecordsTest, InquiryFailsOnRequest) {
  testbed::DiskInfoProducer Disk(Firmware, Partition, testbed::DiskData{.Inquiry = std::vector<UINT8>(36, 0)});
  Disk.Faults().Fail(testbed::DiskInfoCall::Inquiry, EFI_DEVICE_ERROR);
  UINT8 Buffer[128];
  UINT32 Size = sizeof(Buffer);
  EXPECT_EQ(Disk.Protocol()->Inquiry(Disk.Protocol(), Buffer, &Size), EFI_DEVICE_ERROR);
  EXPECT_EQ(Disk.Protocol()->Inquiry(Disk.Protocol(), Buffer, &Size), EFI_SUCCESS);
  EXPECT_EQ(Disk.Calls(testbed::DiskInfoCall::Inquiry), 2u);
}

struct TagCase {
  UINT64 Tag;
  std::u16string Name;
};

TEST_F(StorageRecordsTest, DeviceNameVariableIsNamedByTheTagsSixteenDigits) {
  for (const TagCase &Case : {TagCase{0xAB, u"00000000000000AB"}, TagCase{0x1234, u"0000000000001234"},
                              TagCase{0xFEDCBA9876543210, u"FEDCBA9876543210"}, TagCase{0, u"0000000000000000"}}) {
    EXPECT_EQ(testbed::DeviceNameVariableName(Case.Tag), Case.Name);
  }
  testbed::PlantDeviceName(Firmware, 0xAB, std::string("Stick"));
  UINT8 Data[32];
  UINTN Size = sizeof(Data);
  std::u16string Name = u"00000000000000AB";
  ASSERT_EQ(Firmware.RuntimeServices()->GetVariable(Name.data(), GuidPointer(DEVICE_NAME_VARIABLE_GUID), nullptr, &Size, Data),
            EFI_SUCCESS);
  EXPECT_EQ(Size, 6u);
  EXPECT_STREQ(reinterpret_cast<char *>(Data), "Stick");
}

}  // namespace
