// The text screen and the terminal behind it.
//
// The console variants draw into a cell grid of 80 columns by up to 50
// rows.  When the terminal is running (term_start) the grid is shown
// through ncursesw; without it (unit tests) the grid is only kept in
// memory, and keys come from a script.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_MAX_ROWS = 50;

// What keeps the program from showing its screen: no terminal on
// standard input or output, no TERM, or a TERM that ncurses does not
// know or that cannot place the cursor (dumb, hard-copy).  Touches
// neither the terminal nor any file.
enum TermProblem { TERM_USABLE, TERM_NOT_A_TERMINAL, TERM_UNSET, TERM_UNUSABLE };
TermProblem term_check_usable();

// Take over the terminal (no alternate screen, raw keys, ESC at once).
// When standard input or output is not a terminal, nothing is drawn and
// keys are read as plain bytes from standard input; its end counts as a
// hang-up (see term_set_hangup_hook).
void term_start();
// Give the terminal back for good; the grid's last picture stays visible.
// Safe to call more than once; also run at process exit and on a fatal
// signal.
void term_finish();
// Give the terminal back for a child process and take it again after;
// term_resume redraws the whole grid.
void term_suspend();
void term_resume();
bool term_running();
// Rows of the real terminal (0 when unknown).
int term_rows();

// Writes text meant for "standard output" of the console: escape
// sequences (cursor position, erase, attributes) and plain Shift_JIS
// text are interpreted into the grid by a minimal ANSI console; unknown
// sequences are ignored.  Works with and without a running terminal.
void console_write(const char* bytes);

// SIGHUP and SIGTERM only set a flag; the next key wait sees it, calls
// this hook (meant to save pending writings), gives the terminal back
// and ends the process with exit code 1.  A lost terminal (end of input,
// read error) takes the same road.  While the hook runs, get_key
// returns KEY_ESC at once.
void term_set_hangup_hook(void (*hook)());

// A fixed clock for tests (and reproducible files): read_date_time then
// reports this moment instead of the system time.  year is the full
// calendar year.  term_clear_fake_time goes back to the real clock.
void term_set_fake_time(int year, int month, int day, int hour, int minute,
                        int second);
void term_clear_fake_time();

// Test access to the grid (1-based column and row).
// The row's characters as Shift_JIS bytes, blank cells as blanks: always
// 80 bytes, byte i belonging to column i + 1 (a double-width character
// gives its two bytes for its two cells).  Cells that hold no showable
// character (code 0, control bytes, a lone half of a double-width
// character) read as blanks.  Rows outside 1..50 read as "".
std::string screen_row_text(int y);
// true when the cell is drawn in reverse video.
bool screen_cell_reverse(int x, int y);
// Blank the grid, cursor home, the FM/OTHER escape console back to its
// start state (screen_reset in console/screen.h also drops the keys).
void term_grid_reset();
// Where the console cursor stands (1-based; the place the terminal's
// cursor is shown at).
int screen_cursor_x();
int screen_cursor_y();
// Whether the terminal cursor is to be shown (set_cursor_visible).
bool screen_cursor_shown();

// Keys for tests: codes that get_key returns, in order, one per call,
// not discarded by the flush at the start of get_key.  When the script
// runs dry without a terminal, get_key returns KEY_ESC (and aborts after
// a long run of them, so that a test can never hang).
void term_script_keys(const std::vector<uint16_t>& codes);
// How many scripted keys are still waiting.
int term_script_pending();
// Bytes as a terminal would send them (UTF-8 text, escape sequences),
// for tests of the key translation without a terminal: they arrive
// while the next get_key waits, all at once, so that the flush at the
// start of the following get_key drops what that call did not use.
// When they are used up, get_key returns KEY_ESC.  Scripted keys come
// first.
void term_feed_keys(const std::string& bytes);
