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

// Take over the terminal (no alternate screen, raw keys, ESC at once).
void term_start();
// Give the terminal back for good; the grid's last picture stays visible.
void term_finish();
// Give the terminal back for a child process and take it again after;
// term_resume redraws the whole grid.
void term_suspend();
void term_resume();
bool term_running();
// Rows of the real terminal (25 when unknown).
int term_rows();

// Test access to the grid (1-based column and row).
// The row's characters as Shift_JIS bytes, blank cells as blanks.
std::string screen_row_text(int y);
// true when the cell is drawn in reverse video.
bool screen_cell_reverse(int x, int y);
// Blank the grid (also resets the FM/OTHER escape console state).
void screen_reset();

// Keys for tests: codes that get_key returns, in order, one per call,
// not discarded by the flush at the start of get_key.  When the script
// runs dry without a terminal, get_key returns KEY_ESC (and aborts after
// a long run of them, so that a test can never hang).
void term_script_keys(const std::vector<uint16_t>& codes);
// How many scripted keys are still waiting.
int term_script_pending();
