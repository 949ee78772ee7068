// Reading the title index into the title list, and the list's upkeep:
// freeing it and clearing the TAB marks.
#include <cstring>

#include "core/settings.h"
#include "core/sjis.h"
#include "core/text.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

RecordNode* title_list_head = nullptr;
RecordNode* title_list_tail = nullptr;

constexpr int TEXT_MAX = 79;

namespace {

// Reads the decimal number in a fixed field of the line (leading blanks
// skipped, an optional minus sign); a field past the line's end or
// without digits gives 0.  Bounded by the field, so a broken line can
// neither run into the next field nor overflow.
long field_number(const char* line, int length, int column, int width) {
  return read_decimal(text_field(std::string_view(line, length), column, width), LONG_MAX, true);
}

// Clamps to the 16-bit range the record fields hold.
int16_t to_int16(long v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// The title text: from column 36 to the line feed, at most 79 bytes, a
// double-byte character at the cut left out whole.
void copy_title_text(char* out, const char* line, int length) {
  int end = length;
  if (end > 0 && line[end - 1] == '\n') end--;
  if (end - TITLE_TEXT_COLUMN <= TEXT_MAX) {  // it fits: every byte is kept
    int n = end > TITLE_TEXT_COLUMN ? end - TITLE_TEXT_COLUMN : 0;
    // Sixteen bytes at a time: the line may be read 15 bytes past its
    // end (dos_getline), and out holds TEXT_MAX + 1 bytes.
    for (int i = 0; i < n; i += 16) std::memcpy(out + i, line + TITLE_TEXT_COLUMN + i, 16);
    out[n] = '\0';
    return;
  }
  int n = 0;
  for (int i = TITLE_TEXT_COLUMN; i < end;) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (sjis_is_lead(c) && i + 1 < end) {
      if (n + 2 > TEXT_MAX) break;
      out[n++] = line[i];
      out[n++] = line[i + 1];
      i += 2;
      continue;
    }
    if (n + 1 > TEXT_MAX) break;
    out[n++] = line[i];
    i++;
  }
  out[n] = '\0';
}

// The file name column; a name that tries to leave the temporary
// directory is blanked, so that its text simply cannot be read.
void copy_file_name(char* out, const char* line, int length) {
  // Nearly every entry's text lies in the article file.
  static const char ARTICLES[] = "rukoart.rkd";
  if (length > TITLE_NAME_COLUMN + TITLE_NAME_WIDTH &&
      std::memcmp(line + TITLE_NAME_COLUMN, ARTICLES, TITLE_NAME_WIDTH) == 0) {
    std::memcpy(out, ARTICLES, sizeof ARTICLES);
    return;
  }
  int n = 0;
  bool leaves = false;
  for (int i = TITLE_NAME_COLUMN; i < TITLE_NAME_COLUMN + TITLE_NAME_WIDTH && i < length; i++) {
    char c = line[i];
    if (c == '\n') break;
    if (c == '/' || c == '\\' || (c == '.' && n > 0 && out[n - 1] == '.')) leaves = true;
    out[n++] = c;
  }
  out[n] = '\0';
  if (leaves) out[0] = '\0';
}

// The number the title text begins with (the article number of a board
// article), 0 when there is none.
int16_t leading_number(const char* text) {
  return to_int16(read_decimal(text, 32767));
}

}  // namespace

// Builds the title list from the title index, one record per line in
// file order.  An entry of types 0 to 3 ends the text of the entry before
// it.  A line longer than 511 bytes arrives in pieces, each a record of
// its own; type codes that no writer produces are read as host listings
// so that nothing downstream mistakes them for marks or writings.  A
// missing index leaves the list empty.  Afterwards the shared title
// count is the number of records.
void load_titles() {
  free_title_list();
  DosFileGuard index(dos_open(title_index_path, "r"));
  int records = 0;
  if (index.f) {
    int length = 0;
    unsigned holds = 0;
    while (const char* line = dos_getline(index.f, &length, &holds)) {
      // A zero byte ends the line, as it ends a text.
      if (holds & LINE_HOLDS_ZERO) length = static_cast<int>(std::strlen(line));
      RecordNode* node = new_title_node(title_list_tail);
      if (!title_list_head) title_list_head = node;
      RecordNode* previous = title_list_tail;
      title_list_tail = node;
      records++;

      TitleRecord* t = title_of(node);
      long type = field_number(line, length, TITLE_TYPE_COLUMN, TITLE_TYPE_WIDTH);
      if (type < 0 || type > TITLE_DELETE_REQUEST) type = TITLE_HOST_LISTING;
      t->type_code = static_cast<int16_t>(type);
      long offset = field_number(line, length, TITLE_OFFSET_COLUMN, TITLE_OFFSET_WIDTH);
      if (offset < 0 || offset > 0x7FFFFFFFL) offset = 0;
      t->offset = static_cast<int32_t>(offset);
      t->end_offset = 0;
      copy_file_name(t->file_name, line, length);
      copy_title_text(t->title_text, line, length);
      if (t->title_text[0] == '\0') std::strcpy(t->title_text, " ");
      node->article_number = leading_number(t->title_text);
      node->board = to_int16(field_number(line, length, TITLE_BOARD_COLUMN, TITLE_BOARD_WIDTH));
      // The ordinal (the sequence column of a sound index, 1, 2, 3 ...)
      // keeps the records' expanded-memory windows in step.
      node->sequence = static_cast<uint16_t>(records);

      if (previous && t->type_code <= TITLE_PLAZA_LISTING) {
        int32_t start = t->offset;
        title_of(previous)->end_offset = start;
        ems_map(node->page);
      }
      if (records >= MAX_TITLE_ENTRIES) break;
    }
  }
  sequence_counter = static_cast<uint16_t>(records);
}

// Frees the title list from its last record.
void free_title_list() {
  RecordNode* t = title_list_tail;
  while (t) t = drop_title_node(t);
  title_list_head = nullptr;
  title_list_tail = nullptr;
}

// Removes every TAB mark (codes 20 to 39); withdrawal marks stay.
void clear_title_marks() {
  for (RecordNode* n = title_list_head; n; n = n->next) {
    TitleRecord* t = title_of(n);
    if (t->type_code >= TYPE_SELECTED_OFFSET &&
        t->type_code < TYPE_WITHDRAWN_OFFSET) {
      t->type_code -= TYPE_SELECTED_OFFSET;
      t->title_text[0] = ' ';
    }
  }
}
