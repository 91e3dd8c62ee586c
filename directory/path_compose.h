// Full paths of directory entries.
#pragma once

#include "../driver/instance.h"
#include "../support/pool.h"

// DirectoryPath joined with Name by one "\" (none after the root "\"), with
// "." and ".." segments folded in one left-to-right pass. A "." or ".."
// segment at the very end stays, and so does one that directly follows a
// folded "..": the file system resolves what is left. Returns a new pool
// text the caller owns, or NULL when the pool runs out. Neither input may be
// NULL; neither is changed.
CHAR16 *ComposeChildPath(const CHAR16 *DirectoryPath, const CHAR16 *Name);

// The paths of every entry of one directory. Their directory part is the
// same for all of them, so it is joined and folded once here instead of
// once per entry. A name holds no "\" when it comes from a file system
// record; one that does (the folding could then reach back into the
// directory part) takes the full ComposeChildPath, and so does a directory
// path too long for the prefix kept here.
class ChildPathComposer {
 public:
  // DirectoryPath must outlive the composer and stay unchanged.
  explicit ChildPathComposer(const CHAR16 *DirectoryPath);
  ChildPathComposer(const ChildPathComposer &) = delete;
  ChildPathComposer &operator=(const ChildPathComposer &) = delete;

  // The same text in the same 2d + 2m + 6 byte block, zero behind the text,
  // as ComposeChildPath(DirectoryPath, Name), from one allocation. Name has
  // NameUnits units before its terminator. PathUnits receives the length of
  // the result. NULL when the pool runs out; the caller owns the result.
  // Always inline: a listing calls it for every entry.
  [[gnu::always_inline]] CHAR16 *Compose(const CHAR16 *Name, UINTN NameUnits, UINTN *PathUnits) const {
    if (!HasPrefix_ || HoldsSeparator(Name, NameUnits)) return ComposeWhole(Name, PathUnits);
    const UINTN Bytes = 2 * DirectoryUnits_ + 2 * NameUnits + 6;
    auto *Path = static_cast<CHAR16 *>(PoolAllocate(Bytes));
    if (Path == nullptr) return nullptr;
    // The prefix is at most d + 1 units, so the block has room for the
    // name, its terminator and one unit more.
    CopyBytesInline(Path, Prefix_, PrefixUnits_ * sizeof(CHAR16));
    CopyBytesInline(Path + PrefixUnits_, Name, NameUnits * sizeof(CHAR16));
    const UINTN Units = PrefixUnits_ + NameUnits;
    ZeroBytesInline(Path + Units, Bytes - Units * sizeof(CHAR16));
    *PathUnits = Units;
    return Path;
  }

 private:
  static bool HoldsSeparator(const CHAR16 *Text, UINTN Units) {
    for (UINTN I = 0; I < Units; ++I) {
      if (Text[I] == u'\\') return true;
    }
    return false;
  }
  // ComposeChildPath itself, and the length of its result.
  CHAR16 *ComposeWhole(const CHAR16 *Name, UINTN *PathUnits) const;

  // Units of the longest directory path whose prefix is kept: far beyond
  // the paths a front end walks.
  static constexpr UINTN PrefixRoom = 512;

  const CHAR16 *Directory_;
  UINTN DirectoryUnits_;
  bool HasPrefix_ = false;
  UINTN PrefixUnits_ = 0;
  // The directory path and its separator, folded: what every child path
  // starts with.
  CHAR16 Prefix_[PrefixRoom];
};
