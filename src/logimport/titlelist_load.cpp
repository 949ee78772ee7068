// Reading the title index into the title list, and the list's upkeep:
// freeing it and clearing the TAB marks.
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/settings.h"
#include "core/sjis.h"
#include "core/text.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/dosmap.h"

RecordList title_list;

constexpr int TEXT_MAX = 79;
// Bytes after a line's text that the mapped reader lets us read.
constexpr int MAPPED_SLACK = 63;

namespace {

// ---- the columns of one line ----------------------------------------------

// Reads the decimal number in a fixed field of the line (leading blanks
// skipped, an optional minus sign); a field past the line's end or
// without digits gives 0.  Bounded by the field, so a broken line can
// neither run into the next field nor overflow.
long field_number(const char* line, int length, int column, int width) {
  return read_decimal(text_field(std::string_view(line, length), column, width), LONG_MAX, true);
}

// The three numbers a record takes from the fixed columns.
struct Columns {
  long type, board, offset;
};

// The columns read the careful way: each field on its own, bounded by
// the line's text (a line feed in a field would end its number just as
// the text's end does).
Columns careful_columns(const char* line, int text) {
  return {field_number(line, text, TITLE_TYPE_COLUMN, TITLE_TYPE_WIDTH),
          field_number(line, text, TITLE_BOARD_COLUMN, TITLE_BOARD_WIDTH),
          field_number(line, text, TITLE_OFFSET_COLUMN, TITLE_OFFSET_WIDTH)};
}

// A byte that is a blank or a digit gives its digit's value (a blank 0)
// as its low four bits.
inline unsigned low_digit(char c) { return static_cast<unsigned char>(c) & 15u; }

// The ten digits of a sound offset column, read as in field_number: two
// bytes on their own, the last eight as one word summed in three steps.
inline long ten_digits(const char* f) {
  uint64_t v;
  std::memcpy(&v, f + 2, 8);
  v -= 0x3030303030303030ULL;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
  return static_cast<long>((low_digit(f[0]) * 10 + low_digit(f[1])) * 100000000ULL + v);
}

#ifdef __SSE2__
// One bit per byte of the sixteen at p: which are digits, which blanks.
inline void classify(const char* p, unsigned* digits, unsigned* blanks) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  *digits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
  *blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
}
#endif

// The columns of a line as the import writes them: the whole of columns
// 0 to 34 inside the line's text (the 16 bytes from column 20 on are
// read), type and board blanks then digits (or only blanks), the offset
// ten digits.  Every byte of the three fields is
// classified at once, in two loads; false for any other line, which
// then goes the careful way (and reads the same numbers from a sound
// line).
inline bool sound_columns(const char* line, int text, Columns* c) {
#ifdef __SSE2__
  if (text < TITLE_OFFSET_COLUMN + TITLE_OFFSET_WIDTH) return false;
  unsigned digits, blanks, tail_digits, tail_blanks;
  classify(line, &digits, &blanks);         // columns 0 to 15
  classify(line + 20, &tail_digits, &tail_blanks);  // columns 20 to 35
  constexpr unsigned TYPE = 0x3u << TITLE_TYPE_COLUMN, BOARD = 0x7u << TITLE_BOARD_COLUMN;
  constexpr unsigned FIELDS = TYPE | BOARD;
  // Bytes of a field after its first: none may be a blank after a digit.
  constexpr unsigned LATER = (FIELDS << 1) & FIELDS;
  constexpr unsigned OFFSET = 0x3FFu << (TITLE_OFFSET_COLUMN - 20);
  static_assert(TITLE_OFFSET_COLUMN + TITLE_OFFSET_WIDTH <= 36 && TITLE_BOARD_COLUMN + 3 <= 16,
                "the fields lie in the two loads");
  if (((digits | blanks) & FIELDS) != FIELDS || ((digits << 1) & blanks & LATER) != 0 ||
      (tail_digits & OFFSET) != OFFSET)
    return false;
  const char* b = line + TITLE_BOARD_COLUMN;
  c->type = low_digit(line[0]) * 10 + low_digit(line[1]);
  c->board = low_digit(b[0]) * 100 + low_digit(b[1]) * 10 + low_digit(b[2]);
  c->offset = ten_digits(line + TITLE_OFFSET_COLUMN);
  return true;
#else
  (void)line, (void)text, (void)c;
  return false;
#endif
}

// Clamps to the 16-bit range the record fields hold.
int16_t to_int16(long v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// The title text: from column 36 to the text's end, at most 79 bytes, a
// double-byte character at the cut left out whole.  out is zero-filled
// (a new record): only the text's own bytes are written, so the zeros
// behind it stay as they were.  Returns the number of bytes taken from
// a text that fits whole, 0 when it was empty or had to be cut (those
// bytes then are not the line's from column 36 on).
int copy_title_text(char* out, const char* line, int text) {
  int end = text;
  int n = end - TITLE_TEXT_COLUMN;
  if (n <= 0) {
    out[0] = ' ';  // an empty title still shows its mark column
    return 0;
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
    return n;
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
  return 0;
}

// The file name column; a name that tries to leave the temporary
// directory is blanked, so that its text simply cannot be read.
void copy_file_name(char* out, const char* line, int text) {
  // Nearly every entry's text lies in the article file.
  static const char ARTICLES[] = "rukoart.rkd";
  if (text >= TITLE_NAME_COLUMN + TITLE_NAME_WIDTH &&
      std::memcmp(line + TITLE_NAME_COLUMN, ARTICLES, TITLE_NAME_WIDTH) == 0) {
    std::memcpy(out, ARTICLES, sizeof ARTICLES);
    return;
  }
  int n = 0;
  bool leaves = false;
  for (int i = TITLE_NAME_COLUMN; i < TITLE_NAME_COLUMN + TITLE_NAME_WIDTH && i < text; i++) {
    char c = line[i];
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
  auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  while (*text == ' ' || *text == '\t') text++;
  int v = 0;
  for (; digit(*text); text++) {
    v = v * 10 + (*text - '0');
    if (v > 32767) v = 32767;
  }
  return static_cast<int16_t>(v);
}

// The same for a board article's text as the import writes it: the mark
// column, then the number in four columns (blanks, then digits), then a
// byte that is no digit.  The sixteen bytes at text are read (the text
// is n bytes long, the rest are not looked at); -1 for any other text.
inline int sound_leading_number(const char* text, int n) {
#ifdef __SSE2__
  unsigned digits, blanks;
  classify(text, &digits, &blanks);
  unsigned held = n >= 16 ? 0xFFFFu : (1u << n) - 1;
  digits &= held;
  blanks &= held;
  // Mark blank, number bytes 1 to 4 blank or digit with the last a digit,
  // no blank after a digit, byte 5 not a digit.
  if (!(blanks & 1u) || !(digits & 0x10u) || (digits & 0x20u) ||
      ((digits | blanks) & 0x1Eu) != 0x1Eu || ((digits << 1) & blanks & 0x1Cu))
    return -1;
  return static_cast<int>(low_digit(text[1]) * 1000 + low_digit(text[2]) * 100 +
                          low_digit(text[3]) * 10 + low_digit(text[4]));
#else
  (void)text, (void)n;
  return -1;
#endif
}

// Whether the file name column is the article file's, as it is for
// nearly every entry.
inline bool names_article_file(const char* line, int text) {
  return text >= TITLE_NAME_COLUMN + TITLE_NAME_WIDTH &&
         std::memcmp(line + TITLE_NAME_COLUMN, "rukoart.rkd", TITLE_NAME_WIDTH) == 0;
}

// Writes every byte of a placed record, each once, for an entry in the
// article file whose title text (n bytes, 1 to 79, at text) fits whole:
// what zero-filling the record and then copying the columns and the text
// gives.  The text goes in five stores of sixteen bytes, the last one or
// two cut to the text and filled with zeros.
void fill_whole_record(TitleRecord* t, const Columns& c, const char* text, int n) {
  std::memcpy(t->file_name, "rukoart.rkd", sizeof t->file_name);
  t->offset = static_cast<int32_t>(c.offset);
  t->end_offset = 0;
  t->type_code = static_cast<int16_t>(c.type);
  char* out = t->title_text;
  static_assert(sizeof t->title_text == 80, "five stores of sixteen bytes");
#ifdef __SSE2__
  // 16 bytes kept, then 16 cleared: the mask for r bytes starts at 16 - r.
  alignas(16) static const uint8_t KEEP[32] = {255, 255, 255, 255, 255, 255, 255, 255,
                                               255, 255, 255, 255, 255, 255, 255, 255};
  if (n >= 80 - MAPPED_SLACK) {
    // All 80 bytes from text may be read (the line's text and the bytes
    // the reader lets us read after it): each store is a load cut by its
    // mask, without a branch on the text's length, which differs from
    // line to line.
    for (int i = 0; i < 80; i += 16) {
      int r = n - i;  // text bytes from i on, 0 to 16 of them kept
      r = r < 0 ? 0 : r > 16 ? 16 : r;
      __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(KEEP + 16 - r)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    return;
  }
  // A text of 1 to 16 bytes: one store cut to it, then zeros.
  __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(KEEP + 16 - n))));
  for (int i = 16; i < 80; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), zero);
#else
  std::memset(out, 0, sizeof t->title_text);
  std::memcpy(out, text, static_cast<size_t>(n));
#endif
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
  // No more is taken than the longest title list can use: each record
  // takes at most a piece of 511 bytes and the line feed after it.
  constexpr long MOST = static_cast<long>(MAX_TITLE_ENTRIES) * DOS_LINE_BUFFER + 1;
  DosMappedTextGuard index(dos_map_text(title_index_path, MOST));
  int records = 0;
  if (index) {
    int text = 0;
    while (const char* line = dos_mapped_line(index.get(), &text)) {
      Columns c;
      if (!sound_columns(line, text, &c)) c = careful_columns(line, text);
      if (c.type < 0 || c.type > TITLE_DELETE_REQUEST) c.type = TITLE_HOST_LISTING;
      if (c.offset < 0 || c.offset > 0x7FFFFFFFL) c.offset = 0;
      // The record before ends here; set while its window is still the
      // one mapped, before the new record may open the next window.
      if (title_list.tail && c.type <= TITLE_PLAZA_LISTING)
        title_of(title_list.tail)->end_offset = static_cast<int32_t>(c.offset);

      RecordNode* node = place_title_node(title_list.tail);
      if (!title_list.head) title_list.head = node;
      title_list.tail = node;
      records++;

      TitleRecord* t = title_of(node);
      int n = text - TITLE_TEXT_COLUMN;
      int number = -1;
      if (n >= 1 && n <= TEXT_MAX && names_article_file(line, text)) {
        fill_whole_record(t, c, line + TITLE_TEXT_COLUMN, n);
        number = sound_leading_number(line + TITLE_TEXT_COLUMN, n);
      } else {
        // The careful way: a zero-filled record, then each field.
        zero_title_record(t);
        t->type_code = static_cast<int16_t>(c.type);
        t->offset = static_cast<int32_t>(c.offset);
        copy_file_name(t->file_name, line, text);
        if (copy_title_text(t->title_text, line, text) > 0)
          number = sound_leading_number(line + TITLE_TEXT_COLUMN, n);
      }
      node->article_number =
          number >= 0 ? static_cast<int16_t>(number) : leading_number(t->title_text);
      node->board = to_int16(c.board);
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
  RecordNode* t = title_list.tail;
  while (t) t = drop_title_node(t);
  title_list.head = nullptr;
  title_list.tail = nullptr;
}

// Removes every TAB mark (codes 20 to 39); withdrawal marks stay.
void clear_title_marks() {
  for (RecordNode* n = title_list.head; n; n = n->next) {
    TitleRecord* t = title_of(n);
    if (set_title_selected(*t, false)) t->title_text[0] = ' ';
  }
}
