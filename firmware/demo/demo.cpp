#include "demo.h"

EFI_STATUS RunScenario(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  LogLine("");
  LogLine("FileBrowseDxe demo");
  LogLine("==================");
  FILE_BROWSE_PROTOCOL *Browse = ShowProtocol();
  if (!Check(Browse != nullptr, u"FILE_BROWSE_PROTOCOL is installed")) return EFI_NOT_FOUND;

  LogLine("");
  LogLine("Option area after start-up:");
  ShowOptionArea(Browse);

  LogLine("");
  ShowSetOptions(Browse);
  LogLine("");
  return EFI_SUCCESS;
}
