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

}  // namespace

CHAR16 *ComposeChildPath(const CHAR16 *DirectoryPath, const CHAR16 *Name) {
  UINTN DirectoryUnits = TextLength(DirectoryPath);
  UINTN NameUnits = TextLength(Name);
  // One unit more than the longest join needs; the folding only shortens.
  auto *Path = static_cast<CHAR16 *>(PoolAllocateZeroed(2 * DirectoryUnits + 2 * NameUnits + 6));
  if (Path == nullptr) return nullptr;

  TextAppend(Path, DirectoryPath);
  if (!(Path[0] == Separator && Path[1] == 0)) TextAppend(Path, u"\\");
  TextAppend(Path, Name);
  FoldDotSegments(Path);
  return Path;
}
