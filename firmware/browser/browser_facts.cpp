// What a directory's rows show besides names (EntryFacts): read from the
// files for the rows on the screen, after the rows are drawn, and kept with
// the list. The driver's entries carry no size or time, and asking every
// file of a large directory before showing it would cost an open and a
// GetInfo per entry where a person waits for the list.
#include "browser.h"

#include "support/pool.h"

bool Browser::ReadShownFacts() {
  if (View_ != BrowserView::Directory || Depth_ == 0 || HelpShown_) return false;
  EntryRows &Rows = Levels_[Depth_ - 1].Entries;
  BROWSE_ENTRY *Volume = CurrentVolume();
  if (Rows.RowCount == 0 || Volume == nullptr) return false;
  if (!Rows.Facts) {
    // Zeroed: nothing known. Without it the rows show their names only.
    Rows.Facts.Reset(static_cast<EntryFacts *>(PoolAllocateZeroed(Rows.RowCount * sizeof(EntryFacts))));
    if (!Rows.Facts) return false;
  }
  bool Any = false;
  UINTN End = Rows.Top + ListRows();
  for (UINTN Row = Rows.Top; Row < End && Row < Rows.RowCount; ++Row) {
    const BROWSE_ENTRY *Entry = Rows.Rows[Row];
    EntryFacts &Facts = Rows.Facts[Row];
    if (Entry == nullptr || Facts.Known) continue;
    FileDetails Details = ReadFileDetails(Volume->Context.FileHandle, Entry->Context.Path, ImageHeaders::Skip);
    Facts.Known = true;
    Facts.Status = Details.Status;
    Facts.Size = Details.Size;
    Facts.Modified = Details.Modified;
    Any = true;
  }
  return Any;
}
