// The cell grid behind the text screen: 80 columns by 50 rows of cells,
// written by the console variants, read by the terminal renderer and by
// tests.  Every access is bounds-checked; writes outside the grid are
// dropped.
#include <array>
#include <cstring>

#include "core/settings.h"
#include "platform/term_internal.h"
#include "platform/terminal.h"

namespace {

std::array<Cell, GRID_CELLS> grid{};
std::array<bool, SCREEN_MAX_ROWS> dirty{};

}  // namespace

ConsoleCursor console_cursor = {1, 1, true};

// The cell at a linear index, or nullptr when the index is outside.
Cell* grid_at(int index) {
  if (index < 0 || index >= GRID_CELLS) return nullptr;
  return &grid[index];
}

// Marks the row holding a linear index as changed.
void grid_touch(int index) {
  if (index < 0 || index >= GRID_CELLS) return;
  dirty[index / SCREEN_COLUMNS] = true;
}

// One single-byte cell.
void grid_put_single(int index, uint8_t byte, uint8_t flags) {
  Cell* c = grid_at(index);
  if (!c) return;
  *c = Cell{byte, 0, CELL_SINGLE, flags};
  grid_touch(index);
}

// A double-width character: its two halves in two consecutive cells.
void grid_put_pair(int index, uint8_t lead, uint8_t trail, uint8_t flags) {
  if (Cell* c = grid_at(index)) {
    *c = Cell{lead, trail, CELL_LEFT, flags};
    grid_touch(index);
  }
  if (Cell* c = grid_at(index + 1)) {
    *c = Cell{lead, trail, CELL_RIGHT, flags};
    grid_touch(index + 1);
  }
}

// The screen's row count: LINE, or 25 while the configuration has not
// set it, never more than the grid holds.
int grid_lines() {
  int lines = settings.LINE;
  if (lines <= 0) return 25;
  if (lines > SCREEN_MAX_ROWS) return SCREEN_MAX_ROWS;
  return lines;
}

bool grid_row_dirty(int y) {
  return y >= 1 && y <= SCREEN_MAX_ROWS && dirty[y - 1];
}

void grid_clear_dirty(int y) {
  if (y >= 1 && y <= SCREEN_MAX_ROWS) dirty[y - 1] = false;
}

void grid_mark_all_dirty() { dirty.fill(true); }

// The row as Shift_JIS text, one byte per cell (80 bytes).  A pair is
// given only when both of its halves are still in place; everything
// that would not show a character reads as a blank.
std::string screen_row_text(int y) {
  if (y < 1 || y > SCREEN_MAX_ROWS) return "";
  std::string row(SCREEN_COLUMNS, ' ');
  const Cell* line = &grid[(y - 1) * SCREEN_COLUMNS];
  for (int x = 0; x < SCREEN_COLUMNS; x++) {
    const Cell& c = line[x];
    if (c.kind == CELL_LEFT) {
      if (x + 1 < SCREEN_COLUMNS && line[x + 1].kind == CELL_RIGHT &&
          line[x + 1].b0 == c.b0 && line[x + 1].b1 == c.b1) {
        row[x] = static_cast<char>(c.b0);
        row[x + 1] = static_cast<char>(c.b1);
        x++;
      }
      continue;
    }
    if (c.kind == CELL_SINGLE) {
      uint8_t b = c.b0;
      if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF))
        row[x] = static_cast<char>(b);
    }
  }
  return row;
}

// Whether the cell at (x, y) shows reverse video.
bool screen_cell_reverse(int x, int y) {
  if (x < 1 || x > SCREEN_COLUMNS || y < 1 || y > SCREEN_MAX_ROWS) return false;
  return (grid[(y - 1) * SCREEN_COLUMNS + (x - 1)].flags & CELL_REVERSE) != 0;
}

// Blank grid, cursor home, escape console back to its start state.
void term_grid_reset() {
  grid.fill(Cell{0, 0, CELL_SINGLE, 0});
  grid_mark_all_dirty();
  console_cursor = ConsoleCursor{1, 1, true};
  escape_console_reset();
  term_output_changed();
}

int screen_cursor_x() { return console_cursor.x; }
int screen_cursor_y() { return console_cursor.y; }
bool screen_cursor_shown() { return console_cursor.shown; }
