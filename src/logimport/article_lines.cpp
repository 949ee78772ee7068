// Reading an entry's text into display lines of at most 80 columns.
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/sjis.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

constexpr int DISPLAY_COLUMNS = 80;

// Where the next byte of the article goes.
struct LinePlacer {
  RecordNode* head;
  RecordNode* tail;
  int position;   // byte position in the tail's text
  int column;     // display columns used
  bool pending;   // a lead byte waits for its trail byte
  char lead;
};

namespace {

// Appends an empty display line; the placement restarts at position.
void start_line(LinePlacer& p, int position) {
  p.tail = new_line_node(p.tail);
  if (!p.head) p.head = p.tail;
  p.position = position;
  p.column = position;
}

// Places one byte.  A double-byte character is stored only when its
// trail byte arrives, so a character that would cross column 80 moves
// whole to the next line.  A lead byte without a valid trail byte
// leaves a blank in its column and the byte after it is placed as
// itself (nothing of the line is lost).  A TAB counts up to the next
// multiple of 8 columns.
void place_byte(LinePlacer& p, unsigned char b) {
  if (p.column >= DISPLAY_COLUMNS) start_line(p, p.pending ? 1 : 0);
  char* text = line_of(p.tail)->text;
  if (p.pending) {
    p.pending = false;
    if (sjis_is_trail(b)) {
      text[p.position - 1] = p.lead;
      text[p.position] = static_cast<char>(b);
      p.position++;
      p.column++;
      return;
    }
    text[p.position - 1] = ' ';
  }
  if (sjis_is_lead(b)) {
    p.pending = true;
    p.lead = static_cast<char>(b);
  } else {
    if (b == '\t') p.column += 7 - p.column % 8;
    text[p.position] = static_cast<char>(b);
  }
  p.position++;
  p.column++;
}

// A lead byte left at the end of the text keeps its column as a blank.
void settle_pending(LinePlacer& p) {
  if (p.pending && p.tail) line_of(p.tail)->text[p.position - 1] = ' ';
  p.pending = false;
}

}  // namespace

// Reads the title's text: from its offset in its file (in the temporary
// directory) line by line, until the position after a line reaches its
// end offset, or to the end of the file when that is 0.  Each text line
// starts a new display line and continues on further ones past 80
// columns; a line that arrives in pieces (over 511 bytes) continues
// where its previous piece stopped.  Returns the first display line,
// none when the file cannot be opened.
RecordNode* load_article(RecordNode* title) {
  if (!title) return nullptr;
  TitleRecord* t = title_of(title);
  if (t->file_name[0] == '\0') return nullptr;
  char path[PATH_BUFFER + 16];
  std::snprintf(path, sizeof path, "%s%.11s", temp_directory, t->file_name);
  return load_article_text(path, t->offset, t->end_offset);
}

// The display lines of the text of any file from start up to end (0:
// to the end of the file), by the same rules.
RecordNode* load_article_text(const char* path, long start, long end) {
  DosFileGuard file(dos_open(path, "r"));
  if (!file.f) return nullptr;
  if (start > 0 && dos_seek(file.f, start) != 0) return nullptr;

  LinePlacer p{nullptr, nullptr, 0, 0, false, 0};
  bool continued = false;
  char buffer[512];
  while (dos_gets(buffer, sizeof buffer, file.f)) {
    if (!continued) {
      settle_pending(p);
      start_line(p, 0);
    }
    size_t length = std::strlen(buffer);
    for (size_t i = 0; i < length; i++)
      place_byte(p, static_cast<unsigned char>(buffer[i]));
    continued = length > 0 && buffer[length - 1] != '\n';
    if (end > start && dos_tell(file.f) >= end) break;
  }
  settle_pending(p);
  return p.head;
}

// Frees the display lines, last line first.
void free_article_lines(RecordNode* head) {
  RecordNode* tail = head;
  while (tail && tail->next) tail = tail->next;
  while (tail) tail = drop_line_node(tail);
}
