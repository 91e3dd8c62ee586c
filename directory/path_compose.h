// Full paths of directory entries.
#pragma once

#include "../driver/instance.h"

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
  CHAR16 *Compose(const CHAR16 *Name, UINTN NameUnits, UINTN *PathUnits) const;

 private:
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
