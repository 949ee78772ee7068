// Reading the title index into the title list, and the list's upkeep:
// freeing it and clearing the TAB marks.
#include <cstdint>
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

// field_number for one of the fixed fields.  What a sound index holds,
// the whole field inside the line with blanks and then only digits (or
// only blanks), is read without a branch per byte, blanks counting as
// leading zeros; anything else goes the careful way above.
template <int COLUMN, int WIDTH>
static inline long field_at(const char* line, int length) {
  if (COLUMN + WIDTH <= length) {
    long value = 0;
    bool digits = false, odd = false;
    for (int k = 0; k < WIDTH; k++) {
      unsigned char c = static_cast<unsigned char>(line[COLUMN + k]);
      unsigned d = c - '0';
      bool digit = d < 10;
      odd |= (!digit & (c != ' ')) | (digits & !digit);
      digits |= digit;
      value = value * 10 + (digit ? d : 0);
    }
    if (!odd) return value;
  }
  return field_number(line, length, COLUMN, WIDTH);
}

// The offset field of a sound index: ten digits, zero-filled.  The last
// eight are read as one 64-bit word (checked to be digits, then summed
// in three steps); anything else goes through field_at.
static inline long offset_field(const char* line, int length) {
  if (TITLE_OFFSET_COLUMN + TITLE_OFFSET_WIDTH <= length) {
    const char* f = line + TITLE_OFFSET_COLUMN;
    unsigned hi0 = static_cast<unsigned char>(f[0]) - '0';
    unsigned hi1 = static_cast<unsigned char>(f[1]) - '0';
    uint64_t v;
    std::memcpy(&v, f + 2, 8);
    const uint64_t high_nibbles = 0xF0F0F0F0F0F0F0F0ULL, zeros = 0x3030303030303030ULL;
    if (hi0 < 10 && hi1 < 10 && (v & high_nibbles) == zeros &&
        ((v + 0x0606060606060606ULL) & high_nibbles) == zeros) {
      v -= zeros;
      v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
      v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
      v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
      return static_cast<long>((hi0 * 10 + hi1) * 100000000ULL + v);
    }
  }
  return field_at<TITLE_OFFSET_COLUMN, TITLE_OFFSET_WIDTH>(line, length);
}

// Clamps to the 16-bit range the record fields hold.
int16_t to_int16(long v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// The title text: from column 36 to the line feed, at most 79 bytes, a
// double-byte character at the cut left out whole.  out is zero-filled
// (a new record): only the text's own bytes are written, so the zeros
// behind it stay as they were.
void copy_title_text(char* out, const char* line, int length) {
  int end = length;
  if (end > 0 && line[end - 1] == '\n') end--;
  int n = end - TITLE_TEXT_COLUMN;
  if (n <= 0) {
    out[0] = ' ';  // an empty title still shows its mark column
    return;
  }
  if (n <= TEXT_MAX) {  // it fits: every byte is kept
    const char* from = line + TITLE_TEXT_COLUMN;
    if (n >= 16) {
      // Sixteen bytes at a time, the last sixteen overlapping the one
      // before: exactly n bytes, and never past the line's end.
      for (int i = 0; i + 16 < n; i += 16) std::memcpy(out + i, from + i, 16);
      std::memcpy(out + n - 16, from + n - 16, 16);
    } else {
      for (int i = 0; i < n; i++) out[i] = from[i];
    }
    return;
  }
  n = 0;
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
// article), 0 when there is none: blanks and tabs skipped, then digits,
// the value held at 32767.  The text is zero-terminated, and the zero
// ends both loops.
int16_t leading_number(const char* text) {
  while (*text == ' ' || *text == '\t') text++;
  int value = 0;
  for (unsigned d; (d = static_cast<unsigned char>(*text) - '0') < 10; text++) {
    value = value * 10 + static_cast<int>(d);
    if (value > 32767) value = 32767;
  }
  return static_cast<int16_t>(value);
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
      long type = field_at<TITLE_TYPE_COLUMN, TITLE_TYPE_WIDTH>(line, length);
      if (type < 0 || type > TITLE_DELETE_REQUEST) type = TITLE_HOST_LISTING;
      long offset = offset_field(line, length);
      if (offset < 0 || offset > 0x7FFFFFFFL) offset = 0;
      // The record before ends here; set while its window is still the
      // one mapped, before the new record may open the next window.
      if (title_list_tail && type <= TITLE_PLAZA_LISTING)
        title_of(title_list_tail)->end_offset = static_cast<int32_t>(offset);

      RecordNode* node = new_title_node(title_list_tail);
      if (!title_list_head) title_list_head = node;
      title_list_tail = node;
      records++;

      TitleRecord* t = title_of(node);
      t->type_code = static_cast<int16_t>(type);
      t->offset = static_cast<int32_t>(offset);
      t->end_offset = 0;
      copy_file_name(t->file_name, line, length);
      copy_title_text(t->title_text, line, length);
      node->article_number = leading_number(t->title_text);
      node->board = to_int16(field_at<TITLE_BOARD_COLUMN, TITLE_BOARD_WIDTH>(line, length));
      // The ordinal (the sequence column of a sound index, 1, 2, 3 ...)
      // keeps the records' expanded-memory windows in step.
      node->sequence = static_cast<uint16_t>(records);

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
