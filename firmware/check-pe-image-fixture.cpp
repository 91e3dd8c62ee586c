// What check-pe-image.sh must refuse, compiled by check-pe-image-test.sh
// without -mgeneral-regs-only or -mfpu=none: record copies and a loop the
// compiler turns into vector instructions, and, with FLOATING_POINT
// defined, a floating-point multiplication (built with only the general
// registers it would need the soft-float helpers no image links).
using Size = decltype(sizeof 0);

extern "C" {
void *memcpy(void *Destination, const void *Source, Size Count) {
  auto *To = static_cast<unsigned char *>(Destination);
  const auto *From = static_cast<const unsigned char *>(Source);
  while (Count-- > 0) *To++ = *From++;
  return Destination;
}
void *memmove(void *Destination, const void *Source, Size Count) { return memcpy(Destination, Source, Count); }
void *memset(void *Buffer, int Value, Size Count) {
  auto *To = static_cast<unsigned char *>(Buffer);
  while (Count-- > 0) *To++ = static_cast<unsigned char>(Value);
  return Buffer;
}
int _fltused = 0;
}

struct Record {
  unsigned long long Words[8];
};

Record Kept;
unsigned Sums[256], Parts[256];
// An absolute address of the image in its data, with its fixup, among
// initialised data.
Record *volatile KeptAddress = &Kept;
volatile unsigned Numbers[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
#ifdef FLOATING_POINT
volatile double Scale = 1.5;
#endif

extern "C" unsigned long long efi_main(void *, Record *Given) {
  Record Copy = *Given;
  Copy.Words[3] += 1;
  Kept = Copy;
  for (int I = 0; I < 256; ++I) Sums[I] += Parts[I] * 3;
  unsigned long long Result = KeptAddress->Words[1] + Sums[7] + Numbers[Copy.Words[2] & 15];
#ifdef FLOATING_POINT
  Result += static_cast<unsigned>(Scale * static_cast<int>(Given->Words[0]));
#endif
  return Result;
}
