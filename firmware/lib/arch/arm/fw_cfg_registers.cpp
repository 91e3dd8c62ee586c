// The firmware configuration device on QEMU's virt board, the same window
// for 32-bit ARM as for AArch64: the 8-bit data register at offset 0 and
// the 16-bit selector register, big-endian, at offset 8.
#include "arch.h"

namespace {

constexpr UINTN WindowBase = 0x09020000;
constexpr UINTN DataRegister = WindowBase + 0;
constexpr UINTN SelectorRegister = WindowBase + 8;

}  // namespace

void FwCfgSelect(UINT16 Item) {
  *reinterpret_cast<volatile UINT16 *>(SelectorRegister) = __builtin_bswap16(Item);
}

UINT8 FwCfgReadByte() { return *reinterpret_cast<volatile UINT8 *>(DataRegister); }
