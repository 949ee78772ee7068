// A minimal ANSI console of our own: what the program writes to its
// "standard output" (the FM and OTHER drawing, the cursor parking, the
// mode sequences) is interpreted into the cell grid.
//
// Understood: cursor position (H, f), cursor moves (A B C D), save and
// restore (s u), erase screen (J), erase in line (K), attributes (m: 0
// reset, 1 bold, 7 reverse, 8 concealed, 22/27/28 their ends, colours
// ignored), cursor on/off (FM "\x1b[0v"/"\x1b[1v", "\x1b[>5l"/"h",
// "\x1b[?25h"/"l").  Every other sequence is read to its end and
// ignored.  Plain text is Shift_JIS: a double-byte pair takes two cells;
// a lead byte followed by a non-trail byte is dropped.  Writing past
// column 80 wraps (deferred until the next character, as terminals do),
// a line feed at the last row scrolls the rows 1..LINE.
#include <cstring>

#include "core/sjis.h"
#include "platform/term_internal.h"
#include "platform/terminal.h"

namespace {

enum EscState { ES_TEXT, ES_ESC, ES_CSI };

constexpr int MAX_PARAMS = 16;

struct EscapeConsole {
  EscState state;
  int params[MAX_PARAMS];
  int param_count;
  bool param_started;
  char marker;         // private marker ('>', '?', '=', '<') or 0
  uint8_t attr;        // CELL_* flags for new text
  bool wrap_pending;   // the last write reached column 80
  int lead;            // pending Shift_JIS lead byte, -1 when none
  int saved_x, saved_y;
};

EscapeConsole con = {ES_TEXT, {}, 0, false, 0, 0, false, -1, 1, 1};

int index_of(int x, int y) { return (y - 1) * SCREEN_COLUMNS + (x - 1); }

// Blank cells from (x1, y) to (x2, y), both inclusive.
void erase_cells(int y, int x1, int x2) {
  if (y < 1 || y > SCREEN_MAX_ROWS) return;
  if (x1 < 1) x1 = 1;
  if (x2 > SCREEN_COLUMNS) x2 = SCREEN_COLUMNS;
  for (int x = x1; x <= x2; x++) grid_put_single(index_of(x, y), 0, 0);
}

// Rows 2..LINE move up one row, the last row becomes blank.
void scroll_up() {
  int lines = grid_lines();
  for (int y = 1; y < lines; y++) {
    for (int x = 1; x <= SCREEN_COLUMNS; x++) {
      Cell* to = grid_at(index_of(x, y));
      Cell* from = grid_at(index_of(x, y + 1));
      if (to && from) *to = *from;
    }
    grid_touch(index_of(1, y));
  }
  erase_cells(lines, 1, SCREEN_COLUMNS);
}

// Cursor to column 1 of the next row, scrolling at the bottom.
void new_line() {
  con.wrap_pending = false;
  console_cursor.x = 1;
  if (console_cursor.y >= grid_lines())
    scroll_up();
  else
    console_cursor.y++;
}

// A deferred wrap takes effect before the next character is written.
void settle_wrap() {
  if (con.wrap_pending) new_line();
}

// Advances the cursor by n cells after a write.
void advance(int n) {
  console_cursor.x += n;
  if (console_cursor.x > SCREEN_COLUMNS) {
    console_cursor.x = SCREEN_COLUMNS;
    con.wrap_pending = true;
  }
}

void put_single(uint8_t b) {
  settle_wrap();
  grid_put_single(index_of(console_cursor.x, console_cursor.y), b, con.attr);
  advance(1);
}

void put_pair(uint8_t lead, uint8_t trail) {
  settle_wrap();
  if (console_cursor.x == SCREEN_COLUMNS) new_line();  // would not fit
  grid_put_pair(index_of(console_cursor.x, console_cursor.y), lead, trail,
                con.attr);
  advance(2);
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int param(int i, int fallback) {
  if (i >= con.param_count || con.params[i] <= 0) return fallback;
  return con.params[i];
}

void set_attributes() {
  if (con.param_count == 0) {
    con.attr = 0;
    return;
  }
  for (int i = 0; i < con.param_count; i++) {
    switch (con.params[i]) {
      case 0: con.attr = 0; break;
      case 1: con.attr |= CELL_BOLD; break;
      case 7: con.attr |= CELL_REVERSE; break;
      case 8: con.attr |= CELL_HIDDEN; break;
      case 22: con.attr &= ~CELL_BOLD; break;
      case 27: con.attr &= ~CELL_REVERSE; break;
      case 28: con.attr &= ~CELL_HIDDEN; break;
      default: break;  // colours and the rest: ignored
    }
  }
}

// A complete control sequence ESC [ ... final.
void run_sequence(uint8_t final) {
  int lines = grid_lines();
  int& x = console_cursor.x;
  int& y = console_cursor.y;
  if (con.marker == 0) {
    switch (final) {
      case 'H':
      case 'f':
        y = clamp(param(0, 1), 1, lines);
        x = clamp(param(1, 1), 1, SCREEN_COLUMNS);
        con.wrap_pending = false;
        return;
      case 'A': y = clamp(y - param(0, 1), 1, lines); con.wrap_pending = false; return;
      case 'B': y = clamp(y + param(0, 1), 1, lines); con.wrap_pending = false; return;
      case 'C': x = clamp(x + param(0, 1), 1, SCREEN_COLUMNS); con.wrap_pending = false; return;
      case 'D': x = clamp(x - param(0, 1), 1, SCREEN_COLUMNS); con.wrap_pending = false; return;
      case 's': con.saved_x = x; con.saved_y = y; return;
      case 'u':
        x = clamp(con.saved_x, 1, SCREEN_COLUMNS);
        y = clamp(con.saved_y, 1, lines);
        con.wrap_pending = false;
        return;
      case 'J': {
        int mode = con.param_count ? con.params[0] : 0;
        if (mode == 2) {
          for (int r = 1; r <= SCREEN_MAX_ROWS; r++) erase_cells(r, 1, SCREEN_COLUMNS);
          x = 1;  // as the DOS console does, the cursor goes home
          y = 1;
          con.wrap_pending = false;
        } else if (mode == 1) {
          for (int r = 1; r < y; r++) erase_cells(r, 1, SCREEN_COLUMNS);
          erase_cells(y, 1, x);
        } else if (mode == 0) {
          erase_cells(y, x, SCREEN_COLUMNS);
          for (int r = y + 1; r <= SCREEN_MAX_ROWS; r++) erase_cells(r, 1, SCREEN_COLUMNS);
        }
        return;
      }
      case 'K': {
        int mode = con.param_count ? con.params[0] : 0;
        if (mode == 0) erase_cells(y, x, SCREEN_COLUMNS);
        if (mode == 1) erase_cells(y, 1, x);
        if (mode == 2) erase_cells(y, 1, SCREEN_COLUMNS);
        return;
      }
      case 'm': set_attributes(); return;
      case 'v':  // FM: 1 = cursor off, 0 = cursor on
        if (con.param_count && con.params[0] == 1) console_cursor.shown = false;
        if (con.param_count == 0 || con.params[0] == 0) console_cursor.shown = true;
        return;
      default: return;
    }
  }
  if ((con.marker == '>' && param(0, 0) == 5) || (con.marker == '?' && param(0, 0) == 25)) {
    bool on = (con.marker == '>') ? final == 'l' : final == 'h';
    if (final == 'h' || final == 'l') console_cursor.shown = on;
  }
  // "\x1b[>1h"/"l" (function-key line) and the rest: nothing to show.
}

// One byte of console output.
void console_byte(uint8_t b) {
  switch (con.state) {
    case ES_ESC:
      if (b == '[') {
        con.state = ES_CSI;
        con.param_count = 0;
        con.param_started = false;
        con.marker = 0;
        std::memset(con.params, 0, sizeof con.params);
      } else {
        con.state = ES_TEXT;  // two-byte sequences: ignored
      }
      return;
    case ES_CSI:
      if (b >= '0' && b <= '9') {
        if (!con.param_started) {
          if (con.param_count < MAX_PARAMS) con.param_count++;
          con.param_started = true;
        }
        int& p = con.params[con.param_count - 1];
        if (p < 10000) p = p * 10 + (b - '0');
      } else if (b == ';') {
        if (!con.param_started && con.param_count < MAX_PARAMS) con.param_count++;
        con.param_started = false;
      } else if (b >= 0x3C && b <= 0x3F) {
        con.marker = static_cast<char>(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        con.state = ES_TEXT;
        run_sequence(b);
      } else if (b < 0x20 && b != 0x1B) {
        // control bytes inside a sequence are ignored
      } else if (b == 0x1B) {
        con.state = ES_ESC;  // a broken sequence, a new one starts
      }
      return;
    case ES_TEXT:
      break;
  }

  if (con.lead >= 0) {
    uint8_t lead = static_cast<uint8_t>(con.lead);
    con.lead = -1;
    if (sjis_is_trail(b)) {
      put_pair(lead, b);
      return;
    }
    // the lead byte is dropped; b is taken on its own
  }
  if (sjis_is_lead(b)) {
    con.lead = b;
    return;
  }
  switch (b) {
    case 0x1B: con.state = ES_ESC; return;
    case '\r': console_cursor.x = 1; con.wrap_pending = false; return;
    case '\n': new_line(); return;
    case '\b':
      if (console_cursor.x > 1) console_cursor.x--;
      con.wrap_pending = false;
      return;
    case '\t': {
      settle_wrap();
      int stop = ((console_cursor.x - 1) / 8 + 1) * 8;  // next stop column
      if (stop > SCREEN_COLUMNS) stop = SCREEN_COLUMNS;
      while (console_cursor.x <= stop && !con.wrap_pending) put_single(' ');
      return;
    }
    default:
      if (b < 0x20 || b == 0x7F) return;  // other control bytes: nothing
      put_single(b);
  }
}

}  // namespace

// Interprets console output into the grid and shows the change.
void console_write(const char* bytes) {
  if (!bytes) return;
  for (const char* p = bytes; *p; p++) console_byte(static_cast<uint8_t>(*p));
  term_output_changed();
}

// Back to the start state: no sequence open, plain attributes.
void escape_console_reset() {
  con = EscapeConsole{ES_TEXT, {}, 0, false, 0, 0, false, -1, 1, 1};
}
