// The testbed's pool must catch what real firmware would punish.
#include <gtest/gtest-spi.h>

#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::Service;

class PoolTest : public testbed::TestbedTest {};

TEST_F(PoolTest, RecordsLiveBuffersAndFillsThemWithThePattern) {
  VOID *A = nullptr;
  ASSERT_EQ(BS()->AllocatePool(EfiBootServicesData, 24, &A), EFI_SUCCESS);
  EXPECT_TRUE(Firmware.Pool().IsLive(A));
  EXPECT_EQ(Firmware.Pool().SizeOf(A), 24u);
  for (int I = 0; I < 24; ++I) EXPECT_EQ(static_cast<UINT8 *>(A)[I], testbed::Pool::kFillByte);
  ASSERT_EQ(Firmware.Pool().Leaks().size(), 1u);
  EXPECT_EQ(BS()->FreePool(A), EFI_SUCCESS);
  EXPECT_FALSE(Firmware.Pool().IsLive(A));
  EXPECT_TRUE(Firmware.Pool().Leaks().empty());
}

TEST_F(PoolTest, FailsTheNthAllocationOnly) {
  Firmware.Pool().FailAllocation(3);
  VOID *Buffers[4] = {};
  EFI_STATUS Status[4];
  for (int I = 0; I < 4; ++I) Status[I] = BS()->AllocatePool(EfiBootServicesData, 8, &Buffers[I]);
  EXPECT_EQ(Status[0], EFI_SUCCESS);
  EXPECT_EQ(Status[1], EFI_SUCCESS);
  EXPECT_EQ(Status[2], EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Status[3], EFI_SUCCESS);
  for (VOID *B : Buffers) {
    if (B != nullptr && Firmware.Pool().IsLive(B)) BS()->FreePool(B);
  }
}

TEST_F(PoolTest, StickyFailureRefusesEveryLaterAllocation) {
  Firmware.Pool().FailAllocation(2, /*Sticky=*/true);
  VOID *First = nullptr, *Other = nullptr;
  EXPECT_EQ(BS()->AllocatePool(EfiBootServicesData, 8, &First), EFI_SUCCESS);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(BS()->AllocatePool(EfiBootServicesData, 8, &Other), EFI_OUT_OF_RESOURCES);
  Firmware.Pool().FailAllocation(0);
  EXPECT_EQ(BS()->AllocatePool(EfiBootServicesData, 8, &Other), EFI_SUCCESS);
  BS()->FreePool(First);
  BS()->FreePool(Other);
}

TEST_F(PoolTest, AdoptedBuffersAreNotLeaks) {
  VOID *A = nullptr;
  BS()->AllocatePool(EfiBootServicesData, 8, &A);
  Firmware.Pool().Adopt(A);
  EXPECT_TRUE(Firmware.Pool().Leaks().empty());
  EXPECT_EQ(Firmware.Pool().LiveCount(), 1u);
}

// The violations are reported through the fixture's handler as test
// failures; these check that each kind is caught.
TEST_F(PoolTest, WrongMemoryTypeIsAViolation) {
  VOID *A = nullptr;
  EXPECT_NONFATAL_FAILURE(BS()->AllocatePool(EfiLoaderData, 8, &A), "memory type 2");
  BS()->FreePool(A);
}

TEST_F(PoolTest, DoubleFreeAndUnknownPointerAreViolations) {
  VOID *A = nullptr;
  BS()->AllocatePool(EfiBootServicesData, 8, &A);
  BS()->FreePool(A);
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(BS()->FreePool(A), EFI_INVALID_PARAMETER), "already freed");
  int Local = 0;
  EXPECT_NONFATAL_FAILURE(BS()->FreePool(&Local), "never handed out");
  EXPECT_EQ(Firmware.Violations().size(), 2u);
}

// Every buffer of the eight-byte pool is 8 bytes past a 16-byte boundary,
// whatever its size, and still goes through the accounting: its size, the
// fill, a double free, the release of every one of them.
TEST_F(PoolTest, EightByteAlignmentOnlyIsGivenToEveryBuffer) {
  Firmware.Pool().AlignToEightOnly(true);
  std::vector<VOID *> Buffers;
  for (UINTN Size : {0u, 1u, 8u, 24u, 512u, 4096u, 65536u}) {
    SCOPED_TRACE(Size);
    VOID *B = nullptr;
    ASSERT_EQ(BS()->AllocatePool(EfiBootServicesData, Size, &B), EFI_SUCCESS);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(B) % 16, 8u);
    EXPECT_EQ(Firmware.Pool().SizeOf(B), Size);
    for (UINTN I = 0; I < Size; ++I) ASSERT_EQ(static_cast<UINT8 *>(B)[I], testbed::Pool::kFillByte);
    Buffers.push_back(B);
  }
  EXPECT_EQ(Firmware.Pool().LiveCount(), Buffers.size());
  for (VOID *B : Buffers) EXPECT_EQ(BS()->FreePool(B), EFI_SUCCESS);
  EXPECT_NONFATAL_FAILURE(BS()->FreePool(Buffers[0]), "already freed");
  EXPECT_EQ(Firmware.Pool().LiveCount(), 0u);
}

TEST(PoolLeakCheck, LiveBufferAtTheEndFailsTheTest) {
  // A fixture of our own, so the leak report can be observed.
  struct Probe : testbed::TestbedTest {
    void TestBody() override {}
    using TestbedTest::BS;
    using TestbedTest::ExpectNoLeaks;
  };
  VOID *Leaked = nullptr;
  EXPECT_NONFATAL_FAILURE(
      {
        Probe P;
        P.BS()->AllocatePool(EfiBootServicesData, 13, &Leaked);
        P.ExpectNoLeaks();
      },
      "13 bytes");
}

TEST_F(PoolTest, AllocateAndFreeAreCountedAndCanBeFailed) {
  Firmware.FailService(Service::AllocatePool, EFI_DEVICE_ERROR, /*Skip=*/1);
  VOID *A = nullptr, *B = nullptr;
  EXPECT_EQ(BS()->AllocatePool(EfiBootServicesData, 8, &A), EFI_SUCCESS);
  EXPECT_EQ(BS()->AllocatePool(EfiBootServicesData, 8, &B), EFI_DEVICE_ERROR);
  EXPECT_EQ(Firmware.Calls(Service::AllocatePool), 2u);
  BS()->FreePool(A);
  EXPECT_EQ(Firmware.Calls(Service::FreePool), 1u);
}

}  // namespace
