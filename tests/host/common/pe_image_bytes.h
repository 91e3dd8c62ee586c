// The headers of a PE/COFF image as bytes, laid out from the PE/COFF
// specification field by field, for files the tests hand to code that
// judges images. Only the fields UEFI firmware looks at before it loads an
// image are set; the rest are zero.
#pragma once

#include <cstdint>
#include <string>

struct PeImageShape {
  uint16_t Machine = 0x8664;
  uint16_t Magic = 0x20B;
  uint16_t Subsystem = 10;
  uint32_t NewHeaderOffset = 0x80;        // e_lfanew
  uint16_t SizeOfOptionalHeader = 0xF0;   // PE32+'s with 16 data directories
  uint32_t Signature = 0x00004550;        // "PE\0\0"
  size_t FileSize = 0x200;                // at least the headers; 0: cut right after them
};

inline void PutLittleEndian(std::string &Out, size_t Offset, uint64_t Value, int Bytes) {
  if (Out.size() < Offset + Bytes) Out.resize(Offset + Bytes, '\0');
  for (int I = 0; I < Bytes; ++I) Out[Offset + I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
}

// "MZ", e_lfanew at 0x3C, then at e_lfanew the signature, the COFF file
// header (Machine at 0, SizeOfOptionalHeader at 16) and the optional header
// (Magic at 0, Subsystem at 68), padded or cut to FileSize.
inline std::string PeImageBytes(const PeImageShape &Shape = {}) {
  std::string Out(0x40, '\0');
  Out[0] = 'M';
  Out[1] = 'Z';
  PutLittleEndian(Out, 0x3C, Shape.NewHeaderOffset, 4);
  const size_t Pe = Shape.NewHeaderOffset;
  PutLittleEndian(Out, Pe, Shape.Signature, 4);
  PutLittleEndian(Out, Pe + 4, Shape.Machine, 2);
  PutLittleEndian(Out, Pe + 4 + 16, Shape.SizeOfOptionalHeader, 2);
  const size_t Optional = Pe + 24;
  PutLittleEndian(Out, Optional, Shape.Magic, 2);
  PutLittleEndian(Out, Optional + 68, Shape.Subsystem, 2);
  const size_t Headers = Optional + Shape.SizeOfOptionalHeader;
  if (Out.size() < Headers) Out.resize(Headers, '\0');
  Out.resize(Shape.FileSize == 0 ? Headers : Shape.FileSize, '\0');
  return Out;
}
