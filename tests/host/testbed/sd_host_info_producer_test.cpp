// The SD host information producer, read the way a consumer must read it:
// at the raw offsets only, never through the producer's own types.
#include "testbed/sd_host_info_producer.h"

#include <cstring>

#include "testbed/gtest/testbed_test.h"

namespace {

using testbed::SdHostInfoProducer;

const UINT8 *PointerAt(const UINT8 *Address) {
  const UINT8 *Value;
  std::memcpy(&Value, Address, sizeof(Value));
  return Value;
}

enum class End { AtHead, AtNull, AtLimit };
struct Walk {
  std::vector<UINT8> Selectors;
  std::vector<const UINT8 *> Records;
  End How;
};

// Head at interface + 56, forward pointer first; per link L the selector
// at L - 112 and the record pointer at L - 48.
Walk WalkList(const VOID *Interface, size_t Limit = 16) {
  const UINT8 *Head = static_cast<const UINT8 *>(Interface) + 56;
  Walk Seen{{}, {}, End::AtLimit};
  const UINT8 *Link = PointerAt(Head);
  while (Seen.Selectors.size() < Limit) {
    if (Link == nullptr) return Seen.How = End::AtNull, Seen;
    if (Link == Head) return Seen.How = End::AtHead, Seen;
    Seen.Selectors.push_back(Link[-112]);
    Seen.Records.push_back(PointerAt(Link - 48));
    Link = PointerAt(Link);
  }
  return Seen;
}

std::string NameOf(const UINT8 *Record) { return reinterpret_cast<const char *>(Record + 104); }

class SdHostInfoProducerTest : public testbed::TestbedTest {
 protected:
  VOID *Interface() {
    VOID *Found = nullptr;
    EXPECT_EQ(BS()->HandleProtocol(Host.Handle(), ProtocolGuid<SD_HOST_INFO_PROTOCOL>(), &Found), EFI_SUCCESS);
    return Found;
  }
  SdHostInfoProducer Host{Firmware, "sd host", {0x01, 0x01, 6, 0, 0, 0x05}};
};

TEST_F(SdHostInfoProducerTest, NodesReadAtTheRawOffsetsInOrderAndBackToTheHead) {
  Host.AddNode(1, "SD01 card");
  Host.AddNode(0, "slot");
  Host.AddNode(1, std::string("\xE9t\xE9", 3));
  Walk Seen = WalkList(Interface());
  EXPECT_EQ(Seen.How, End::AtHead);
  EXPECT_EQ(Seen.Selectors, (std::vector<UINT8>{1, 0, 1}));
  ASSERT_EQ(Seen.Records.size(), 3u);
  EXPECT_EQ(NameOf(Seen.Records[0]), "SD01 card");
  EXPECT_EQ(NameOf(Seen.Records[1]), "slot");
  EXPECT_EQ(NameOf(Seen.Records[2]), "\xE9t\xE9");
  // Back links too, as a circular list has them.
  const UINT8 *Head = static_cast<const UINT8 *>(Interface()) + 56;
  EXPECT_EQ(PointerAt(Head + 8), reinterpret_cast<const UINT8 *>(Host.LinkOf(2)));
}

TEST_F(SdHostInfoProducerTest, EmptyListsComeInBothForms) {
  EXPECT_EQ(WalkList(Interface()).How, End::AtHead);
  Host.SetHeadForwardNull();
  Walk Seen = WalkList(Interface());
  EXPECT_EQ(Seen.How, End::AtNull);
  EXPECT_TRUE(Seen.Selectors.empty());
}

TEST_F(SdHostInfoProducerTest, BrokenListsAreBrokenWhereTheHookSays) {
  for (int I = 0; I < 4; ++I) Host.AddNode(1, "card " + std::to_string(I));
  Host.SetRecordNull(1);
  Host.LoopBackTo(2);
  Walk Cycle = WalkList(Interface(), 10);
  EXPECT_EQ(Cycle.How, End::AtLimit) << "the walk must never come back to the head";
  EXPECT_EQ(Cycle.Records[1], nullptr);
  EXPECT_EQ(NameOf(Cycle.Records[4]), "card 2");  // 0 1 2 3, then 2 again

  Host.SetForwardNull(2);
  Walk Cut = WalkList(Interface());
  EXPECT_EQ(Cut.How, End::AtNull);
  EXPECT_EQ(Cut.Selectors.size(), 3u);
}

TEST_F(SdHostInfoProducerTest, NameWithoutTerminatorEndsTheRecord) {
  Host.AddNode(1, "short");
  Host.SetNameWithoutTerminator(0, 200);
  const UINT8 *Record = WalkList(Interface()).Records.at(0);
  for (size_t I = 0; I < 200; ++I) ASSERT_NE(Record[104 + I], 0) << "byte " << I;
  // The record is exactly 104 + 200 bytes: one more read would run past it,
  // which AddressSanitizer reports in the asan build.
}

}  // namespace
