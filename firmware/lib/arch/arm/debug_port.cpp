// The virt board has no debug console port: the line leaves the guest by
// semihosting, one call a line, which QEMU writes to the chardev the runner
// names (the run's debug.log) with nothing added.
#include "arch.h"
#include "semihosting.h"

void DebugPortWriteLine(const char *Line) { SemihostingCall(SemihostingWriteText, Line); }
