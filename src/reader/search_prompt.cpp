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
constexpr int HELP_COLUMN = 49;

// The prompt row: the label, the text typed so far, the key help, and
// the cursor behind the text.
void draw_prompt(const char* text, int length, const char* help) {
  int row = settings.LINE - 1;
  clear_span(1, 80, row);
  put_text(1, row, "検索:", ATTR_REVERSE);
  put_text(TEXT_COLUMN, row, text, ATTR_NORMAL);
  put_text(HELP_COLUMN, row, help, ATTR_REVERSE);
  char place[32];
  std::snprintf(place, sizeof place, "\x1b[%d;%dH", row, TEXT_COLUMN + length);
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
// character that would not fit is not taken.  Keys that are not
// characters (arrows, TAB and the like) do nothing here.
SearchAnswer read_search_text(char* out, const char* help) {
  char text[SEARCH_TEXT_MAX + 1] = {};
  int length = 0;
  SearchAnswer answer = SEARCH_CANCELLED;
  set_cursor_visible(2);
  for (;;) {
    draw_prompt(text, length, help);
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
