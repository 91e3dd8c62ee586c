// elf-to-pe <input.elf> <output.efi> --subsystem <10|11|12> [--image-base <hex>]
// Writes nothing when the input is refused, and says why (elf_to_pe.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "elf_to_pe.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: elf-to-pe <input.elf> <output.efi> [--subsystem 10|11|12] [--image-base <hex>]\n");
    return 2;
  }
  elf_to_pe::Options Options;
  for (int I = 3; I + 1 < argc; I += 2) {
    if (std::strcmp(argv[I], "--subsystem") == 0) {
      Options.Subsystem = static_cast<std::uint16_t>(std::strtoul(argv[I + 1], nullptr, 0));
    } else if (std::strcmp(argv[I], "--image-base") == 0) {
      Options.ImageBase = std::strtoull(argv[I + 1], nullptr, 0);
    } else {
      std::fprintf(stderr, "elf-to-pe: unknown option %s\n", argv[I]);
      return 2;
    }
  }
  if (Options.Subsystem < 10 || Options.Subsystem > 12) {
    std::fprintf(stderr, "elf-to-pe: subsystem %u is not a UEFI one (10, 11, 12)\n", Options.Subsystem);
    return 2;
  }
  std::ifstream In(argv[1], std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "elf-to-pe: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> Elf((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  elf_to_pe::Result Result = elf_to_pe::Convert(Elf, Options);
  if (!Result.Error.empty()) {
    std::fprintf(stderr, "elf-to-pe: %s: refused: %s\n", argv[1], Result.Error.c_str());
    return 1;
  }
  std::ofstream Out(argv[2], std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char *>(Result.Image.data()), static_cast<std::streamsize>(Result.Image.size()));
  if (!Out) {
    std::fprintf(stderr, "elf-to-pe: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
