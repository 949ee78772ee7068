// Screen output: every drawing goes through these five operations, each
// with a variant per machine kind.  Positions are 1-based, column first.
#pragma once

constexpr int ATTR_NORMAL = 0xE1;
constexpr int ATTR_REVERSE = 0xE5;

void put_text(int x, int y, const char* text, int attr);
void clear_screen();
void clear_span(int first, int last, int y);
void set_cursor_visible(int mode);
int detect_line_count();

// A fresh screen for the next test: the grid blanked (term_grid_reset),
// and the scripted keys and queued keystrokes a previous one left over
// dropped.
void screen_reset();

// Sends an escape sequence to the console (FM and OTHER kinds).
void console_out(const char* text);
