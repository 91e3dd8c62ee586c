// The memory and text routines everything else rests on.
#include <array>
#include <cstring>
#include <numeric>

#include "support/lookups.h"
#include "support/memory.h"
#include "support/pool.h"
#include "support/text.h"
#include "platform/protocols/block_io.h"
#include "testbed/gtest/testbed_test.h"

namespace {

class SupportTest : public testbed::TestbedTest {
 protected:
  // The routines reach the pool through the driver-wide table pointer.
  SupportTest() { gBootServices = Firmware.BootServices(); }
};

std::array<UINT8, 32> Ramp() {
  std::array<UINT8, 32> Bytes;
  std::iota(Bytes.begin(), Bytes.end(), UINT8{1});
  return Bytes;
}

struct OverlapCase {
  int DestinationOffset;  // from the source start
  UINTN Count;
};
void PrintTo(const OverlapCase &Case, std::ostream *Out) { *Out << "shift " << Case.DestinationOffset << ", " << Case.Count << " bytes"; }

class CopyBytesOverlap : public SupportTest, public ::testing::WithParamInterface<OverlapCase> {};

// Both directions, short counts and counts past a word, against memmove.
TEST_P(CopyBytesOverlap, MatchesMemmove) {
  const OverlapCase Case = GetParam();
  auto Actual = Ramp();
  auto Expected = Ramp();
  const int Base = 10;
  EXPECT_EQ(CopyBytes(Actual.data() + Base + Case.DestinationOffset, Actual.data() + Base, Case.Count),
            Actual.data() + Base + Case.DestinationOffset);
  std::memmove(Expected.data() + Base + Case.DestinationOffset, Expected.data() + Base, Case.Count);
  EXPECT_EQ(Actual, Expected);
}

INSTANTIATE_TEST_SUITE_P(Shifts, CopyBytesOverlap,
                         ::testing::Values(OverlapCase{1, 10}, OverlapCase{-1, 10}, OverlapCase{3, 17}, OverlapCase{-9, 17},
                                           OverlapCase{8, 9}, OverlapCase{-8, 9}, OverlapCase{0, 12}, OverlapCase{1, 1}));

TEST_F(SupportTest, CopyBytesShiftUpDoesNotSmearTheFirstByte) {
  UINT8 Bytes[11] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0};
  CopyBytes(Bytes + 1, Bytes, 10);
  EXPECT_EQ(0, std::memcmp(Bytes, "aabcdefghij", 11));
}

TEST_F(SupportTest, ZeroCountsChangeNothingAndReturnTheirFirstArgument) {
  auto Bytes = Ramp();
  const auto Before = Bytes;
  EXPECT_EQ(CopyBytes(Bytes.data(), Bytes.data() + 5, 0), Bytes.data());
  EXPECT_EQ(ZeroBytes(Bytes.data() + 3, 0), Bytes.data() + 3);
  EXPECT_EQ(Bytes, Before);
}

TEST_F(SupportTest, ZeroBytesClearsExactlyTheRange) {
  for (UINTN Count : {UINTN{1}, UINTN{7}, UINTN{8}, UINTN{9}, UINTN{19}}) {
    auto Bytes = Ramp();
    ZeroBytes(Bytes.data() + 3, Count);
    for (UINTN I = 0; I < Bytes.size(); ++I) {
      bool Inside = I >= 3 && I < 3 + Count;
      EXPECT_EQ(Bytes[I], Inside ? 0 : I + 1) << "count " << Count << ", byte " << I;
    }
  }
}

TEST_F(SupportTest, PoolAllocateZeroedFillsEveryByte) {
  auto *Buffer = static_cast<UINT8 *>(PoolAllocateZeroed(45));
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Buffer), 45u);
  for (int I = 0; I < 45; ++I) EXPECT_EQ(Buffer[I], 0) << I;
  gBootServices->FreePool(Buffer);
}

TEST_F(SupportTest, PoolAllocateZeroedOfZeroBytesReturnsWhatTheFirmwareGave) {
  VOID *Buffer = PoolAllocateZeroed(0);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Buffer), 0u);
  EXPECT_TRUE(Firmware.Pool().IsLive(Buffer));
  gBootServices->FreePool(Buffer);
}

TEST_F(SupportTest, PoolRoutinesReturnNullWhenThePoolRefuses) {
  const CHAR16 Text[] = u"abc";
  Firmware.Pool().FailAllocation(1, /*Sticky=*/true);
  EXPECT_EQ(PoolAllocate(8), nullptr);
  EXPECT_EQ(PoolAllocateZeroed(8), nullptr);
  EXPECT_EQ(PoolAllocateCopy(8, Text), nullptr);
  EXPECT_EQ(TextDuplicate(Text), nullptr);
}

TEST_F(SupportTest, PoolAllocateCopyCopiesTheFirstSizeBytes) {
  const UINT8 Source[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  auto *Copy = static_cast<UINT8 *>(PoolAllocateCopy(9, Source));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Copy), 9u);
  EXPECT_EQ(0, std::memcmp(Copy, Source, 9));
  gBootServices->FreePool(Copy);
}

TEST_F(SupportTest, TextDuplicateCopiesTheTerminator) {
  CHAR16 *Empty = TextDuplicate(u"");
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Empty), 2u);
  EXPECT_EQ(Empty[0], 0);
  CHAR16 *Name = TextDuplicate(u"\\EFI\\Boot\u00e9");
  ASSERT_NE(Name, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Name), 22u);
  EXPECT_EQ(std::u16string(Name), u"\\EFI\\Boot\u00e9");
  gBootServices->FreePool(Empty);
  gBootServices->FreePool(Name);
}

TEST_F(SupportTest, TextCopyPaddedPadsShortTextsWithZeroUnits) {
  std::array<CHAR16, 20> Field;
  Field.fill(u'#');
  TextCopyPadded(Field.data(), u"abc", 16);
  EXPECT_EQ(std::u16string(Field.data(), 3), u"abc");
  for (int I = 3; I < 16; ++I) EXPECT_EQ(Field[I], 0) << I;
  for (int I = 16; I < 20; ++I) EXPECT_EQ(Field[I], u'#') << "unit beyond the count was touched: " << I;
}

TEST_F(SupportTest, TextCopyPaddedCutsLongTextsWithoutTerminator) {
  std::array<CHAR16, 20> Field;
  Field.fill(u'#');
  TextCopyPadded(Field.data(), u"ABCDEFGHIJKLMNOPQRST", 16);
  EXPECT_EQ(std::u16string(Field.data(), 16), u"ABCDEFGHIJKLMNOP");
  EXPECT_EQ(Field[16], u'#');
}

TEST_F(SupportTest, TextAppendJoinsAndTerminates) {
  CHAR16 Buffer[16];
  std::fill(std::begin(Buffer), std::end(Buffer), u'#');
  Buffer[0] = 0;
  TextAppend(Buffer, u"abc");
  EXPECT_EQ(std::u16string(Buffer), u"abc");
  TextAppend(Buffer, u"\\d");
  EXPECT_EQ(std::u16string(Buffer), u"abc\\d");
  TextAppend(Buffer, u"");
  EXPECT_EQ(std::u16string(Buffer), u"abc\\d");
  EXPECT_EQ(Buffer[6], u'#');
}

// Firmware may install a protocol with a NULL interface; the lookups give
// that back as absent, so no caller reads through it.
TEST_F(SupportTest, LookupsReportANullInterfaceAsNotFound) {
  EFI_BLOCK_IO_PROTOCOL Real{};
  EFI_HANDLE WithNull = nullptr, WithReal = nullptr;
  ASSERT_EQ(Firmware.Handles().Install(&WithNull, EFI_BLOCK_IO_PROTOCOL::Guid, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Firmware.Handles().Install(&WithReal, EFI_BLOCK_IO_PROTOCOL::Guid, &Real), EFI_SUCCESS);

  EFI_BLOCK_IO_PROTOCOL *Got = &Real;
  EXPECT_EQ(GetHandleProtocol(WithNull, &Got), EFI_NOT_FOUND);
  EXPECT_EQ(GetProtocolInterface(WithNull, &Got), EFI_NOT_FOUND);
  // The first handle carrying the protocol is the one with the NULL one.
  EXPECT_EQ(LocateFirstProtocol(&Got), EFI_NOT_FOUND);

  Got = nullptr;
  EXPECT_EQ(GetHandleProtocol(WithReal, &Got), EFI_SUCCESS);
  EXPECT_EQ(Got, &Real);
  Got = nullptr;
  EXPECT_EQ(GetProtocolInterface(WithReal, &Got), EFI_SUCCESS);
  EXPECT_EQ(Got, &Real);

  Firmware.Handles().Uninstall(WithNull, EFI_BLOCK_IO_PROTOCOL::Guid, nullptr);
  Got = nullptr;
  EXPECT_EQ(LocateFirstProtocol(&Got), EFI_SUCCESS);
  EXPECT_EQ(Got, &Real);
  Firmware.Handles().Uninstall(WithReal, EFI_BLOCK_IO_PROTOCOL::Guid, &Real);
}

}  // namespace
