#include "name_filters.h"

#include "../driver/support.h"

namespace {

CHAR16 FoldLetter(CHAR16 Unit) { return (Unit >= u'a' && Unit <= u'z') ? static_cast<CHAR16>(Unit - 0x20) : Unit; }

bool SameFolded(const CHAR16 *A, const CHAR16 *B, UINTN Units) {
  for (UINTN I = 0; I < Units; ++I) {
    if (FoldLetter(A[I]) != FoldLetter(B[I])) return false;
  }
  return true;
}

}  // namespace

bool FileNamePassesSuffix(const CHAR16 *Name, UINTN NameUnits, const CHAR16 (&Suffix)[FileSuffixFilterUnits]) {
  if (NameUnits == 0) return false;
  UINTN SuffixUnits = TextLengthWithin(Suffix, FileSuffixFilterUnits);
  if (SuffixUnits >= NameUnits) return false;
  return SameFolded(Name + NameUnits - SuffixUnits, Suffix, SuffixUnits);
}

bool DirectoryNameIsExcluded(const CHAR16 *Name, UINTN NameUnits, const CHAR16 (&Excluded)[DirectoryNameFilterUnits]) {
  if (TextLengthWithin(Excluded, DirectoryNameFilterUnits) != NameUnits) return false;
  return SameFolded(Name, Excluded, NameUnits);
}
