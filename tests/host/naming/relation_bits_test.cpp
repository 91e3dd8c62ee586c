// The protocol bits a handle gets from the GUIDs it carries: each of the
// nine protocols gives its bit, and a GUID that agrees with one of them in
// part (its first 32 bits, or all but those) gives none.
#include <gtest/gtest.h>

#include "naming/relation_bits.h"
#include "platform/protocols/block_io.h"

namespace {

EFI_GUID WithData1(EFI_GUID Guid, UINT32 Data1) {
  Guid.Data1 = Data1;
  return Guid;
}

EFI_GUID WithData2(EFI_GUID Guid, UINT16 Data2) {
  Guid.Data2 = Data2;
  return Guid;
}

EFI_GUID WithLastByte(EFI_GUID Guid, UINT8 Last) {
  Guid.Data4[7] = Last;
  return Guid;
}

TEST(RelationBitsTest, EachProtocolGivesItsBitAndAPartialMatchGivesNone) {
  for (const RELATION_PROTOCOL_BIT &Entry : RelationProtocolBits) {
    const EFI_GUID &Guid = Entry.Guid;
    SCOPED_TRACE(testing::Message() << "protocol with Data1 0x" << std::hex << Guid.Data1);
    EXPECT_EQ(RelationBitOfProtocol(Guid), Entry.Bit);
    struct Case {
      const char *What;
      EFI_GUID Guid;
    };
    const Case Partial[] = {
        {"the first 32 bits alone", WithLastByte(Guid, static_cast<UINT8>(Guid.Data4[7] ^ 0x01))},
        {"the first 32 bits and Data4, not Data2", WithData2(Guid, static_cast<UINT16>(Guid.Data2 ^ 0x8000))},
        {"all but the first 32 bits", WithData1(Guid, Guid.Data1 ^ 0x80000000u)},
    };
    for (const Case &C : Partial) EXPECT_EQ(RelationBitOfProtocol(C.Guid), 0u) << C.What;
  }
}

TEST(RelationBitsTest, AProtocolOfNoneOfTheNineGivesNoBit) {
  EXPECT_EQ(RelationBitOfProtocol(EFI_BLOCK_IO_PROTOCOL::Guid), 0u);
  EXPECT_EQ(RelationBitOfProtocol(EFI_GUID{}), 0u);
}

}  // namespace
