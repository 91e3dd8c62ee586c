#include "status_names.h"

namespace {

struct STATUS_NAME {
  EFI_STATUS Status;
  const char *Name;
  const char *Words;
};

constexpr STATUS_NAME StatusNames[] = {
    {EFI_SUCCESS, "EFI_SUCCESS", "success"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR", "the image failed to load"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER", "a parameter was incorrect"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED", "the operation is not supported"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE", "the buffer was not the proper size for the request"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL", "the buffer is too small"},
    {EFI_NOT_READY, "EFI_NOT_READY", "there is no data pending"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR", "the device reported an error"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED", "the device cannot be written to"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES", "out of resources"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED", "the file system is inconsistent"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL", "there is no more space on the file system"},
    {EFI_NO_MEDIA, "EFI_NO_MEDIA", "the device contains no medium"},
    {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED", "the medium in the device has changed"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND", "not found"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED", "access denied"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE", "no response"},
    {EFI_NO_MAPPING, "EFI_NO_MAPPING", "no mapping for the device"},
    {EFI_TIMEOUT, "EFI_TIMEOUT", "the time ran out"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED", "not started"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED", "already started"},
    {EFI_ABORTED, "EFI_ABORTED", "aborted"},
    {EFI_ICMP_ERROR, "EFI_ICMP_ERROR", "an ICMP error"},
    {EFI_TFTP_ERROR, "EFI_TFTP_ERROR", "a TFTP error"},
    {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR", "a protocol error"},
    {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION", "an incompatible version"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION", "refused by the security policy"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR", "a CRC error"},
    {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA", "the end of the medium"},
    {EFI_END_OF_FILE, "EFI_END_OF_FILE", "the end of the file"},
    {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE", "an invalid language"},
    {EFI_COMPROMISED_DATA, "EFI_COMPROMISED_DATA", "the data's security is compromised"},
    {EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH", "a character that cannot be shown"},
    {EFI_WARN_DELETE_FAILURE, "EFI_WARN_DELETE_FAILURE", "closed, but not deleted"},
    {EFI_WARN_WRITE_FAILURE, "EFI_WARN_WRITE_FAILURE", "closed, but the data was not written"},
    {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL", "cut to fit the buffer"},
};

}  // namespace

const char *StatusName(EFI_STATUS Status) {
  for (const STATUS_NAME &Entry : StatusNames) {
    if (Entry.Status == Status) return Entry.Name;
  }
  return nullptr;
}

const char *StatusWords(EFI_STATUS Status) {
  for (const STATUS_NAME &Entry : StatusNames) {
    if (Entry.Status == Status) return Entry.Words;
  }
  return nullptr;
}
