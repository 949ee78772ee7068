// A terminal too small for the picture: instead of a cut-off screen
// whose dialogs and help pages lie out of sight while they still take
// keys, one centred line says what size is needed.  The caller keeps the
// picture and draws it whole once the terminal is large enough.
#include <curses.h>

#include <cwchar>

#include "platform/term_internal.h"
#include "platform/terminal.h"

bool term_too_small(int rows_needed) { return COLS < SCREEN_COLUMNS || LINES < rows_needed; }

// The notice on an otherwise blank terminal, the cursor hidden, and
// below it how to leave.  A terminal too narrow even for the notice gets
// its short form.
void draw_size_notice(int rows_needed) {
  wchar_t text[96];
  swprintf(text, sizeof text / sizeof text[0], L"端末を %dx%d 以上の大きさにして下さい（今 %dx%d）",
           SCREEN_COLUMNS, rows_needed, COLS, LINES);
  int width = wcswidth(text, sizeof text / sizeof text[0]);
  if (width < 0 || width > COLS) {
    swprintf(text, sizeof text / sizeof text[0], L"%dx%d", SCREEN_COLUMNS, rows_needed);
    width = static_cast<int>(wcslen(text));
  }
  const wchar_t* leave = L"q か ESC で終了します (q/ESC: quit)";
  int leave_width = wcswidth(leave, 64);
  if (leave_width < 0 || leave_width > COLS) leave = L"q: quit", leave_width = 7;
  werase(stdscr);
  int x = COLS > width ? (COLS - width) / 2 : 0;
  int y = LINES > 1 ? (LINES - 1) / 2 : 0;
  mvwaddnwstr(stdscr, y, x, text, COLS - x);
  if (y + 2 < LINES) {
    int lx = COLS > leave_width ? (COLS - leave_width) / 2 : 0;
    mvwaddnwstr(stdscr, y + 2, lx, leave, COLS - lx);
  }
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
}
