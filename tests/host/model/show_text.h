// UCS-2 texts as failure messages print them; shared by the model tests and
// the fuzz targets built on the models (which have no GoogleTest).
#pragma once

#include <cstdio>
#include <string>

namespace model {

// ASCII as it is, anything else as \uXXXX.
inline std::string ShowText(const std::u16string &Text) {
  std::string Out;
  char Hex[8];
  for (char16_t Unit : Text) {
    if (Unit >= 0x20 && Unit < 0x7F) {
      Out += static_cast<char>(Unit);
    } else {
      std::snprintf(Hex, sizeof(Hex), "\\u%04X", static_cast<unsigned>(Unit));
      Out += Hex;
    }
  }
  return Out;
}

}  // namespace model
