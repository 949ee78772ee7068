// The one-line search prompt on the status line ("検索:"): the member
// types a text (the terminal's characters arrive as Shift_JIS), BS
// takes back a whole character, ESC cancels, RETURN searches.
#include "reader/search_prompt.h"

#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "platform/terminal.h"

namespace {

constexpr int TEXT_COLUMN = 7;
constexpr int SCOPE_COLUMN = 41;
constexpr int HELP_COLUMN = 49;
// Columns for the text before the scope: a longer text shows its end.
constexpr int TEXT_ROOM = SCOPE_COLUMN - 1 - TEXT_COLUMN;

// The prompt row: the label, the text typed so far (its end when it is
// longer than the room), what is searched, the key help, and the cursor
// behind the text.
void draw_prompt(const char* text, int length, SearchScope scope, const char* help) {
  int row = settings.LINE - 1;
  clear_span(1, 80, row);
  put_text(1, row, "検索:", ATTR_REVERSE);
  int from = 0;
  while (length - from > TEXT_ROOM)
    from += sjis_is_lead(static_cast<unsigned char>(text[from])) && from + 1 < length ? 2 : 1;
  put_text(TEXT_COLUMN, row, text + from, ATTR_NORMAL);
  char shown[16];
  std::snprintf(shown, sizeof shown, "[%s]", search_scope_name(scope));
  put_text(SCOPE_COLUMN, row, shown, ATTR_REVERSE);
  put_text(HELP_COLUMN, row, help, ATTR_REVERSE);
  char place[32];
  std::snprintf(place, sizeof place, "\x1b[%d;%dH", row, TEXT_COLUMN + length - from);
  console_write(place);
}

// Where the last character of the text starts.
int last_character_start(const char* text, int length) {
  int start = 0;
  for (int i = 0; i < length;) {
    start = i;
    i += sjis_is_lead(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
  }
  return start;
}

}  // namespace

// Reads the search text into out (SEARCH_TEXT_MAX + 1 bytes).  A
// character that would not fit is not taken.  TAB changes what is
// searched; other keys that are not characters (arrows and the like)
// do nothing here.
SearchAnswer read_search_text(char* out, const char* help, SearchScope& scope) {
  char text[SEARCH_TEXT_MAX + 1] = {};
  int length = 0;
  SearchAnswer answer = SEARCH_CANCELLED;
  set_cursor_visible(2);
  for (;;) {
    draw_prompt(text, length, scope, help);
    uint8_t bytes[2];
    int count = 0;
    uint16_t key = get_text_key(bytes, count);
    if (count > 0) {
      if (count == 1 && sjis_is_lead(bytes[0])) continue;  // half a character
      if (length + count > SEARCH_TEXT_MAX) continue;
      for (int i = 0; i < count; i++) text[length++] = static_cast<char>(bytes[i]);
      text[length] = '\0';
      continue;
    }
    if (key == KEY_ESC) break;
    if (key == KEY_TAB) {
      scope = next_search_scope(scope);
      continue;
    }
    if (key == KEY_BS || key == 0x7F) {
      if (length > 0) {
        length = last_character_start(text, length);
        text[length] = '\0';
      }
      continue;
    }
    if (key == KEY_RETURN) {
      answer = length > 0 ? SEARCH_NEW : SEARCH_REPEAT;
      break;
    }
  }
  set_cursor_visible(0);
  std::memcpy(out, text, sizeof text);
  park_cursor();
  return answer;
}
