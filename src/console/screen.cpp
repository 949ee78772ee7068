// Screen output: put_text, clear_screen, clear_span, set_cursor_visible
// and detect_line_count, one variant per machine kind, all drawing into
// the terminal stand-in's cell grid.
//
// PC98 behaves like text video memory (a running cell pointer, linear
// past column 80), DOSV like the video BIOS string write (a list of
// character/attribute pairs), FM and OTHER send escape sequences through
// the console interpreter (console_write).
#include <cstdio>
#include <string>

#include "console/screen.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "platform/term_device.h"
#include "platform/terminal.h"

namespace {

int cell_index(int x, int y) { return (y - 1) * SCREEN_COLUMNS + (x - 1); }

// A PC-98 attribute byte as cell flags: bit 2 reverse, bit 0 clear means
// the cell is secret (not shown).
uint8_t pc98_flags(int attr) {
  uint8_t f = 0;
  if (attr & 0x04) f |= CELL_REVERSE;
  if (!(attr & 0x01)) f |= CELL_HIDDEN;
  return f;
}

// A DOS/V attribute byte as cell flags: a lit background is reverse.
uint8_t dosv_flags(uint8_t attr) {
  if (attr & 0x70) return CELL_REVERSE;
  if ((attr & 0x0F) == 0) return CELL_HIDDEN;  // black on black
  return 0;
}

// PC98: text video memory.  The column counter grows by one per byte of
// the text; the cell pointer only per cell written.  A pair goes into two
// cells, a TAB blanks up to the next multiple of 8 of the counter, a
// line feed and a broken pair write nothing.
void pc98_put_text(int x, int y, const char* text, int attr) {
  uint8_t flags = pc98_flags(attr);
  int cell = cell_index(x, y);
  int column = x;
  int lead = -1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;
       p++) {
    uint8_t b = *p;
    if (lead >= 0) {
      if (sjis_is_trail(b)) {
        grid_put_pair(cell, static_cast<uint8_t>(lead), b, flags);
        cell += 2;
      }
      lead = -1;
      column++;
      continue;
    }
    if (sjis_is_lead(b)) {
      lead = b;
      column++;
      continue;
    }
    if (b == '\t') {
      int stop = column % 8 ? (column / 8 + 1) * 8 : column;
      for (int c = column; c <= stop; c++) grid_put_single(cell++, 0, flags);
      column = stop + 1;
      continue;
    }
    if (b == '\n') {
      column++;
      continue;
    }
    grid_put_single(cell++, b, flags);
    column++;
  }
}

constexpr int DOSV_MAX_CELLS = 516;
constexpr int DOSV_MAX_SPAN = 90;

struct DosvCell {
  uint8_t ch;
  uint8_t attr;
};

// DOSV: the BIOS string write of a list of cells at (x, y), linear past
// column 80.  CR, LF, BS and BEL are commands to the BIOS, not cells;
// a lead byte followed by a trail byte is shown as one double-width
// character.  With move_cursor the console cursor ends behind the text.
void dosv_string_write(int x, int y, const DosvCell* cells, int count,
                       bool move_cursor) {
  int col = x, row = y;
  for (int i = 0; i < count; i++) {
    uint8_t b = cells[i].ch;
    if (b == '\r') { col = 1; continue; }
    if (b == '\n') { if (row < SCREEN_MAX_ROWS) row++; continue; }
    if (b == '\b') { if (col > 1) col--; continue; }
    if (b == 0x07) continue;
    uint8_t flags = dosv_flags(cells[i].attr);
    if (sjis_is_lead(b) && i + 1 < count && sjis_is_trail(cells[i + 1].ch)) {
      grid_put_pair(cell_index(col, row), b, cells[i + 1].ch, flags);
      i++;
      col += 2;
    } else {
      grid_put_single(cell_index(col, row), b, flags);
      col++;
    }
    while (col > SCREEN_COLUMNS) {
      col -= SCREEN_COLUMNS;
      row++;
    }
  }
  if (move_cursor) {
    console_cursor.x = col < 1 ? 1 : col;
    console_cursor.y = row < 1 ? 1 : (row > SCREEN_MAX_ROWS ? SCREEN_MAX_ROWS : row);
  }
}

// DOSV: the text as character/attribute pairs; a TAB is blanks up to the
// next multiple of 8 cells counted from the text's first cell.
void dosv_put_text(int x, int y, const char* text, int attr) {
  DosvCell cells[DOSV_MAX_CELLS];
  int n = 0;
  uint8_t a = attr == ATTR_REVERSE ? 0xF0 : 0x0F;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
       *p && n < DOSV_MAX_CELLS; p++) {
    if (*p == '\t') {
      do {
        cells[n++] = DosvCell{' ', a};
      } while (n % 8 != 0 && n < DOSV_MAX_CELLS);
      continue;
    }
    cells[n++] = DosvCell{*p, a};
  }
  dosv_string_write(x, y, cells, n, true);
}

// DOSV: blanks written as characters only; the cells get attribute 0.
void dosv_clear_span(int first, int last, int y) {
  int count = last - first + 1;
  if (count <= 0) return;
  if (count > DOSV_MAX_SPAN) count = DOSV_MAX_SPAN;
  DosvCell cells[DOSV_MAX_SPAN];
  for (int i = 0; i < count; i++) cells[i] = DosvCell{' ', 0};
  dosv_string_write(first, y, cells, count, false);
}

// FM and OTHER: position, text, then back to normal bold.
void escape_put_text(int x, int y, const char* text, int attr) {
  char head[48];
  std::snprintf(head, sizeof head, "%s\x1b[%d;%dH",
                attr == ATTR_REVERSE ? "\x1b[37;7m" : "", y, x);
  std::string out = head;
  out += text;
  out += "\x1b[m\x1b[1m";
  console_write(out.c_str());
}

void set_terminal_cursor(bool shown) {
  console_cursor.shown = shown;
  term_output_changed();
}

}  // namespace

// Draws a Shift_JIS text at (x, y) in the given attribute.
void put_text(int x, int y, const char* text, int attr) {
  if (!text) return;
  switch (machine_kind()) {
    case PC98: pc98_put_text(x, y, text, attr); break;
    case DOSV: dosv_put_text(x, y, text, attr); break;
    default: escape_put_text(x, y, text, attr); return;
  }
  term_output_changed();
}

// Blanks the screen: all of video memory on PC98, rows 1-25 on DOSV
// (whatever LINE is), an erase-screen sequence on FM and OTHER.
void clear_screen() {
  switch (machine_kind()) {
    case PC98:
      for (int i = 0; i < GRID_CELLS; i++) grid_put_single(i, ' ', pc98_flags(ATTR_NORMAL));
      break;
    case DOSV:
      for (int row = 1; row <= 25; row++) dosv_clear_span(1, 80, row);
      break;
    default:
      console_write("\x1b[2J");
      return;
  }
  term_output_changed();
}

// Blanks columns first..last of row y.  FM and OTHER erase to the end
// of the row: the last column is not used there.
void clear_span(int first, int last, int y) {
  switch (machine_kind()) {
    case PC98: {
      int count = last - first + 1;
      if (count < 1) count = 1;
      int cell = cell_index(first, y);
      for (int i = 0; i < count; i++) grid_put_single(cell + i, 0, pc98_flags(ATTR_NORMAL));
      break;
    }
    case DOSV:
      dosv_clear_span(first, last, y);
      break;
    default: {
      char seq[32];
      std::snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[K", y, first);
      console_write(seq);
      return;
    }
  }
  term_output_changed();
}

// Mode 0 hides the cursor (and the PC-98 function-key line), mode 1
// shows both, mode 2 shows the cursor only.  OTHER has no such control.
void set_cursor_visible(int mode) {
  switch (machine_kind()) {
    case PC98:
      if (mode == 0) console_write("\x1b[>1h");
      if (mode == 1) console_write("\x1b[>1l");
      set_terminal_cursor(mode != 0);
      break;
    case FM:
      console_write(mode == 0 ? "\x1b[1v" : "\x1b[0v");
      break;
    case DOSV:
      set_terminal_cursor(mode != 0);
      break;
    default:
      break;
  }
}

// The terminal's rows plus the bottom row that no screen draws on (the
// status row is LINE - 1; PC-98 keeps its hidden function-key line on
// row LINE), kept within 25..50 so that every layout (placed relative
// to LINE, with fixed rows up to 23) still fits.  Every machine kind
// asks the terminal: its window is the machine's screen.
int detect_line_count() {
  int rows = term_rows();
  if (rows <= 0) return 25;  // no terminal to ask
  rows++;
  if (rows < 25) return 25;
  if (rows > SCREEN_MAX_ROWS) return SCREEN_MAX_ROWS;
  return rows;
}
