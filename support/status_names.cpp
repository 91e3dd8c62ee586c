#include "status_names.h"

namespace {

struct STATUS_TEXT {
  const char *Name;
  const char *Words;
};

// Indexed by the code's number, so a table costs no more than its texts:
// EFI_SUCCESS and the warnings by their value, the errors by their value
// without the error bit. Numbers the specification leaves unused are
// empty rows.
constexpr STATUS_TEXT Warnings[] = {
    {"EFI_SUCCESS", "success"},
    {"EFI_WARN_UNKNOWN_GLYPH", "unknown character"},
    {"EFI_WARN_DELETE_FAILURE", "closed, not deleted"},
    {"EFI_WARN_WRITE_FAILURE", "closed, not written"},
    {"EFI_WARN_BUFFER_TOO_SMALL", "cut to fit"},
};
static_assert(sizeof(Warnings) / sizeof(Warnings[0]) == EFI_WARN_BUFFER_TOO_SMALL + 1);

constexpr STATUS_TEXT Errors[] = {
    {nullptr, nullptr},
    {"EFI_LOAD_ERROR", "the image did not load"},
    {"EFI_INVALID_PARAMETER", "invalid parameter"},
    {"EFI_UNSUPPORTED", "not supported"},
    {"EFI_BAD_BUFFER_SIZE", "bad buffer size"},
    {"EFI_BUFFER_TOO_SMALL", "buffer too small"},
    {"EFI_NOT_READY", "not ready"},
    {"EFI_DEVICE_ERROR", "the device failed"},
    {"EFI_WRITE_PROTECTED", "write-protected"},
    {"EFI_OUT_OF_RESOURCES", "out of memory"},
    {"EFI_VOLUME_CORRUPTED", "the file system is damaged"},
    {"EFI_VOLUME_FULL", "the volume is full"},
    {"EFI_NO_MEDIA", "no medium"},
    {"EFI_MEDIA_CHANGED", "the medium changed"},
    {"EFI_NOT_FOUND", "not found"},
    {"EFI_ACCESS_DENIED", "access denied"},
    {"EFI_NO_RESPONSE", "no response"},
    {"EFI_NO_MAPPING", "no mapping"},
    {"EFI_TIMEOUT", "timed out"},
    {"EFI_NOT_STARTED", "not started"},
    {"EFI_ALREADY_STARTED", "already started"},
    {"EFI_ABORTED", "aborted"},
    {"EFI_ICMP_ERROR", "ICMP error"},
    {"EFI_TFTP_ERROR", "TFTP error"},
    {"EFI_PROTOCOL_ERROR", "protocol error"},
    {"EFI_INCOMPATIBLE_VERSION", "incompatible version"},
    {"EFI_SECURITY_VIOLATION", "refused by the security policy"},
    {"EFI_CRC_ERROR", "CRC error"},
    {"EFI_END_OF_MEDIA", "end of the medium"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"EFI_END_OF_FILE", "end of the file"},
    {"EFI_INVALID_LANGUAGE", "invalid language"},
    {"EFI_COMPROMISED_DATA", "data compromised"},
};
static_assert(sizeof(Errors) / sizeof(Errors[0]) == (EFI_COMPROMISED_DATA & ~EFI_ERROR_BIT) + 1);
static_assert((EFI_END_OF_MEDIA & ~EFI_ERROR_BIT) == 28 && (EFI_END_OF_FILE & ~EFI_ERROR_BIT) == 31);

const STATUS_TEXT *Find(EFI_STATUS Status) {
  const STATUS_TEXT *Row = nullptr;
  if (EFI_ERROR(Status)) {
    const EFI_STATUS Number = Status & ~EFI_ERROR_BIT;
    if (Number < sizeof(Errors) / sizeof(Errors[0])) Row = &Errors[Number];
  } else if (Status < sizeof(Warnings) / sizeof(Warnings[0])) {
    Row = &Warnings[Status];
  }
  return Row != nullptr && Row->Name != nullptr ? Row : nullptr;
}

}  // namespace

const char *StatusName(EFI_STATUS Status) {
  const STATUS_TEXT *Row = Find(Status);
  return Row != nullptr ? Row->Name : nullptr;
}

const char *StatusWords(EFI_STATUS Status) {
  const STATUS_TEXT *Row = Find(Status);
  return Row != nullptr ? Row->Words : nullptr;
}
