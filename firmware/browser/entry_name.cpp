#include "entry_name.h"

const CHAR16 *EntryOwnName(const BROWSE_FILE_CONTEXT &Entry) {
  if (Entry.FileName != nullptr) return Entry.FileName;
  if (Entry.Path == nullptr) return nullptr;
  const CHAR16 *Name = Entry.Path;
  for (const CHAR16 *Unit = Entry.Path; *Unit != 0; ++Unit) {
    if (*Unit == u'\\') Name = Unit + 1;
  }
  return Name;
}

bool IsDotEntry(const BROWSE_FILE_CONTEXT &Entry) {
  const CHAR16 *Name = EntryOwnName(Entry);
  if (Name == nullptr || Name[0] != u'.') return false;
  return Name[1] == 0 || (Name[1] == u'.' && Name[2] == 0);
}
