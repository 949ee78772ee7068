// The one-line editor for the cut file's name: an MS-DOS name of at
// most eight bytes, a dot and a three-byte extension.
#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "platform/terminal.h"

namespace {

constexpr int NAME_LIMIT = 8;
constexpr int EXTENSION_LIMIT = 3;
constexpr int NAME_ROW = 21;
constexpr int NAME_COLUMN = 34;

// Cursor, length, limit (8 without a dot, dot + 4 with one) and the
// dot's position (-1 for none).
struct NameEditor {
  char* buffer;  // CUT_NAME_BUFFER bytes; bytes 0 to 11 hold the name
  int cursor;
  int length;
  int limit;
  int dot;
};

// Bytes DOS does not allow in a file name, and the keys that have no
// meaning while typing one.
bool refused_key(uint16_t key) {
  switch (key) {
    case KEY_TAB: case KEY_RETURN: case KEY_ESC: case KEY_UP: case KEY_DOWN:
    case KEY_ROLL_UP: case KEY_ROLL_DOWN: case 0x7F:
      return true;
    default:
      return key < 0x100 && strchr("\"*+,/:;<=>?[\\]|", (int)key) != nullptr;
  }
}

void clear_bytes(NameEditor& e, int from, int to) {
  for (int i = from; i <= to && i < CUT_NAME_BUFFER - 1; ++i)
    if (i >= 0) e.buffer[i] = '\0';
}

// Stores one typed byte at the cursor.  A byte typed over the dot drops
// the extension; a dot typed inside the name drops what followed it.
void type_byte(NameEditor& e, char c) {
  if (e.cursor >= e.limit &&
      !(e.cursor == NAME_LIMIT && e.dot < 0 && c == '.'))
    return;
  if (c == '.' && (e.cursor == 0 || e.dot >= 0)) return;
  if (e.cursor < 0 || e.cursor >= CUT_NAME_BUFFER - 2) return;
  e.buffer[e.cursor] = c;
  if (c != '.' && e.cursor == e.dot) {
    e.limit = NAME_LIMIT;
    if (e.cursor >= NAME_LIMIT) e.cursor = NAME_LIMIT - 1;
    e.length = e.cursor;
    e.dot = -1;
    clear_bytes(e, e.cursor + 1, 11);
  }
  if (c == '.') {
    e.dot = e.cursor;
    e.length = e.cursor;
    e.limit = e.cursor + 1 + EXTENSION_LIMIT;
    clear_bytes(e, e.cursor + 1, 11);
  }
  if (e.cursor == e.length) ++e.length;
  ++e.cursor;
}

// Deletes the byte before the cursor; deleting the dot takes the
// extension with it.  A name may not come to start with its dot.
void delete_byte(NameEditor& e) {
  if (e.cursor <= 0 || (e.cursor == 1 && e.dot == 1)) return;
  memmove(e.buffer + e.cursor - 1, e.buffer + e.cursor,
          CUT_NAME_BUFFER - 1 - e.cursor);
  e.buffer[CUT_NAME_BUFFER - 1] = '\0';
  --e.cursor;
  --e.length;
  e.buffer[e.length] = '\0';
  if (e.dot == e.cursor) {
    clear_bytes(e, e.cursor, e.limit - 1);
    e.dot = -1;
    e.limit = NAME_LIMIT;
    e.length = e.cursor;
  } else if (e.dot > e.cursor) {
    --e.dot;
    --e.limit;
  }
}

void act_on_key(NameEditor& e, uint16_t key) {
  switch (key) {
    case KEY_LEFT:
      if (e.cursor > 0) --e.cursor;
      return;
    case KEY_RIGHT:
      if (e.cursor != e.limit && e.cursor < e.length) ++e.cursor;
      return;
    case KEY_SHIFT_LEFT:
      e.cursor = 0;
      return;
    case KEY_SHIFT_RIGHT:
      if (e.cursor != e.limit && e.cursor < e.length) e.cursor = e.length;
      return;
    case KEY_BS:
      delete_byte(e);
      return;
    default:
      if (refused_key(key)) return;
      if (key >= 0x21 && key <= 0xDF) type_byte(e, (char)key);
  }
}

void draw_name_box() {
  set_cursor_visible(2);
  draw_box(18, 23);
  put_text(24, 19, "カットファイル名を入力して下さい", ATTR_NORMAL);
  put_text(33, 20, "+123456789012+", ATTR_NORMAL);
  put_text(33, 21, "|            |", ATTR_NORMAL);
  put_text(33, 22, "+------------+", ATTR_NORMAL);
}

// Puts the console cursor where the next byte of the name goes: the
// console takes the cursor-position sequence on every machine kind.
void place_name_cursor(int column) {
  char sequence[32];
  snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", NAME_ROW, column);
  console_write(sequence);
}

}  // namespace

// Fills `name` (CUT_NAME_BUFFER bytes) with the name typed; its first
// byte stays 0 when the member cancels with ESC or types nothing.
// SPACE shows the help page and goes on with the name as it was.
void edit_cut_file_name(char* name) {
  memset(name, 0, CUT_NAME_BUFFER);
  NameEditor e{name, 0, 0, NAME_LIMIT, -1};
  draw_name_box();
  for (;;) {
    char shown[16];
    snprintf(shown, sizeof shown, "%-12.12s", name);
    put_text(NAME_COLUMN, NAME_ROW, shown, ATTR_NORMAL);
    place_name_cursor(NAME_COLUMN + e.cursor);
    uint16_t key = get_key(1);
    act_on_key(e, key);
    if (key == KEY_SPACE) {
      set_cursor_visible(0);
      show_help(HelpPage::CUT_FILE_NAME);
      draw_name_box();
    } else if (key == KEY_ESC) {
      name[0] = '\0';
      break;
    } else if (key == KEY_RETURN) {
      break;
    }
  }
  set_cursor_visible(0);
}
