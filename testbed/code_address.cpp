#include "code_address.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testbed {

namespace {

std::string Hex(unsigned long long Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llx", Value);
  return Text;
}

// C++ names come mangled from the symbol table; C names as they are.
std::string Demangled(const char *Name) {
  int Status = 0;
  char *Plain = abi::__cxa_demangle(Name, nullptr, nullptr, &Status);
  if (Status != 0 || Plain == nullptr) return Name;
  std::string Result = Plain;
  std::free(Plain);
  return Result;
}

std::string BaseName(const char *Path) {
  const char *Slash = std::strrchr(Path, '/');
  return Slash == nullptr ? Path : Slash + 1;
}

}  // namespace

std::string CodeAddressText(const void *Address) {
  if (Address == nullptr) return "";
  // The return address is the instruction after the call; one byte back is
  // still inside the calling function, even when the call was its last.
  const void *Inside = static_cast<const char *>(Address) - 1;
  Dl_info Info{};
  if (dladdr(Inside, &Info) == 0 || Info.dli_fname == nullptr) return Hex(reinterpret_cast<unsigned long long>(Address));
  const auto At = reinterpret_cast<unsigned long long>(Address);
  if (Info.dli_sname != nullptr && Info.dli_saddr != nullptr) {
    return Demangled(Info.dli_sname) + "+" + Hex(At - reinterpret_cast<unsigned long long>(Info.dli_saddr)) + " in " +
           BaseName(Info.dli_fname);
  }
  return BaseName(Info.dli_fname) + "+" + Hex(At - reinterpret_cast<unsigned long long>(Info.dli_fbase));
}

}  // namespace testbed
