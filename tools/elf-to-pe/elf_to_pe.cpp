#include "elf_to_pe.h"

#include <algorithm>
#include <cstdio>

namespace elf_to_pe {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- ELF (the System V ABI's ELF-64 object file format, RISC-V psABI) -------

constexpr std::uint16_t ElfTypeDynamic = 3;
constexpr std::uint16_t ElfMachineRiscv = 243;
constexpr std::uint32_t RiscvFloatAbiMask = 0x0006;
constexpr std::uint32_t RiscvRve = 0x0008;

constexpr std::uint64_t ElfHeaderBytes = 64;
constexpr std::uint64_t ProgramHeaderBytes = 56;
constexpr std::uint64_t DynamicBytes = 16;
constexpr std::uint64_t RelaBytes = 24;

constexpr std::uint32_t SegmentLoad = 1;
constexpr std::uint32_t SegmentDynamic = 2;
constexpr std::uint32_t SegmentInterpreter = 3;
constexpr std::uint32_t SegmentNote = 4;
constexpr std::uint32_t SegmentProgramHeaders = 6;
constexpr std::uint32_t SegmentTls = 7;
constexpr std::uint32_t SegmentGnuEhFrame = 0x6474E550;
constexpr std::uint32_t SegmentGnuStack = 0x6474E551;
constexpr std::uint32_t SegmentGnuRelro = 0x6474E552;
constexpr std::uint32_t SegmentRiscvAttributes = 0x70000003;

constexpr std::uint32_t Execute = 1;
constexpr std::uint32_t Write = 2;

constexpr std::int64_t TagNull = 0;
constexpr std::int64_t TagNeeded = 1;
constexpr std::int64_t TagPltRelSize = 2;
constexpr std::int64_t TagRela = 7;
constexpr std::int64_t TagRelaSize = 8;
constexpr std::int64_t TagRelaEntry = 9;
constexpr std::int64_t TagRel = 17;
constexpr std::int64_t TagRelSize = 18;
constexpr std::int64_t TagJumpRel = 23;
constexpr std::int64_t TagRelrSize = 35;
constexpr std::int64_t TagRelr = 36;

constexpr std::uint32_t RelocationNone = 0;
constexpr std::uint32_t RelocationRelative = 3;

// --- PE32+ (the Microsoft PE and COFF specification) -----------------------

constexpr std::uint16_t MachineRiscv64 = 0x5064;
constexpr std::uint64_t SectionAlignment = 0x1000;
constexpr std::uint64_t FileAlignment = 0x200;
constexpr std::uint64_t PeOffset = 0x40;
constexpr std::uint64_t CoffHeaderBytes = 20;
constexpr std::uint64_t OptionalHeaderBytes = 240;
constexpr std::uint64_t SectionHeaderBytes = 40;
constexpr std::uint16_t ExecutableImage = 0x0002;
constexpr std::uint16_t LargeAddressAware = 0x0020;
constexpr std::uint16_t DynamicBase = 0x0040;
constexpr std::uint16_t NxCompatible = 0x0100;
constexpr std::uint32_t ContainsCode = 0x00000020;
constexpr std::uint32_t ContainsInitializedData = 0x00000040;
constexpr std::uint32_t Discardable = 0x02000000;
constexpr std::uint32_t MemoryExecute = 0x20000000;
constexpr std::uint32_t MemoryRead = 0x40000000;
constexpr std::uint32_t MemoryWrite = 0x80000000;
constexpr std::uint16_t FixupDir64 = 10;
constexpr unsigned BaseRelocationDirectory = 5;

std::uint64_t AlignUp(std::uint64_t Value, std::uint64_t Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }

std::string Hex(std::uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llx", static_cast<unsigned long long>(Value));
  return Text;
}

// Little-endian reads within the input; a read past its end makes Failed.
class Reader {
 public:
  explicit Reader(const Bytes &Data) : Data_(Data) {}
  bool Holds(std::uint64_t Offset, std::uint64_t Size) const {
    return Offset <= Data_.size() && Size <= Data_.size() - Offset;
  }
  std::uint64_t Read(std::uint64_t Offset, unsigned Size) {
    if (!Holds(Offset, Size)) {
      Failed = true;
      return 0;
    }
    std::uint64_t Value = 0;
    for (unsigned I = Size; I > 0; --I) Value = (Value << 8) | Data_[Offset + I - 1];
    return Value;
  }
  bool Failed = false;

 private:
  const Bytes &Data_;
};

void Put(Bytes &Out, std::uint64_t Offset, std::uint64_t Value, unsigned Size) {
  for (unsigned I = 0; I < Size; ++I) Out[Offset + I] = static_cast<std::uint8_t>(Value >> (8 * I));
}

struct Segment {
  std::uint32_t Flags;
  std::uint64_t Offset;
  std::uint64_t Address;
  std::uint64_t FileSize;
  std::uint64_t MemorySize;
};

struct Input {
  std::uint64_t Entry = 0;
  std::vector<Segment> Segments;
  // The addresses (ELF) of the R_RISCV_RELATIVE places and their addends.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Relatives;
};

const Segment *SegmentHolding(const Input &In, std::uint64_t Address, std::uint64_t Size) {
  for (const Segment &S : In.Segments) {
    if (Address >= S.Address && Address - S.Address <= S.FileSize && Size <= S.FileSize - (Address - S.Address)) return &S;
  }
  return nullptr;
}

std::string ReadHeader(Reader &R, const Bytes &Elf, std::uint64_t *ProgramHeaders, std::uint16_t *Count, std::uint64_t *Entry) {
  if (Elf.size() < ElfHeaderBytes || Elf[0] != 0x7F || Elf[1] != 'E' || Elf[2] != 'L' || Elf[3] != 'F') return "not an ELF file";
  if (Elf[4] != 2) return "not a 64-bit ELF file";
  if (Elf[5] != 1) return "not a little-endian ELF file";
  if (R.Read(18, 2) != ElfMachineRiscv) return "not a RISC-V ELF file (e_machine " + std::to_string(R.Read(18, 2)) + ")";
  if (R.Read(16, 2) != ElfTypeDynamic) return "not position-independent (e_type " + std::to_string(R.Read(16, 2)) + ", not ET_DYN): link with -pie";
  const std::uint64_t Flags = R.Read(48, 4);
  if ((Flags & RiscvFloatAbiMask) != 0) return "built for a floating-point ABI (e_flags " + Hex(Flags) + "): images use the general registers only (-mabi=lp64)";
  if ((Flags & RiscvRve) != 0) return "built for the RV64E base (e_flags " + Hex(Flags) + ")";
  if (R.Read(54, 2) != ProgramHeaderBytes) return "program headers of an unknown size";
  *Entry = R.Read(24, 8);
  *ProgramHeaders = R.Read(32, 8);
  *Count = static_cast<std::uint16_t>(R.Read(56, 2));
  if (*Count == 0 || !R.Holds(*ProgramHeaders, *Count * ProgramHeaderBytes)) return "program headers outside the file";
  return "";
}

std::string ReadSegments(Reader &R, std::uint64_t Table, std::uint16_t Count, Input *In, std::vector<Segment> *Dynamic) {
  for (std::uint16_t I = 0; I < Count; ++I) {
    const std::uint64_t At = Table + I * ProgramHeaderBytes;
    Segment S{static_cast<std::uint32_t>(R.Read(At + 4, 4)), R.Read(At + 8, 8), R.Read(At + 16, 8), R.Read(At + 32, 8), R.Read(At + 40, 8)};
    const auto Type = static_cast<std::uint32_t>(R.Read(At, 4));
    switch (Type) {
      case SegmentLoad:
        if (S.MemorySize == 0) break;
        if (S.Address % SectionAlignment != 0)
          return "loadable segment at " + Hex(S.Address) + " does not start on a page: link with -z separate-loadable-segments";
        if (S.FileSize > S.MemorySize) return "loadable segment at " + Hex(S.Address) + " holds more file bytes than memory";
        if (!R.Holds(S.Offset, S.FileSize)) return "loadable segment at " + Hex(S.Address) + " lies outside the file";
        if ((S.Flags & Execute) != 0 && (S.Flags & Write) != 0) return "loadable segment at " + Hex(S.Address) + " is both writable and executable";
        if (!In->Segments.empty()) {
          const Segment &Last = In->Segments.back();
          if (S.Address < AlignUp(Last.Address + Last.MemorySize, SectionAlignment))
            return "loadable segment at " + Hex(S.Address) + " overlaps or precedes the one before it";
        }
        In->Segments.push_back(S);
        break;
      case SegmentDynamic:
        Dynamic->push_back(S);
        break;
      case SegmentInterpreter:
        return "asks for a program interpreter: link with --no-dynamic-linker";
      case SegmentTls:
        return "has thread-local storage, which firmware does not set up";
      case 0:
      case SegmentNote:
      case SegmentProgramHeaders:
      case SegmentGnuEhFrame:
      case SegmentGnuStack:
      case SegmentGnuRelro:
      case SegmentRiscvAttributes:
        break;  // nothing a loader acts on
      default:
        return "program header of unknown type " + Hex(Type);
    }
  }
  if (In->Segments.empty()) return "no loadable segment";
  if (Dynamic->size() > 1) return "more than one dynamic segment";
  return "";
}

// File offset of the Size bytes at Address, which a segment's file
// contents must hold.
bool FileOffsetOf(const Input &In, std::uint64_t Address, std::uint64_t Size, std::uint64_t *Offset) {
  const Segment *S = SegmentHolding(In, Address, Size);
  if (S == nullptr) return false;
  *Offset = S->Offset + (Address - S->Address);
  return true;
}

std::string ReadRelocations(Reader &R, const Segment &Dynamic, Input *In) {
  std::uint64_t Rela = 0, RelaSize = 0, RelaEntry = RelaBytes;
  bool HasRela = false;
  if (!R.Holds(Dynamic.Offset, Dynamic.FileSize)) return "dynamic segment outside the file";
  for (std::uint64_t At = Dynamic.Offset; At + DynamicBytes <= Dynamic.Offset + Dynamic.FileSize; At += DynamicBytes) {
    const auto Tag = static_cast<std::int64_t>(R.Read(At, 8));
    const std::uint64_t Value = R.Read(At + 8, 8);
    if (Tag == TagNull) break;
    switch (Tag) {
      case TagNeeded:
        return "needs a shared library: images import nothing";
      case TagPltRelSize:
      case TagJumpRel:
        if (Value != 0) return "has PLT relocations: it calls something outside itself";
        break;
      case TagRel:
      case TagRelSize:
        if (Value != 0) return "has REL relocations; only RELA ones are understood";
        break;
      case TagRelr:
      case TagRelrSize:
        if (Value != 0) return "has a RELR table (--pack-dyn-relocs=relr); only RELA ones are understood";
        break;
      case TagRela:
        Rela = Value;
        HasRela = true;
        break;
      case TagRelaSize:
        RelaSize = Value;
        break;
      case TagRelaEntry:
        RelaEntry = Value;
        break;
      default:
        break;  // symbol and hash tables, flags: nothing a loader of this image needs
    }
  }
  if (!HasRela || RelaSize == 0) return "";
  if (RelaEntry != RelaBytes) return "RELA entries of an unknown size " + std::to_string(RelaEntry);
  if (RelaSize % RelaBytes != 0) return "a RELA table size that is no whole number of entries";
  std::uint64_t Table = 0;
  if (!FileOffsetOf(*In, Rela, RelaSize, &Table)) return "RELA table outside the loadable segments";
  for (std::uint64_t At = Table; At < Table + RelaSize; At += RelaBytes) {
    const std::uint64_t Place = R.Read(At, 8);
    const std::uint64_t Info = R.Read(At + 8, 8);
    const std::uint64_t Addend = R.Read(At + 16, 8);
    const auto Type = static_cast<std::uint32_t>(Info);
    if (Type == RelocationNone) continue;
    if (Type != RelocationRelative)
      return "relocation of type " + std::to_string(Type) + " at " + Hex(Place) + ": only R_RISCV_RELATIVE is understood";
    if ((Info >> 32) != 0) return "R_RISCV_RELATIVE at " + Hex(Place) + " names a symbol";
    if (SegmentHolding(*In, Place, 8) == nullptr) return "relocation at " + Hex(Place) + " outside the segments' file contents";
    In->Relatives.emplace_back(Place, Addend);
  }
  return "";
}

// One block per 4 KiB page: the page's address, the block's size, then one
// 16-bit entry per fixup (type in the top four bits, offset in the page),
// padded to four bytes with an entry of type 0.
Bytes BaseRelocations(std::vector<std::uint64_t> Places) {
  std::sort(Places.begin(), Places.end());
  Bytes Out;
  for (std::size_t I = 0; I < Places.size();) {
    const std::uint64_t Page = Places[I] & ~(SectionAlignment - 1);
    std::vector<std::uint16_t> Entries;
    for (; I < Places.size() && (Places[I] & ~(SectionAlignment - 1)) == Page; ++I)
      Entries.push_back(static_cast<std::uint16_t>((FixupDir64 << 12) | (Places[I] & (SectionAlignment - 1))));
    if (Entries.size() % 2 != 0) Entries.push_back(0);
    const std::size_t Start = Out.size();
    Out.resize(Start + 8 + 2 * Entries.size());
    Put(Out, Start, Page, 4);
    Put(Out, Start + 4, 8 + 2 * Entries.size(), 4);
    for (std::size_t E = 0; E < Entries.size(); ++E) Put(Out, Start + 8 + 2 * E, Entries[E], 2);
  }
  return Out;
}

struct Section {
  const char *Name;
  std::uint32_t Characteristics;
  std::uint64_t Address;  // RVA
  std::uint64_t VirtualSize;
  Bytes Data;
};

std::uint32_t CharacteristicsOf(std::uint32_t Flags) {
  if ((Flags & Execute) != 0) return ContainsCode | MemoryExecute | MemoryRead;
  if ((Flags & Write) != 0) return ContainsInitializedData | MemoryRead | MemoryWrite;
  return ContainsInitializedData | MemoryRead;
}

const char *NameOf(std::uint32_t Flags) {
  if ((Flags & Execute) != 0) return ".text";
  if ((Flags & Write) != 0) return ".data";
  return ".rdata";
}

Bytes WriteImage(const Bytes &Elf, const Input &In, const Options &Options) {
  // ELF addresses move by Shift so that the first segment lands at the
  // first page after the headers.
  const std::uint64_t Shift = SectionAlignment - In.Segments.front().Address;
  std::vector<Section> Sections;
  for (const Segment &S : In.Segments) {
    Section Out{NameOf(S.Flags), CharacteristicsOf(S.Flags), S.Address + Shift, S.MemorySize,
                Bytes(Elf.begin() + static_cast<std::ptrdiff_t>(S.Offset), Elf.begin() + static_cast<std::ptrdiff_t>(S.Offset + S.FileSize))};
    Sections.push_back(std::move(Out));
  }
  // Each place gets its target as an address at the preferred base; the
  // loader adds the difference to where it put the image.
  std::vector<std::uint64_t> Places;
  for (const auto &[Place, Addend] : In.Relatives) {
    for (Section &S : Sections) {
      const std::uint64_t Rva = Place + Shift;
      if (Rva < S.Address || Rva - S.Address + 8 > S.Data.size()) continue;
      Put(S.Data, Rva - S.Address, Options.ImageBase + Addend + Shift, 8);
      Places.push_back(Rva);
      break;
    }
  }
  const Section &Last = Sections.back();
  const std::uint64_t RelocAddress = AlignUp(Last.Address + Last.VirtualSize, SectionAlignment);
  Bytes Reloc = BaseRelocations(Places);
  if (!Reloc.empty()) Sections.push_back({".reloc", ContainsInitializedData | Discardable | MemoryRead, RelocAddress, Reloc.size(), Reloc});

  const std::uint64_t SectionTable = PeOffset + 4 + CoffHeaderBytes + OptionalHeaderBytes;
  const std::uint64_t HeadersSize = AlignUp(SectionTable + Sections.size() * SectionHeaderBytes, FileAlignment);
  std::uint64_t FileSize = HeadersSize;
  std::vector<std::uint64_t> RawOffsets;
  for (const Section &S : Sections) {
    RawOffsets.push_back(S.Data.empty() ? 0 : FileSize);
    FileSize += AlignUp(S.Data.size(), FileAlignment);
  }
  const Section &Final = Sections.back();
  const std::uint64_t ImageSize = AlignUp(Final.Address + Final.VirtualSize, SectionAlignment);

  Bytes Out(FileSize, 0);
  Out[0] = 'M';
  Out[1] = 'Z';
  Put(Out, 0x3C, PeOffset, 4);
  Put(Out, PeOffset, 0x00004550, 4);  // "PE\0\0"
  const std::uint64_t Coff = PeOffset + 4;
  Put(Out, Coff, MachineRiscv64, 2);
  Put(Out, Coff + 2, Sections.size(), 2);
  Put(Out, Coff + 16, OptionalHeaderBytes, 2);
  Put(Out, Coff + 18, ExecutableImage | LargeAddressAware, 2);

  std::uint64_t CodeSize = 0, DataSize = 0, CodeBase = 0;
  for (std::size_t I = 0; I < Sections.size(); ++I) {
    const Section &S = Sections[I];
    if ((S.Characteristics & ContainsCode) != 0) {
      if (CodeSize == 0) CodeBase = S.Address;
      CodeSize += AlignUp(S.Data.size(), FileAlignment);
    } else {
      DataSize += AlignUp(S.Data.size(), FileAlignment);
    }
  }
  const std::uint64_t Optional = Coff + CoffHeaderBytes;
  Put(Out, Optional, 0x20B, 2);  // PE32+
  Put(Out, Optional + 4, CodeSize, 4);
  Put(Out, Optional + 8, DataSize, 4);
  Put(Out, Optional + 16, In.Entry + Shift, 4);
  Put(Out, Optional + 20, CodeBase, 4);
  Put(Out, Optional + 24, Options.ImageBase, 8);
  Put(Out, Optional + 32, SectionAlignment, 4);
  Put(Out, Optional + 36, FileAlignment, 4);
  Put(Out, Optional + 56, ImageSize, 4);
  Put(Out, Optional + 60, HeadersSize, 4);
  Put(Out, Optional + 68, Options.Subsystem, 2);
  Put(Out, Optional + 70, DynamicBase | NxCompatible, 2);
  Put(Out, Optional + 72, 0x100000, 8);  // stack reserve
  Put(Out, Optional + 80, 0x1000, 8);    // stack commit
  Put(Out, Optional + 88, 0x100000, 8);  // heap reserve
  Put(Out, Optional + 96, 0x1000, 8);    // heap commit
  Put(Out, Optional + 108, 16, 4);       // data directories
  if (!Reloc.empty()) {
    Put(Out, Optional + 112 + 8 * BaseRelocationDirectory, RelocAddress, 4);
    Put(Out, Optional + 116 + 8 * BaseRelocationDirectory, Reloc.size(), 4);
  }

  for (std::size_t I = 0; I < Sections.size(); ++I) {
    const Section &S = Sections[I];
    const std::uint64_t Header = SectionTable + I * SectionHeaderBytes;
    for (unsigned C = 0; C < 8 && S.Name[C] != 0; ++C) Out[Header + C] = static_cast<std::uint8_t>(S.Name[C]);
    Put(Out, Header + 8, S.VirtualSize, 4);
    Put(Out, Header + 12, S.Address, 4);
    Put(Out, Header + 16, AlignUp(S.Data.size(), FileAlignment), 4);
    Put(Out, Header + 20, RawOffsets[I], 4);
    Put(Out, Header + 36, S.Characteristics, 4);
    std::copy(S.Data.begin(), S.Data.end(), Out.begin() + static_cast<std::ptrdiff_t>(RawOffsets[I]));
  }
  return Out;
}

}  // namespace

Result Convert(const Bytes &Elf, const Options &Options) {
  Result Out;
  if (Options.ImageBase % 0x10000 != 0) {
    Out.Error = "the image base " + Hex(Options.ImageBase) + " is not a multiple of 64 KiB";
    return Out;
  }
  Reader R(Elf);
  Input In;
  std::uint64_t ProgramHeaders = 0;
  std::uint16_t Count = 0;
  std::vector<Segment> Dynamic;
  Out.Error = ReadHeader(R, Elf, &ProgramHeaders, &Count, &In.Entry);
  if (Out.Error.empty()) Out.Error = ReadSegments(R, ProgramHeaders, Count, &In, &Dynamic);
  if (Out.Error.empty() && !Dynamic.empty()) Out.Error = ReadRelocations(R, Dynamic.front(), &In);
  if (Out.Error.empty() && R.Failed) Out.Error = "truncated: a header or table runs past the end of the file";
  if (Out.Error.empty()) {
    const Segment &Last = In.Segments.back();
    if (Last.Address + Last.MemorySize - In.Segments.front().Address + 2 * SectionAlignment > 0xFFFFFFFFull)
      Out.Error = "the segments span more than a PE image can";
  }
  if (Out.Error.empty()) {
    bool EntryInCode = false;
    for (const Segment &S : In.Segments) EntryInCode = EntryInCode || ((S.Flags & Execute) != 0 && In.Entry >= S.Address && In.Entry < S.Address + S.MemorySize);
    if (!EntryInCode) Out.Error = "the entry point " + Hex(In.Entry) + " is in no executable segment";
  }
  if (!Out.Error.empty()) return Out;
  Out.Image = WriteImage(Elf, In, Options);
  return Out;
}

}  // namespace elf_to_pe
