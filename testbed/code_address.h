// Where a call came from, in words: the testbed's leak reports name the
// code that allocated a buffer or opened a file handle by the return
// address of its firmware call.
#pragma once

#include <string>

namespace testbed {

// "Function+0x1c in program" when the symbol is known (the testbed's
// users link with exported symbols, -rdynamic, so that functions with
// external linkage are), else "program+0x1a2b" (an offset that
// `addr2line -f -e program 0x1a2b` turns into a function and line), else
// the bare address; "" for NULL.
std::string CodeAddressText(const void *Address);

}  // namespace testbed
