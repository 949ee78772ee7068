// Whether the terminal can show the program at all, asked before it is
// taken over: both standard input and standard output must be a
// terminal, and TERM must name a terminal type ncurses knows that can
// place the cursor.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/terminal.h"

TermProblem term_check_usable() {
  if (!isatty(0) || !isatty(1)) return TERM_NOT_A_TERMINAL;
  const char* type = std::getenv("TERM");
  if (!type || !*type) return TERM_UNSET;
  int err = 0;
  if (setupterm(type, 1, &err) != OK) return TERM_UNUSABLE;
  const char* move = tigetstr("cup");
  bool usable = move && move != reinterpret_cast<char*>(-1) && *move &&
                tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  del_curterm(cur_term);
  return usable ? TERM_USABLE : TERM_UNUSABLE;
}
