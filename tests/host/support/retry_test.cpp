// The grow-and-retry loop, driven by scripted queries.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/pool.h"
#include "support/query_buffer.h"
#include "testbed/gtest/testbed_test.h"

namespace {

class RetryTest : public testbed::TestbedTest {
 protected:
  RetryTest() { gBootServices = Firmware.BootServices(); }
};

constexpr EFI_STATUS Garbage = 0x1234;

TEST_F(RetryTest, FirstCallAllocatesWhateverTheStatusHeld) {
  for (EFI_STATUS Initial : {EFI_SUCCESS, EFI_NOT_FOUND, Garbage}) {
    EFI_STATUS Status = Initial;
    VOID *Buffer = nullptr;
    UINTN Held = 0;
    ASSERT_TRUE(RetryWithLargerBuffer(&Status, &Buffer, 280, &Held));
    ASSERT_NE(Buffer, nullptr);
    EXPECT_EQ(Firmware.Pool().SizeOf(Buffer), 280u);
    auto *Bytes = static_cast<UINT8 *>(Buffer);
    for (int I = 0; I < 280; ++I) ASSERT_EQ(Bytes[I], 0) << I;
    gBootServices->FreePool(Buffer);
  }
}

TEST_F(RetryTest, TooSmallReplacesTheBufferWithOneOfTheReportedSize) {
  EFI_STATUS Status;
  VOID *Buffer = nullptr;
  UINTN Held = 0;
  ASSERT_TRUE(RetryWithLargerBuffer(&Status, &Buffer, 280, &Held));
  VOID *First = Buffer;
  std::memset(First, 0x55, 280);
  Status = EFI_BUFFER_TOO_SMALL;
  ASSERT_TRUE(RetryWithLargerBuffer(&Status, &Buffer, 400, &Held));
  EXPECT_FALSE(Firmware.Pool().IsLive(First));
  ASSERT_TRUE(Firmware.Pool().IsLive(Buffer));
  EXPECT_EQ(Firmware.Pool().SizeOf(Buffer), 400u);
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  for (int I = 0; I < 400; ++I) ASSERT_EQ(Bytes[I], 0) << I;
  gBootServices->FreePool(Buffer);
}

TEST_F(RetryTest, SuccessOrWarningKeepsBufferAndStatus) {
  for (EFI_STATUS Answer : {EFI_SUCCESS, EFI_WARN_BUFFER_TOO_SMALL}) {
    EFI_STATUS Status;
    VOID *Buffer = nullptr;
    UINTN Held = 0;
    ASSERT_TRUE(RetryWithLargerBuffer(&Status, &Buffer, 200, &Held));
    VOID *Given = Buffer;
    Status = Answer;
    EXPECT_FALSE(RetryWithLargerBuffer(&Status, &Buffer, 200, &Held));
    EXPECT_EQ(Buffer, Given);
    EXPECT_EQ(Status, Answer);
    gBootServices->FreePool(Buffer);
  }
}

TEST_F(RetryTest, OtherErrorsReleaseTheBufferAndKeepTheQueryStatus) {
  EFI_STATUS Status;
  VOID *Buffer = nullptr;
  UINTN Held = 0;
  ASSERT_TRUE(RetryWithLargerBuffer(&Status, &Buffer, 200, &Held));
  Status = EFI_DEVICE_ERROR;
  EXPECT_FALSE(RetryWithLargerBuffer(&Status, &Buffer, 200, &Held));
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Status, EFI_DEVICE_ERROR);
}

TEST_F(RetryTest, ExhaustedPoolWhileGrowingEndsWithOutOfResources) {
  EFI_STATUS Status;
  VOID *Buffer = nullptr;
  UINTN Held = 0;
  ASSERT_TRUE(RetryWithLargerBuffer(&Status, &Buffer, 200, &Held));
  Firmware.Pool().FailAllocation(1);
  Status = EFI_BUFFER_TOO_SMALL;
  EXPECT_FALSE(RetryWithLargerBuffer(&Status, &Buffer, 900, &Held));
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
}

TEST_F(RetryTest, ExhaustedPoolOnTheFirstPassEndsWithOutOfResources) {
  EFI_STATUS Status = EFI_SUCCESS;
  VOID *Buffer = nullptr;
  UINTN Held = 0;
  Firmware.Pool().FailAllocation(1);
  EXPECT_FALSE(RetryWithLargerBuffer(&Status, &Buffer, 280, &Held));
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
}

// A whole caller loop against a query that asks for a sequence of sizes.
struct ScriptedQuery {
  std::vector<UINTN> Sizes;  // what each too-small answer asks for
  size_t Calls = 0;
  EFI_STATUS Final = EFI_SUCCESS;

  EFI_STATUS operator()(UINTN *Size, VOID *Buffer) {
    (void)Buffer;
    ++Calls;
    if (Calls <= Sizes.size()) {
      *Size = Sizes[Calls - 1];
      return EFI_BUFFER_TOO_SMALL;
    }
    return Final;
  }
};

TEST_F(RetryTest, LoopGrowsAsOftenAsTheQueryAsks) {
  ScriptedQuery Query{{300, 500, 4000}};
  EFI_STATUS Status;
  VOID *Buffer = nullptr;
  UINTN Size = 200, Held = 0;
  while (RetryWithLargerBuffer(&Status, &Buffer, Size, &Held)) Status = Query(&Size, Buffer);
  EXPECT_EQ(Query.Calls, 4u);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(Firmware.Pool().SizeOf(Buffer), 4000u);
  EXPECT_EQ(Firmware.Pool().LiveCount(), 1u);
  gBootServices->FreePool(Buffer);
}

// A query that keeps answering too small without asking for more than it
// was given would hold the boot in the loop for ever.
TEST_F(RetryTest, QueryThatNeverAsksForMoreEndsTheLoop) {
  for (UINTN Asked : {UINTN{200}, UINTN{150}, UINTN{0}}) {
    size_t Calls = 0;
    EFI_STATUS Status;
    VOID *Buffer = nullptr;
    UINTN Size = 200, Held = 0;
    while (RetryWithLargerBuffer(&Status, &Buffer, Size, &Held)) {
      ASSERT_LT(++Calls, 10u) << "loop does not end for a query asking for " << Asked;
      Size = Asked;
      Status = EFI_BUFFER_TOO_SMALL;
    }
    EXPECT_EQ(Calls, 1u);
    EXPECT_EQ(Buffer, nullptr);
    EXPECT_EQ(Status, EFI_BUFFER_TOO_SMALL);
  }
}

// A query that asks for a little more on every answer is stopped at the
// limit: every buffer it is given is within the limit, the last one
// released, and the status says the record could not be had (not that the
// pool ran out).
TEST_F(RetryTest, QueryThatAlwaysAsksForMoreStopsAtTheLimit) {
  for (UINTN Step : {UINTN{1}, UINTN{8}, UINTN{4096}, RetryBufferLimit}) {
    SCOPED_TRACE("step " + std::to_string(Step));
    size_t Calls = 0;
    UINTN Largest = 0;
    EFI_STATUS Status;
    VOID *Buffer = nullptr;
    UINTN Size = 200, Held = 0;
    while (RetryWithLargerBuffer(&Status, &Buffer, Size, &Held)) {
      ASSERT_LE(++Calls, RetryBufferLimit) << "the loop does not end";
      Largest = std::max(Largest, Firmware.Pool().SizeOf(Buffer));
      Size += Step;
      Status = EFI_BUFFER_TOO_SMALL;
    }
    EXPECT_EQ(Buffer, nullptr);
    EXPECT_EQ(Status, EFI_BUFFER_TOO_SMALL);
    EXPECT_LE(Largest, RetryBufferLimit);
    EXPECT_GT(Largest + Step, RetryBufferLimit) << "stopped before the limit";
    EXPECT_EQ(Firmware.Pool().LiveCount(), 0u);
  }
}

// The limit itself is served; one byte more is not, on the first pass too.
TEST_F(RetryTest, LimitIsTheLargestBufferServed) {
  struct Case {
    UINTN First, Asked;
    bool Served;
  };
  for (const Case &C : {Case{200, RetryBufferLimit, true}, Case{200, RetryBufferLimit + 1, false},
                        Case{RetryBufferLimit + 1, 0, false}, Case{~UINTN{0}, 0, false}}) {
    SCOPED_TRACE("first " + std::to_string(C.First) + ", asked " + std::to_string(C.Asked));
    EFI_STATUS Status;
    VOID *Buffer = nullptr;
    UINTN Held = 0;
    bool Again = RetryWithLargerBuffer(&Status, &Buffer, C.First, &Held);
    if (Again && C.Asked != 0) {
      Status = EFI_BUFFER_TOO_SMALL;
      Again = RetryWithLargerBuffer(&Status, &Buffer, C.Asked, &Held);
    }
    EXPECT_EQ(Again, C.Served);
    if (C.Served) {
      ASSERT_NE(Buffer, nullptr);
      EXPECT_EQ(Firmware.Pool().SizeOf(Buffer), RetryBufferLimit);
      gBootServices->FreePool(Buffer);
    } else {
      EXPECT_EQ(Buffer, nullptr);
      EXPECT_EQ(Status, EFI_BUFFER_TOO_SMALL);
    }
  }
}

}  // namespace
