// Which lines of the host's listings go into their articles (or, for the
// member roster, into the member table).  Each step gets line n of its
// listing, the heading being line 1.
#include <cstring>

#include "logimport/parser_state.h"
#include "logimport/titlefile.h"

namespace {

// A line is empty when it holds nothing but its line feed.
bool is_empty(const char* line, int length) { return length == 0 || line[0] == '\n'; }

}  // namespace

// Access status: the heading and the column ruler after it are dropped.
void access_line_step(const char* line, int length) {
  if (parser.access_line >= 3 && !is_empty(line, length)) copy_to_article(line, length);
}

// Member roster: every entry (ID at byte 0, handle at byte 9) is noted
// in the member table; the roster makes no article.
void roster_line_step(const char* line, int length) {
  if (parser.roster_line >= 3 && !is_empty(line, length)) note_member_at(line, length, 0, 9);
}

// Common Plaza: copied from line 3 until a ruler of 30 hyphens, which
// ends the listing and is itself left out.
void plaza_line_step(const char* line, int length) {
  static const char ruler[] = "------------------------------";
  if (parser.plaza_line < 3) return;
  if (starts_with(line, length, ruler, sizeof ruler - 1)) {
    parser.plaza_line = 0;
    return;
  }
  copy_to_article(line, length);
}

// Profile: every line, the heading included.
void profile_line_step(const char* line, int length) { copy_to_article(line, length); }

// Chat: the time-stamped lines ("[" at byte 0, "]" at byte 9).
void chat_line_step(const char* line, int length) {
  if (length >= 10 && line[0] == '[' && line[9] == ']') copy_to_article(line, length);
}

// New files: from line 5, the numbered file entries only.
void files_line_step(const char* line, int length) {
  if (parser.files_line >= 5 && !is_empty(line, length) && decimal_in(line, static_cast<size_t>(length), 9999) >= 1)
    copy_to_article(line, length);
}
