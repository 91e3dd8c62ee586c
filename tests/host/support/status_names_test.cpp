// The status tables: every code the specification names finds its own name
// (the tables are indexed by number, so a row out of place shows here), and
// codes without one find nothing.
#include <string>

#include "support/status_names.h"
#include "testbed/gtest/testbed_test.h"

namespace {

#define NAMED(Code) {Code, #Code}

TEST(StatusNamesTest, EveryNamedCodeFindsItsOwnNameAndWords) {
  struct Case {
    EFI_STATUS Status;
    const char *Name;
  } const Cases[] = {
      NAMED(EFI_SUCCESS),          NAMED(EFI_LOAD_ERROR),           NAMED(EFI_INVALID_PARAMETER), NAMED(EFI_UNSUPPORTED),
      NAMED(EFI_BAD_BUFFER_SIZE),  NAMED(EFI_BUFFER_TOO_SMALL),     NAMED(EFI_NOT_READY),         NAMED(EFI_DEVICE_ERROR),
      NAMED(EFI_WRITE_PROTECTED),  NAMED(EFI_OUT_OF_RESOURCES),     NAMED(EFI_VOLUME_CORRUPTED),  NAMED(EFI_VOLUME_FULL),
      NAMED(EFI_NO_MEDIA),         NAMED(EFI_MEDIA_CHANGED),        NAMED(EFI_NOT_FOUND),         NAMED(EFI_ACCESS_DENIED),
      NAMED(EFI_NO_RESPONSE),      NAMED(EFI_NO_MAPPING),           NAMED(EFI_TIMEOUT),           NAMED(EFI_NOT_STARTED),
      NAMED(EFI_ALREADY_STARTED),  NAMED(EFI_ABORTED),              NAMED(EFI_ICMP_ERROR),        NAMED(EFI_TFTP_ERROR),
      NAMED(EFI_PROTOCOL_ERROR),   NAMED(EFI_INCOMPATIBLE_VERSION), NAMED(EFI_SECURITY_VIOLATION), NAMED(EFI_CRC_ERROR),
      NAMED(EFI_END_OF_MEDIA),     NAMED(EFI_END_OF_FILE),          NAMED(EFI_INVALID_LANGUAGE),  NAMED(EFI_COMPROMISED_DATA),
      NAMED(EFI_WARN_UNKNOWN_GLYPH), NAMED(EFI_WARN_DELETE_FAILURE), NAMED(EFI_WARN_WRITE_FAILURE), NAMED(EFI_WARN_BUFFER_TOO_SMALL),
  };
  for (const Case &C : Cases) {
    ASSERT_NE(StatusName(C.Status), nullptr) << C.Name;
    EXPECT_EQ(std::string(StatusName(C.Status)), C.Name);
    ASSERT_NE(StatusWords(C.Status), nullptr) << C.Name;
    EXPECT_NE(std::string(StatusWords(C.Status)), "") << C.Name;
  }
  EXPECT_EQ(std::string(StatusWords(EFI_NO_MEDIA)), "no medium");
  for (EFI_STATUS Unnamed : {EFI_ENCODE_ERROR(0), EFI_ENCODE_ERROR(29), EFI_ENCODE_ERROR(30), EFI_ENCODE_ERROR(34), EFI_ENCODE_ERROR(0x7FFF),
                             static_cast<EFI_STATUS>(5), static_cast<EFI_STATUS>(0x1234)}) {
    EXPECT_EQ(StatusName(Unnamed), nullptr) << std::hex << Unnamed;
    EXPECT_EQ(StatusWords(Unnamed), nullptr) << std::hex << Unnamed;
  }
}

}  // namespace
