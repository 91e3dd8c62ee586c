// The help screen: every key the browser takes, as ? and F1 show it.
#include "browser.h"
#include "frame_rows.h"

namespace {

struct HelpLine {
  const char *Keys;
  const char *What;
};

constexpr HelpLine kHelp[] = {
    {"Up, Down, k, j", "move the selection one row"},
    {"PgUp, PgDn", "move it one screen"},
    {"Home, End", "to the first row, to the last"},
    {"Enter, Right", "open a volume or directory, or show a file's details"},
    {"an image's details", "Up/Down: choose an action; Enter: do it; else back"},
    {"Bksp, Del, Esc, Left", "back up one directory, or from a file to its directory"},
    {"letters, digits", "go to the next name that starts with what was typed"},
    {"", "(kept a second; F H J K Q R begin none: use /)"},
    {"/", "search: go to a name holding the text as it is typed;"},
    {"", "Up/Down: match before/after; Enter keeps, Esc undoes"},
    {"R, F5", "list the directory or the volumes again, and repaint"},
    {"Ctrl-L", "repaint the whole screen"},
    {"F", "show only .efi files, or all files again"},
    {"H", "hide directories named as the selected one, or stop"},
    {"?, F1", "this help"},
    {"Q", "leave the browser"},
};

// Each line fits an 80-column screen uncut: 2 + 22 + at most 54.
constexpr UINTN kKeysWidth = 22;

}  // namespace

void Browser::DrawHelp(ScreenFrame &Frame) const {
  ScreenLine Title;
  Title.Add("FileBrowser - keys");
  SetRow(Frame, 0, Title);
  UINTN Row = 2;
  // The rows between the title and the keys at the bottom.
  for (const HelpLine &Line : kHelp) {
    if (Row + 1 >= Frame.Rows) break;
    ScreenLine Out;
    Out.AddSpaces(2);
    AddAsciiField(Out, Line.Keys, kKeysWidth);
    Out.Add(Line.What);
    SetRow(Frame, Row++, Out);
  }
}
