// The demo: the common entry point has loaded the driver; the demo connects
// every device and hands the machine to FileBrowser.efi, which lies beside
// the driver on the boot volume.
#pragma once

#include "scenario.h"
// After the UEFI environment, whose base types the public header takes.
#include "include/file_browse.h"
#include "devicepath/load_option.h"

// The interface and the handle that carries it, or NULL.
FILE_BROWSE_PROTOCOL *ShowProtocol();

// Loads Path from this application's own volume and starts it with Options
// as its load options. The started image's exit status, or the status of
// the step that failed (logged).
EFI_STATUS StartApplication(EFI_HANDLE ImageHandle, const CHAR16 *Path, const CHAR16 *Options);

// Logs the option BootOrder (DriverOrder) names first, its description
// and its device path as text: what a person who added an option in the
// browser made.
void LogFirstLoadOption(LoadOptionKind Kind);

// While the browser's scripted walk runs, every line it prints on the
// console goes to the debug port too, where the run's checks read it (the
// serial log carries the firmware's own escape sequences and boot lines;
// the browser itself knows no debug port). The system table's ConOut is
// the copying console from Start until Stop.
void StartConsoleCopy();
void StopConsoleCopy();
