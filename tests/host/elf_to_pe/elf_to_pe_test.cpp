// The RISC-V images' converter on small ELF files made here: what a
// converted image holds (headers, one section per segment, the DIR64
// fixups and the values at their places), and that every input it does not
// understand is refused with its reason and no image.
#include "elf_to_pe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low Size bytes of Value, least significant first, and grows the buffer with zeros
// when the field ends past it. Machine 243 in two bytes becomes F3 00.
void Put(Bytes &Out, std::size_t Offset, std::uint64_t Value, unsigned Size) {
  if (Out.size() < Offset + Size) Out.resize(Offset + Size, 0);
  for (unsigned I = 0; I < Size; ++I) Out[Offset + I] = static_cast<std::uint8_t>(Value >> (8 * I));
}

// The reverse of Put: it starts at the highest byte and shifts down to the lowest. Reading through
// at() makes a field past the end throw, so a short image fails the test instead of yielding stray
// memory.
std::uint64_t Get(const Bytes &In, std::size_t Offset, unsigned Size) {
  std::uint64_t Value = 0;
  for (unsigned I = Size; I > 0; --I) Value = (Value << 8) | In.at(Offset + I - 1);
  return Value;
}

// The program header fields the tests vary, in file order. Build() writes Address a second time as
// the physical address and adds a fixed alignment of 0x1000.
struct SEGMENT {
  std::uint32_t Type;
  std::uint32_t Flags;  // 1 X, 2 W, 4 R
  std::uint64_t Offset;
  std::uint64_t Address;
  std::uint64_t FileSize;
  std::uint64_t MemorySize;
};

// One 24-byte table entry. Info holds the relocation type in its low 32 bits and the symbol index
// above them, so a plain 3 is R_RISCV_RELATIVE without a symbol.
struct RELA {
  std::uint64_t Place;
  std::uint64_t Info;
  std::uint64_t Addend;
};

// A PIE as ld.lld lays one out with -z separate-loadable-segments: a
// read-only segment at 0 (headers and the RELA table at 0x200), code at
// 0x1000, data at 0x2000 whose last 0x100 bytes are zero-filled, holding
// the dynamic table at 0x2100. Tests change fields before Build().
struct ELF_BUILDER {
  // ELFCLASS64, little-endian, ET_DYN and EM_RISCV: the values the converter accepts. The refusal
  // cases change them one at a time.
  std::uint8_t Class = 2, Data = 1;
  std::uint16_t Type = 3, Machine = 243;
  std::uint32_t Flags = 0x1;  // RVC, soft-float ABI
  // Lies 0x10 into the code segment, so a lost offset or a missing move shows up in the converted
  // entry point.
  std::uint64_t Entry = 0x1010;
  // Type 1 is a loadable segment, type 2 the dynamic table, which lies inside the data segment.
  // The refusal cases address code as index 1 and data as index 2, so keep the order. The table's
  // 0x60 bytes hold six entries: the three from Build(), the terminator and two extra ones.
  std::vector<SEGMENT> Segments = {
      {1, 4, 0x0000, 0x0000, 0x400, 0x400},
      {1, 5, 0x1000, 0x1000, 0x200, 0x200},
      {1, 6, 0x2000, 0x2000, 0x300, 0x400},
      {2, 6, 0x2100, 0x2100, 0x60, 0x60},
  };
  // Two places in the data segment and one in the read-only one (a page of
  // its own); addends point into code and data.
  std::vector<RELA> Relocations = {{0x2000, 3, 0x1010}, {0x2008, 3, 0x2300}, {0x0300, 3, 0x1100}};
  // Tag and value pairs that Build() puts after its own three entries and before the terminator. A
  // repeated tag therefore follows the regular one, as {9, 32} does after {9, 24}.
  std::vector<std::pair<std::int64_t, std::uint64_t>> ExtraDynamic;

  Bytes Build() const {
    // 0x2300 is where the data segment's file bytes end (0x2000 + 0x300). The segment's last 0x100
    // bytes of memory have no place in the file.
    Bytes Out(0x2300, 0);
    Out[0] = 0x7F;
    Out[1] = 'E';
    Out[2] = 'L';
    Out[3] = 'F';
    Out[4] = Class;
    Out[5] = Data;
    Out[6] = 1;
    Put(Out, 16, Type, 2);
    Put(Out, 18, Machine, 2);
    Put(Out, 20, 1, 4);
    Put(Out, 24, Entry, 8);
    // The program headers follow the 64-byte ELF header directly. The section header fields stay
    // zero, so the converter has to work from segments and the dynamic table alone.
    Put(Out, 32, 64, 8);
    Put(Out, 48, Flags, 4);
    Put(Out, 52, 64, 2);
    Put(Out, 54, 56, 2);
    Put(Out, 56, Segments.size(), 2);
    for (std::size_t I = 0; I < Segments.size(); ++I) {
      const SEGMENT &S = Segments[I];
      // Four headers end at 64 + 4 * 56 = 0x120. Up to eight fit before the RELA table at 0x200;
      // more would be overwritten by it.
      const std::size_t At = 64 + 56 * I;
      Put(Out, At, S.Type, 4);
      Put(Out, At + 4, S.Flags, 4);
      Put(Out, At + 8, S.Offset, 8);
      Put(Out, At + 16, S.Address, 8);
      Put(Out, At + 24, S.Address, 8);
      Put(Out, At + 32, S.FileSize, 8);
      Put(Out, At + 40, S.MemorySize, 8);
      Put(Out, At + 48, 0x1000, 8);
    }
    // The places themselves are not filled in here: with RELA the value comes from the addend.
    // Three entries end at 0x248, clear of the place at 0x300.
    for (std::size_t I = 0; I < Relocations.size(); ++I) {
      Put(Out, 0x200 + 24 * I, Relocations[I].Place, 8);
      Put(Out, 0x208 + 24 * I, Relocations[I].Info, 8);
      Put(Out, 0x210 + 24 * I, Relocations[I].Addend, 8);
    }
    // Recognisable contents: code 0xC0DE.., data a running byte.
    for (std::size_t I = 0x1000; I < 0x1200; ++I) Out[I] = static_cast<std::uint8_t>(0xC0 + (I & 0xF));
    // Starts after the two places at 0x2000 and 0x2008 and stops before the dynamic table. The
    // byte is the low part of its offset, so 0x2050 holds 0x50.
    for (std::size_t I = 0x2010; I < 0x2100; ++I) Out[I] = static_cast<std::uint8_t>(I);
    // DT_RELA, DT_RELASZ and DT_RELAENT: the table's address, its size in bytes (72 for three
    // entries) and the size of one entry. Without relocations the address stays and the size is 0.
    std::vector<std::pair<std::int64_t, std::uint64_t>> Dynamic = {{7, 0x200}, {8, 24 * Relocations.size()}, {9, 24}};
    Dynamic.insert(Dynamic.end(), ExtraDynamic.begin(), ExtraDynamic.end());
    // DT_NULL ends the table, so it has to come after the extra entries.
    Dynamic.push_back({0, 0});
    for (std::size_t I = 0; I < Dynamic.size(); ++I) {
      Put(Out, 0x2100 + 16 * I, static_cast<std::uint64_t>(Dynamic[I].first), 8);
      Put(Out, 0x2108 + 16 * I, Dynamic[I].second, 8);
    }
    return Out;
  }
};

// Above 4 GiB, so a fixup value cut to 32 bits would not match, and a multiple of the 64 KiB an
// image base needs.
constexpr std::uint64_t Base = 0x180000000;
constexpr std::uint64_t Shift = 0x1000;  // the read-only segment at 0 lands at 0x1000

// Subsystem 11 is an EFI boot service driver, 10 an EFI application. The qualified call takes the
// file's bytes; this overload saves the tests from building them.
elf_to_pe::Result Convert(const ELF_BUILDER &Builder, std::uint16_t Subsystem = 11) {
  return elf_to_pe::Convert(Builder.Build(), {Base, Subsystem});
}

struct PE_SECTION {
  std::string Name;
  std::uint32_t VirtualSize, Address, RawSize, RawOffset, Characteristics;
};

std::vector<PE_SECTION> SectionsOf(const Bytes &Image) {
  const std::size_t Pe = Get(Image, 0x3C, 4);
  // The section table follows the 4-byte signature, the 20-byte file header and the optional
  // header, whose size is read from the file header. With 240 bytes it starts at Pe + 264.
  const std::size_t Table = Pe + 24 + Get(Image, Pe + 20, 2);
  std::vector<PE_SECTION> Out;
  for (std::size_t I = 0; I < Get(Image, Pe + 6, 2); ++I) {
    const std::size_t At = Table + 40 * I;
    std::string Name(reinterpret_cast<const char *>(&Image[At]), 8);
    // A section name fills eight bytes and has no terminator when it uses them all, hence the cut
    // at the first zero byte or at eight.
    Name.resize(Name.find('\0') == std::string::npos ? 8 : Name.find('\0'));
    Out.push_back({Name, static_cast<std::uint32_t>(Get(Image, At + 8, 4)), static_cast<std::uint32_t>(Get(Image, At + 12, 4)),
                   static_cast<std::uint32_t>(Get(Image, At + 16, 4)), static_cast<std::uint32_t>(Get(Image, At + 20, 4)),
                   static_cast<std::uint32_t>(Get(Image, At + 36, 4))});
  }
  return Out;
}

// The byte at Rva of the image as a loader would lay it out.
std::uint64_t LoadedValue(const Bytes &Image, std::uint64_t Rva, unsigned Size) {
  // The whole value has to lie within one section's raw data. The padding up to the file alignment
  // counts as raw data, while memory beyond it, which a loader fills with zeros, is reported as a
  // failure.
  for (const PE_SECTION &S : SectionsOf(Image)) {
    if (Rva >= S.Address && Rva + Size <= S.Address + S.RawSize) return Get(Image, S.RawOffset + (Rva - S.Address), Size);
  }
  ADD_FAILURE() << "RVA " << std::hex << Rva << " in no section's raw data";
  return 0;
}

// The DIR64 places of the base relocation directory, in order.
std::vector<std::uint64_t> FixupsOf(const Bytes &Image) {
  // In a PE32+ optional header the data directories start at byte 112, eight bytes each: address,
  // then size. Number 5 is the base relocation directory. When its size is 0 the loop does not run
  // and the list is empty.
  const std::size_t Optional = Get(Image, 0x3C, 4) + 24;
  const std::uint64_t Rva = Get(Image, Optional + 112 + 8 * 5, 4);
  const std::uint64_t Size = Get(Image, Optional + 116 + 8 * 5, 4);
  std::vector<std::uint64_t> Places;
  for (std::uint64_t Block = 0; Block < Size;) {
    const std::uint64_t Page = LoadedValue(Image, Rva + Block, 4);
    const std::uint64_t BlockSize = LoadedValue(Image, Rva + Block + 4, 4);
    EXPECT_EQ(Page % 0x1000, 0u);
    EXPECT_EQ(BlockSize % 4, 0u) << "blocks are padded to four bytes";
    // A block shorter than its own header cannot be stepped over; a size of 0 would repeat the
    // loop forever. This also ends the walk when LoadedValue has failed and returned 0.
    if (BlockSize < 8) return Places;
    for (std::uint64_t E = 8; E < BlockSize; E += 2) {
      const std::uint64_t Entry = LoadedValue(Image, Rva + Block + E, 2);
      if ((Entry >> 12) == 0) continue;  // padding
      EXPECT_EQ(Entry >> 12, 10u) << "every fixup is DIR64";
      // The upper four bits of an entry are the type, the lower twelve the offset in the page:
      // 0xA008 on page 0x3000 means place 0x3008.
      Places.push_back(Page + (Entry & 0xFFF));
    }
    Block += BlockSize;
  }
  return Places;
}

TEST(ElfToPe, HeadersOfAConvertedDriver) {
  const elf_to_pe::Result R = Convert(ELF_BUILDER{});
  ASSERT_EQ(R.Error, "");
  const Bytes &I = R.Image;
  ASSERT_GE(I.size(), 0x200u);
  EXPECT_EQ(Get(I, 0, 2), 0x5A4Du) << "MZ";
  const std::size_t Pe = Get(I, 0x3C, 4);
  EXPECT_EQ(Get(I, Pe, 4), 0x4550u) << "PE signature";
  EXPECT_EQ(Get(I, Pe + 4, 2), 0x5064u) << "machine RISC-V 64";
  // 112 fixed bytes and 16 directories of 8 bytes make 240.
  EXPECT_EQ(Get(I, Pe + 20, 2), 240u) << "PE32+ optional header with 16 directories";
  EXPECT_EQ(Get(I, Pe + 22, 2) & 0x0001, 0u) << "relocations not stripped";
  EXPECT_NE(Get(I, Pe + 22, 2) & 0x0002, 0u) << "executable image";
  const std::size_t Optional = Pe + 24;
  EXPECT_EQ(Get(I, Optional, 2), 0x20Bu) << "PE32+";
  EXPECT_EQ(Get(I, Optional + 16, 4), 0x1010 + Shift) << "entry point moved with the image";
  EXPECT_EQ(Get(I, Optional + 20, 4), 0x1000 + Shift) << "base of code";
  EXPECT_EQ(Get(I, Optional + 24, 8), Base);
  EXPECT_EQ(Get(I, Optional + 32, 4), 0x1000u);
  EXPECT_EQ(Get(I, Optional + 36, 4), 0x200u);
  // The headers take the page at 0, the three segments the pages at 0x1000 to 0x3000 and .reloc
  // the one at 0x4000, which ends at 0x5000 once rounded up to the section alignment.
  EXPECT_EQ(Get(I, Optional + 56, 4), 0x5000u) << "size of image: three segments and .reloc, each a page";
  // The four section headers end 264 + 4 * 40 = 424 bytes after the PE signature, so one file
  // alignment unit suffices while the signature lies no further than 0x58.
  EXPECT_EQ(Get(I, Optional + 60, 4), 0x200u) << "size of headers";
  EXPECT_EQ(Get(I, Optional + 68, 2), 11u) << "boot-service driver";
  EXPECT_NE(Get(I, Optional + 70, 2) & 0x0040, 0u) << "dynamic base: the firmware may move it";
  EXPECT_EQ(Get(I, Optional + 108, 4), 16u);
  EXPECT_EQ(Get(I, Optional + 112 + 8 * 1, 4), 0u) << "no import directory";
  // Compares the low byte of the subsystem at the offset found in the first image, which relies on
  // both conversions placing their headers alike.
  EXPECT_EQ(Convert(ELF_BUILDER{}, 10).Image.at(Optional + 68), 10) << "application";
}

TEST(ElfToPe, OneSectionPerSegmentByPermission) {
  const elf_to_pe::Result R = Convert(ELF_BUILDER{});
  ASSERT_EQ(R.Error, "");
  const std::vector<PE_SECTION> S = SectionsOf(R.Image);
  ASSERT_EQ(S.size(), 4u);
  struct WANT {
    const char *Name;
    std::uint32_t Address, VirtualSize, RawSize, Characteristics;
  };
  // The .reloc size comes from the default relocations: page 0x1000 has one entry and a padding
  // one, page 0x3000 has two entries, so both blocks take 8 + 4 = 12 bytes.
  const WANT Want[] = {
      {".rdata", 0x1000, 0x400, 0x400, 0x40000040},  // initialised data, read
      {".text", 0x2000, 0x200, 0x200, 0x60000020},   // code, execute, read
      {".data", 0x3000, 0x400, 0x400, 0xC0000040},   // initialised data, read, write; 0x100 zero-filled
      {".reloc", 0x4000, 0x18, 0x200, 0x42000040},   // discardable; two blocks of 12 bytes
  };
  for (std::size_t I = 0; I < 4; ++I) {
    SCOPED_TRACE(Want[I].Name);
    EXPECT_EQ(S[I].Name, Want[I].Name);
    EXPECT_EQ(S[I].Address, Want[I].Address);
    EXPECT_EQ(S[I].VirtualSize, Want[I].VirtualSize);
    EXPECT_EQ(S[I].RawOffset % 0x200, 0u);
    EXPECT_EQ(S[I].Characteristics, Want[I].Characteristics);
  }
  EXPECT_EQ(S[2].RawSize, 0x400u) << "the data segment's 0x300 file bytes, padded to the file alignment";
  // The code's bytes come through unchanged.
  const Bytes Elf = ELF_BUILDER{}.Build();
  // No relocation lies in the code segment, so a plain byte comparison holds there. ASSERT stops
  // at the first difference instead of reporting up to 512.
  for (std::uint64_t Offset = 0; Offset < 0x200; ++Offset) ASSERT_EQ(LoadedValue(R.Image, 0x2000 + Offset, 1), Elf[0x1000 + Offset]);
  // Offset 0x50 is past the two places that the converter rewrites and before the dynamic table,
  // so the original byte must still be there.
  EXPECT_EQ(LoadedValue(R.Image, 0x3000 + 0x50, 1), Elf[0x2050]);
}

TEST(ElfToPe, RelativeRelocationsBecomeDir64Fixups) {
  const elf_to_pe::Result R = Convert(ELF_BUILDER{});
  ASSERT_EQ(R.Error, "");
  // Three places on two pages, one block each, in address order.
  const std::vector<std::uint64_t> Places = FixupsOf(R.Image);
  // The RELA table lists 0x0300 last, so this order shows that the places were sorted.
  const std::vector<std::uint64_t> Expected = {0x0300 + Shift, 0x2000 + Shift, 0x2008 + Shift};
  EXPECT_EQ(Places, Expected);
  for (const RELA &Rela : ELF_BUILDER{}.Relocations) {
    SCOPED_TRACE(Rela.Place);
    // For the first entry, 0x3000 must hold 0x180000000 + 0x1010 + 0x1000 = 0x180002010. The
    // target moves by Shift just as the place does.
    EXPECT_EQ(LoadedValue(R.Image, Rela.Place + Shift, 8), Base + Rela.Addend + Shift) << "the target's address at the preferred base";
  }
}

TEST(ElfToPe, WithoutRelocationsNoDirectory) {
  ELF_BUILDER Builder;
  Builder.Relocations.clear();
  const elf_to_pe::Result R = Convert(Builder);
  ASSERT_EQ(R.Error, "");
  EXPECT_EQ(SectionsOf(R.Image).size(), 3u) << "no .reloc section";
  const std::size_t Optional = Get(R.Image, 0x3C, 4) + 24;
  // Eight bytes cover the directory's address and its size, so both must be zero.
  EXPECT_EQ(Get(R.Image, Optional + 112 + 8 * 5, 8), 0u);
}

TEST(ElfToPe, RelocationsOnOnePageShareABlockPaddedToFourBytes) {
  ELF_BUILDER Builder;
  // The three places become 0x3010 to 0x3020, all on one page. An odd number of two-byte entries
  // leaves 8 + 6 = 14 bytes, which forces the padding entry.
  Builder.Relocations = {{0x2010, 3, 0x1000}, {0x2018, 3, 0x1008}, {0x2020, 3, 0x1010}};
  const elf_to_pe::Result R = Convert(Builder);
  ASSERT_EQ(R.Error, "");
  const std::size_t Optional = Get(R.Image, 0x3C, 4) + 24;
  EXPECT_EQ(Get(R.Image, Optional + 116 + 8 * 5, 4), 16u) << "one block: 8 bytes of header, three entries and a padding one";
  EXPECT_EQ(FixupsOf(R.Image), (std::vector<std::uint64_t>{0x3010, 0x3018, 0x3020}));
}

// Change is a plain function pointer, so its lambdas cannot capture. Reason is a part of the
// expected message, not the whole text.
struct REFUSAL {
  const char *What;
  void (*Change)(ELF_BUILDER &);
  const char *Reason;
};

// Each case starts from a builder that converts and must meet the check it names before another
// one. That is why the segment off a page moves its offset along with its address, and the one
// past the file raises its memory size along with its file size.
const REFUSAL Refusals[] = {
    {"32-bit", [](ELF_BUILDER &B) { B.Class = 1; }, "not a 64-bit ELF"},
    {"big-endian", [](ELF_BUILDER &B) { B.Data = 2; }, "not a little-endian"},
    {"another machine", [](ELF_BUILDER &B) { B.Machine = 183; }, "not a RISC-V ELF"},
    {"not linked -pie", [](ELF_BUILDER &B) { B.Type = 2; }, "not position-independent"},
    {"double-float ABI", [](ELF_BUILDER &B) { B.Flags = 0x1 | 0x4; }, "floating-point ABI"},
    {"single-float ABI", [](ELF_BUILDER &B) { B.Flags = 0x1 | 0x2; }, "floating-point ABI"},
    {"segment off a page", [](ELF_BUILDER &B) { B.Segments[1].Address = 0x1010; B.Segments[1].Offset = 0x1010; }, "does not start on a page"},
    {"writable code", [](ELF_BUILDER &B) { B.Segments[1].Flags = 7; }, "both writable and executable"},
    {"segments out of order", [](ELF_BUILDER &B) { B.Segments[2].Address = 0x1000; }, "overlaps or precedes"},
    {"segment past the file", [](ELF_BUILDER &B) { B.Segments[2].FileSize = 0x400000; B.Segments[2].MemorySize = 0x400000; }, "outside the file"},
    {"interpreter", [](ELF_BUILDER &B) { B.Segments.push_back({3, 4, 0x300, 0x300, 0x10, 0x10}); }, "program interpreter"},
    {"thread-local storage", [](ELF_BUILDER &B) { B.Segments.push_back({7, 4, 0x2000, 0x2000, 0x10, 0x10}); }, "thread-local storage"},
    {"unknown program header", [](ELF_BUILDER &B) { B.Segments.push_back({0x60000001, 4, 0, 0, 0, 0}); }, "unknown type"},
    {"R_RISCV_64", [](ELF_BUILDER &B) { B.Relocations[1].Info = (1ull << 32) | 2; }, "relocation of type 2"},
    {"R_RISCV_JUMP_SLOT", [](ELF_BUILDER &B) { B.Relocations[0].Info = (1ull << 32) | 5; }, "relocation of type 5"},
    {"RELATIVE naming a symbol", [](ELF_BUILDER &B) { B.Relocations[0].Info = (1ull << 32) | 3; }, "names a symbol"},
    {"place in the zero-filled tail", [](ELF_BUILDER &B) { B.Relocations[0].Place = 0x2300; }, "outside the segments' file contents"},
    {"place outside every segment", [](ELF_BUILDER &B) { B.Relocations[0].Place = 0x9000; }, "outside the segments' file contents"},
    {"needed library", [](ELF_BUILDER &B) { B.ExtraDynamic = {{1, 1}}; }, "needs a shared library"},
    {"PLT relocations", [](ELF_BUILDER &B) { B.ExtraDynamic = {{2, 24}, {23, 0x300}}; }, "PLT relocations"},
    {"REL relocations", [](ELF_BUILDER &B) { B.ExtraDynamic = {{17, 0x300}, {18, 16}}; }, "REL relocations"},
    {"RELR table", [](ELF_BUILDER &B) { B.ExtraDynamic = {{36, 0x300}, {35, 8}}; }, "RELR table"},
    {"RELA entries of another size", [](ELF_BUILDER &B) { B.ExtraDynamic = {{9, 32}}; }, "unknown size"},
    {"entry point in data", [](ELF_BUILDER &B) { B.Entry = 0x2010; }, "in no executable segment"},
};

class ElfToPeRefuses : public ::testing::TestWithParam<REFUSAL> {};

TEST_P(ElfToPeRefuses, WithItsReasonAndNoImage) {
  ELF_BUILDER Builder;
  GetParam().Change(Builder);
  const elf_to_pe::Result R = Convert(Builder);
  EXPECT_NE(R.Error.find(GetParam().Reason), std::string::npos) << "error: " << R.Error;
  // A refusal must not leave a partly built image that a caller could write out.
  EXPECT_TRUE(R.Image.empty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ElfToPeRefuses, ::testing::ValuesIn(Refusals), [](const auto &Info) {
  std::string Name;
  // GoogleTest accepts letters, digits and underscores in these names, so "32-bit" becomes
  // "32_bit". Two texts that differ in punctuation alone would clash.
  for (const char *C = Info.param.What; *C != 0; ++C) Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
  return Name;
});

TEST(ElfToPe, RefusesWhatIsNoElfOrIsCut) {
  EXPECT_NE(elf_to_pe::Convert(Bytes{'M', 'Z', 0, 0}, {}).Error.find("not an ELF file"), std::string::npos);
  Bytes Cut = ELF_BUILDER{}.Build();
  // 100 bytes keep the 64-byte ELF header whole but cut the first program header, which ends at
  // 120.
  Cut.resize(100);  // the program headers run past the end
  const elf_to_pe::Result R = elf_to_pe::Convert(Cut, {});
  EXPECT_NE(R.Error.find("outside the file"), std::string::npos) << R.Error;
  EXPECT_TRUE(R.Image.empty());
  // 0x12345 is no multiple of 0x10000. The ELF input itself is the one that converts elsewhere, so
  // the base is what gets refused.
  EXPECT_NE(elf_to_pe::Convert(ELF_BUILDER{}.Build(), {0x12345, 10}).Error.find("64 KiB"), std::string::npos);
}

}  // namespace
