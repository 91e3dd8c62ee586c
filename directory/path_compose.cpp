#include "path_compose.h"

#include "../driver/support.h"

namespace {

constexpr CHAR16 Separator = u'\\';
constexpr CHAR16 Dot = u'.';

// Moves the text from Source, terminator included, down to Destination and
// clears the units it vacates, so the block behind the text stays zero.
void MoveTextDown(CHAR16 *Destination, const CHAR16 *Source) {
  const CHAR16 *OldEnd = Source + TextLength(Source);
  do {
    *Destination++ = *Source;
  } while (*Source++ != 0);
  while (Destination < OldEnd) *Destination++ = 0;
}

void FoldDotSegments(CHAR16 *Text) {
  CHAR16 *Kept = Text;  // the separator that opened the last segment kept
  CHAR16 *At = Text;
  while (*At != 0) {
    if (*At != Separator) {
      ++At;
      continue;
    }
    if (At[1] != Dot) {
      Kept = At++;
      continue;
    }
    if (At[2] == Dot && At[3] == Separator) {
      // "\..\": drop it together with the segment that began at Kept.
      MoveTextDown(Kept, At + 3);
      At = Kept + 1;
      continue;
    }
    if (At[2] == Separator) {
      // "\.\": drop the "\.".
      MoveTextDown(At, At + 2);
      At = Kept + 1;
      continue;
    }
    // A trailing "." or "..", or a name that only begins with dots.
    Kept = At++;
  }
}

// The join of ComposeChildPath: the root gets no second separator.
bool IsRoot(const CHAR16 *Text) { return Text[0] == Separator && Text[1] == 0; }

}  // namespace

CHAR16 *ComposeChildPath(const CHAR16 *DirectoryPath, const CHAR16 *Name) {
  UINTN DirectoryUnits = TextLength(DirectoryPath);
  UINTN NameUnits = TextLength(Name);
  // One unit more than the longest join needs; the folding only shortens.
  auto *Path = static_cast<CHAR16 *>(PoolAllocateZeroed(2 * DirectoryUnits + 2 * NameUnits + 6));
  if (Path == nullptr) return nullptr;

  TextAppend(Path, DirectoryPath);
  if (!IsRoot(Path)) TextAppend(Path, u"\\");
  TextAppend(Path, Name);
  FoldDotSegments(Path);
  return Path;
}

// Folding runs left to right and looks at most three units ahead of a
// separator. Of the separator that ends the prefix it only asks whether a
// "." follows; behind it a name without "\" holds no further separator, so
// nothing in the name removes a segment, and the prefix folds alike with
// or without the name behind it.
ChildPathComposer::ChildPathComposer(const CHAR16 *DirectoryPath)
    : Directory_(DirectoryPath), DirectoryUnits_(TextLength(DirectoryPath)) {
  // The directory path, a separator and the terminator.
  if (DirectoryUnits_ + 2 > PrefixRoom) return;
  CopyBytes(Prefix_, DirectoryPath, (DirectoryUnits_ + 1) * sizeof(CHAR16));
  if (!IsRoot(Prefix_)) {
    Prefix_[DirectoryUnits_] = Separator;
    Prefix_[DirectoryUnits_ + 1] = 0;
  }
  FoldDotSegments(Prefix_);
  PrefixUnits_ = TextLength(Prefix_);
  HasPrefix_ = true;
}

CHAR16 *ChildPathComposer::ComposeWhole(const CHAR16 *Name, UINTN *PathUnits) const {
  CHAR16 *Path = ComposeChildPath(Directory_, Name);
  if (Path != nullptr) *PathUnits = TextLength(Path);
  return Path;
}
