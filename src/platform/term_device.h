// The machine stand-ins the console drives: the text cell grid (the
// video memory every machine kind writes into), the terminal's key
// events and what each machine's keyboard makes of them, and the raw
// terminal input.  Part of the terminal stand-in (terminal.cpp and the
// term_*.cpp sources); the console's screen and keyboard sources are the
// only users outside it.
#pragma once
#include <cstdint>
#include <string>

// ---- The cell grid -------------------------------------------------------

// One screen cell.  A double-width character occupies two cells: the
// left one (CELL_LEFT) and the right one (CELL_RIGHT), both holding the
// byte pair.  A single cell holds one byte; byte 0 is a blank.
enum CellKind : uint8_t { CELL_SINGLE = 0, CELL_LEFT = 1, CELL_RIGHT = 2 };
enum : uint8_t { CELL_REVERSE = 1, CELL_BOLD = 2, CELL_HIDDEN = 4 };

struct Cell {
  uint8_t b0;
  uint8_t b1;
  uint8_t kind;
  uint8_t flags;
};

constexpr int GRID_CELLS = 80 * 50;

// The cell at a linear index ((row - 1) * 80 + column - 1), or nullptr
// past the grid.  Writing through it must be followed by grid_touch.
Cell* grid_at(int index);
// Marks the row of a linear index as changed (for the terminal redraw).
void grid_touch(int index);
// Stores a single-byte cell / a double-width pair (left at index, right
// at index + 1, which may be the next row) / a blank.  Out of range
// cells are dropped.
void grid_put_single(int index, uint8_t byte, uint8_t flags);
void grid_put_pair(int index, uint8_t lead, uint8_t trail, uint8_t flags);
// The number of rows the screen has now (LINE, kept within 1..50;
// 25 while it is not set).
int grid_lines();
// Changed-row tracking for the renderer.
bool grid_row_dirty(int y);
void grid_clear_dirty(int y);
void grid_mark_all_dirty();

// Console cursor and cursor visibility shared by the escape console,
// the DOSV string write and the renderer.
struct ConsoleCursor {
  int x;  // 1..80
  int y;  // 1..50
  bool shown;
};
extern ConsoleCursor console_cursor;
// Resets the escape interpreter (parser state and attributes).
void escape_console_reset();

// Pushes the grid's changes to the terminal when it is running.
void term_output_changed();
// The running terminal has fewer than 80 columns or rows_needed rows.
bool term_too_small(int rows_needed);
// Shows only the centred line with the size needed.
void draw_size_notice(int rows_needed);

// ---- Terminal keys ---------------------------------------------------------

// One key event decoded from the terminal's byte stream.
enum TermKeyName : uint8_t {
  TK_NONE = 0,  // nothing (an unknown or ignored sequence)
  TK_CHAR,      // an ordinary character: bytes[0..count) in Shift_JIS
  TK_UP, TK_DOWN, TK_LEFT, TK_RIGHT,
  TK_PAGE_UP, TK_PAGE_DOWN,
  TK_HOME, TK_END, TK_INSERT, TK_DELETE,
  TK_FUNCTION,  // function key, number in fkey
};
enum : uint8_t { TM_SHIFT = 1, TM_ALT = 2, TM_CTRL = 4 };

struct TermKey {
  TermKeyName name;
  uint8_t mods;
  uint8_t fkey;
  uint8_t count;     // TK_CHAR: 1 or 2 Shift_JIS bytes
  uint8_t bytes[2];
};

// Decodes one key from the start of buf.  Returns the number of bytes
// used (at least 1 when len > 0), or 0 when buf holds only the start of
// a longer sequence and more bytes may follow (complete = false).  With
// complete = true (no more bytes are coming) an unfinished sequence is
// decoded as far as it goes: a lone ESC is the ESC key.
int decode_term_key(const uint8_t* buf, int len, bool complete, TermKey* key);

// ---- What each machine's keyboard delivers ---------------------------------

// One keystroke as a PC-98 keyboard BIOS reports it.
struct Pc98Stroke {
  uint8_t status;  // 01h SHIFT, 08h GRPH, 10h CTRL
  uint8_t scan;
  uint8_t ch;
};
// FM: a console character with the keyboard BIOS shift bits.
struct FmStroke {
  uint8_t status;  // 04h SHIFT, 10h CTRL
  uint8_t ch;
};
// DOSV: console bytes (0 then the scan code for an extended key) with
// the BIOS shift state (01h/02h SHIFT, 04h CTRL, 08h ALT).
struct DosvStroke {
  uint8_t state;
  uint8_t ch;
};

// Terminal key -> machine keystrokes (out arrays hold at least 2).
// Return the number produced (0: the machine has no such key).
int pc98_strokes(const TermKey& key, Pc98Stroke* out);
int fm_strokes(const TermKey& key, FmStroke* out);
int dosv_strokes(const TermKey& key, DosvStroke* out);

// Machine keystroke -> get_key code.  pc98: 0 means "keep polling".
// dosv: -1 means "an extended key was announced, read on"; any other
// value (0 included) is the result.
uint16_t pc98_key_code(const Pc98Stroke& s);
uint16_t fm_key_code(const FmStroke& s);
int dosv_key_code(bool& extended_pending, const DosvStroke& s);
// A-Z to a-z, everything else unchanged.
inline uint8_t key_lower(uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 0x20) : c;
}

// ---- Raw terminal input (terminal.cpp) -------------------------------------

// Waits up to timeout_ms for input and appends what arrived to the raw
// byte queue.  false when the input is gone (end of file, read error).
bool term_read_input(int timeout_ms);
// Raw input bytes not yet decoded.
extern std::string term_raw_input;
// Whether a key source exists (terminal or piped standard input).
bool term_has_input();
// Handles a pending window-size change or hang-up; called by the key
// wait loop.  Does not return after a hang-up.
void term_poll_events();
// Drops every byte the terminal has delivered so far.
void term_discard_input();
// Bytes given to term_feed_keys and not yet taken.
bool term_fed_pending();
// Moves the fed bytes into the raw queue; false when there were none.
bool term_take_fed();
// The hang-up end: hook, terminal given back, exit code 1.
[[noreturn]] void term_hangup();
// The hang-up hook is running: get_key must not wait.
bool term_in_hangup();
