// IoBuffer on a pool that gives 8-byte alignment and no more: the buffer it
// hands out meets IoAlign and lies inside its pool buffer with all of its
// bytes, and what no buffer can meet is NULL with nothing left allocated.
#include "support/io_buffer.h"

#include "testbed/gtest/testbed_test.h"

namespace {

class IoBufferTest : public testbed::TestbedTest {
 protected:
  void SetUp() override { Firmware.Pool().AlignToEightOnly(true); }

  // The one live pool buffer, as the pool recorded it.
  testbed::PoolBlock OnlyPoolBuffer() {
    std::vector<testbed::PoolBlock> Live = Firmware.Pool().Leaks();
    EXPECT_EQ(Live.size(), 1u);
    return Live.empty() ? testbed::PoolBlock{} : Live[0];
  }
};

TEST_F(IoBufferTest, MeetsIoAlignInsideItsPoolBuffer) {
  struct Case {
    UINTN Size;
    UINT32 IoAlign;
  } const Cases[] = {{512, 0}, {512, 1}, {512, 2}, {512, 16}, {512, 512}, {2048, 4096}, {0, 0}, {0, 512}, {4096, 65536}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Size << " bytes, IoAlign " << C.IoAlign);
    IoBuffer Buffer(C.Size, C.IoAlign);
    ASSERT_NE(Buffer.Get(), nullptr);
    const uintptr_t Address = reinterpret_cast<uintptr_t>(Buffer.Get());
    if (C.IoAlign > 1) EXPECT_EQ(Address % C.IoAlign, 0u);
    const testbed::PoolBlock Pool = OnlyPoolBuffer();
    const uintptr_t PoolStart = reinterpret_cast<uintptr_t>(Pool.Address);
    EXPECT_GE(Address, PoolStart);
    EXPECT_LE(Address + C.Size, PoolStart + Pool.Size);
  }
  EXPECT_EQ(Firmware.Pool().LiveCount(), 0u);
}

// U-Boot's pool gives NULL for 0 bytes; a transfer of 0 bytes still has a
// buffer to name.
TEST_F(IoBufferTest, ZeroBytesHaveABufferWhereThePoolGivesNullForThem) {
  Firmware.Pool().AnswerZeroBytesWithNull(true);
  IoBuffer Buffer(0, 0);
  EXPECT_NE(Buffer.Get(), nullptr);
}

TEST_F(IoBufferTest, WhatNoBufferCanMeetIsNull) {
  struct Case {
    const char *What;
    UINTN Size;
    UINT32 IoAlign;
    bool PoolRefuses;
  } const Cases[] = {
      {"IoAlign no power of two", 512, 24, false},
      {"IoAlign 3", 512, 3, false},
      {"more than the pool has", 512, 0x80000000, false},
      {"size and IoAlign past the address space", ~static_cast<UINTN>(0) - 100, 512, false},
      {"the pool refuses", 512, 512, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    if (C.PoolRefuses) Firmware.Pool().FailAllocation(1);
    IoBuffer Buffer(C.Size, C.IoAlign);
    EXPECT_EQ(Buffer.Get(), nullptr);
    EXPECT_EQ(Firmware.Pool().LiveCount(), 0u);
  }
}

}  // namespace
