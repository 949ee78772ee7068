// The work files every import writes: the shared numbering, the names
// of the writing files, and the two small writers through which every
// article line and every clipped title column passes.
#include "logimport/titlefile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/settings.h"
#include "core/sjis.h"
#include "platform/dosfile.h"

// The sequence of the last title entry made, and the number the next
// own writing gets.  Every import resets both; writers continue from them.
uint16_t sequence_counter = 0;
uint16_t writing_counter = 1;

int (*writing_number_taken_check)(int from) = nullptr;

int first_free_writing_number(int from) {
  return writing_number_taken_check ? writing_number_taken_check(from) : from;
}

// Builds the path of writing number `number` in the directory that
// `data_path` holds on entry.  Kind 0: data file; kind 1: data file and
// recipient file; kind 2: recipient file into `data_path`.  Any other
// kind leaves both buffers alone.  The prefix is copied out first
// because `data_path` is both input and output.  Both buffers are
// PATH_BUFFER bytes; a prefix too long for them is cut, never overrun.
void make_outbox_names(char* data_path, char* id_path, int number, int kind) {
  if (!data_path || kind < 0 || kind > 2) return;
  // Room for "ruko" + the number + ".rkd" after the prefix.
  char prefix[PATH_BUFFER - 24];
  std::snprintf(prefix, sizeof prefix, "%s", data_path);
  if (number < 0) number = 0;
  if (number > 999999) number = 999999;
  if (kind == 1 && id_path)
    std::snprintf(id_path, PATH_BUFFER, "%sruko%03d.id", prefix, number);
  if (kind == 2)
    std::snprintf(data_path, PATH_BUFFER, "%sruko%03d.id", prefix, number);
  else
    std::snprintf(data_path, PATH_BUFFER, "%sruko%03d.rkd", prefix, number);
}

namespace {

// The fixed columns as put_number lays them, for numbers wider than
// their columns (and a file name longer than its own).
char* put_wide_title_head(char* out, int type_code, int sequence, int board,
                          const char* file_name, long offset) {
  out = put_number(out, static_cast<unsigned long>(type_code), TITLE_TYPE_WIDTH, ' ');
  *out++ = ' ';
  out = put_number(out, static_cast<unsigned long>(sequence), TITLE_SEQUENCE_WIDTH, ' ');
  *out++ = ' ';
  out = put_number(out, static_cast<unsigned long>(board), TITLE_BOARD_WIDTH, ' ');
  *out++ = ' ';
  size_t n = std::strlen(file_name);
  std::memcpy(out, file_name, n);
  for (; n < static_cast<size_t>(TITLE_NAME_WIDTH); ++n) out[n] = ' ';
  out += n;
  *out++ = ' ';
  out = put_number(out, static_cast<unsigned long>(offset), TITLE_OFFSET_WIDTH, '0');
  *out++ = ' ';
  return out;
}

// The digits of v laid to the left of end, two at a time.  Inlined into
// the one caller, where each column's width is known.
[[gnu::always_inline]] inline void put_digits_before(char* end, unsigned long v) {
  static const char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* last = end;
  while (v >= 10) {
    unsigned pair = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    *--end = PAIRS[pair + 1];
    *--end = PAIRS[pair];
  }
  // The digit left over: none after an even count of digits, a 0 for 0.
  if (v || end == last) *--end = static_cast<char>('0' + v);
}

}  // namespace

// A value that fits its columns goes in as the title heads' digits do,
// over the fill laid first; a wider one takes the room it needs.
char* put_number(char* out, unsigned long v, int width, char fill) {
  static const unsigned long LIMITS[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
  if (width >= 1 && width <= 9 && v < LIMITS[width]) {
    for (int i = 0; i < width; ++i) out[i] = fill;
    put_digits_before(out + width, v);
    return out + width;
  }
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = n; i < width; ++i) *out++ = fill;
  while (n) *out++ = digits[--n];
  return out;
}

namespace {

// Whether the numbers and the name fit their columns (the wide form
// takes what does not).
bool fits_title_columns(int type_code, int sequence, int board, long offset) {
  return type_code >= 0 && type_code <= 99 && sequence >= 0 && sequence <= 99999 && board >= 0 &&
         board <= 999 && offset >= 0 && offset <= 9999999999L;
}

// The four numbers laid over a head that already holds the blanks, the
// name and the offset's zero fill.
[[gnu::always_inline]] inline char* lay_title_numbers(char* out, int type_code, int sequence,
                                                      int board, long offset) {
  put_digits_before(out + TITLE_TYPE_COLUMN + TITLE_TYPE_WIDTH, static_cast<unsigned long>(type_code));
  put_digits_before(out + TITLE_SEQUENCE_COLUMN + TITLE_SEQUENCE_WIDTH,
                    static_cast<unsigned long>(sequence));
  put_digits_before(out + TITLE_BOARD_COLUMN + TITLE_BOARD_WIDTH, static_cast<unsigned long>(board));
  put_digits_before(out + TITLE_OFFSET_COLUMN + TITLE_OFFSET_WIDTH,
                    static_cast<unsigned long>(offset));
  return out + TITLE_TEXT_COLUMN;
}

}  // namespace

// Every title line passes through here, so the columns are laid over a
// blank line that already holds the offset's zero fill, and only the
// digits and the name are put in.
char* put_title_head(char* out, int type_code, int sequence, int board, const char* file_name,
                     long offset) {
  size_t name_length = strnlen(file_name, TITLE_NAME_WIDTH + 1);
  if (!fits_title_columns(type_code, sequence, board, offset) ||
      name_length > static_cast<size_t>(TITLE_NAME_WIDTH))
    return put_wide_title_head(out, type_code, sequence, board, file_name, offset);
  static const char BLANK_HEAD[] = "                         0000000000 ";
  static_assert(sizeof BLANK_HEAD - 1 == TITLE_TEXT_COLUMN, "the fixed columns");
  std::memcpy(out, BLANK_HEAD, TITLE_TEXT_COLUMN);
  std::memcpy(out + TITLE_NAME_COLUMN, file_name, name_length);
  return lay_title_numbers(out, type_code, sequence, board, offset);
}

// The import makes most title lines, all of them for rukoart.rkd: its
// name is part of the prepared line.
char* put_article_title_head(char* out, int type_code, int sequence, int board, long offset) {
  if (!fits_title_columns(type_code, sequence, board, offset))
    return put_wide_title_head(out, type_code, sequence, board, ARTICLE_FILE_NAME, offset);
  static const char ARTICLE_HEAD[] = "             rukoart.rkd 0000000000 ";
  static_assert(sizeof ARTICLE_HEAD - 1 == TITLE_TEXT_COLUMN, "the fixed columns");
  std::memcpy(out, ARTICLE_HEAD, TITLE_TEXT_COLUMN);
  return lay_title_numbers(out, type_code, sequence, board, offset);
}

void write_title_head(DosFile* index, int type_code, int sequence, int board,
                      const char* file_name, long offset) {
  char head[TITLE_TEXT_COLUMN + 32];
  char* end = put_title_head(head, type_code, sequence, board, file_name, offset);
  dos_write(head, static_cast<int>(end - head), index);
}

void writing_file_name(char* name, int number) {
  std::snprintf(name, 16, "ruko%03d.rkd", number);
}

namespace {

// Appends one line to an article or writing file.  BEL bytes (which the
// host sends to ring the terminal) are left out, and the line always ends
// with a line feed so that the next line starts on its own.  Text of any
// length is accepted; it goes out in pieces through a fixed buffer.
void write_without_bells(DosFile* f, const char* text);

}  // namespace

void write_article_line(DosFile* f, const char* text) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (length > 1 && std::memchr(text, '\n', length - 1)) {
    write_without_bells(f, text);  // more than one line
    return;
  }
  write_article_text(f, text, static_cast<int>(length));
}

// write_article_line for one line as read (a line feed, if any, is its
// last byte) whose length the caller knows already: the import's copy
// step.
void write_article_text(DosFile* f, const char* text, int text_length) {
  if (!f) return;
  size_t length = static_cast<size_t>(text_length);
  if (!std::memchr(text, '\x07', length)) {  // the common case: no bell
    dos_write_line(text, static_cast<int>(length), f);
    return;
  }
  write_without_bells(f, text);
}

namespace {

// The text without its BEL bytes, a line feed added when it does not end
// with one; every line feed in it is stored as CR LF.
void write_without_bells(DosFile* f, const char* text) {
  if (!f) return;
  char out[520];
  size_t used = 0;
  char last = '\0';
  for (const char* p = text; *p; ++p) {
    if (*p == '\x07') continue;
    out[used++] = *p;
    last = *p;
    if (used == sizeof out - 2) {
      out[used] = '\0';
      dos_puts(out, f);
      used = 0;
    }
  }
  if (last != '\n') out[used++] = '\n';
  out[used] = '\0';
  dos_puts(out, f);
}

}  // namespace

namespace {

// What clip_text needs to know of a byte, as bits: it begins a
// double-byte character, it can be the second byte of one.
enum : uint8_t { CLIP_LEAD = 1, CLIP_TRAIL = 2 };

struct ClipBytes {
  uint8_t kind[256] = {};
  ClipBytes() {
    for (int c = 0; c < 256; ++c) {
      auto b = static_cast<unsigned char>(c);
      kind[c] = static_cast<uint8_t>((sjis_is_lead(b) ? CLIP_LEAD : 0) |
                                     (sjis_is_trail(b) ? CLIP_TRAIL : 0));
    }
  }
};
const ClipBytes clip_bytes;

}  // namespace

// Lays at most `width` bytes of `text` into out, ending early before
// the first byte equal to `stop` (0: the end of the text; the end of the
// text always ends the walk).  A double-byte character is never split:
// one that would cross the width or the end becomes a blank, and a lead
// byte followed by a byte that cannot be a trail byte leaves two blanks,
// which keep the width.  So every byte consumed lays one byte, in its
// own position; returns that count.
// One table look-up per byte says what it is.
int clip_text(char* out, int width, const char* text, int stop) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char end = static_cast<unsigned char>(stop);
  // The stops the callers give (0, a line feed) can never be a second
  // byte, so a byte that can be one needs no further test.
  const bool end_can_trail = (clip_bytes.kind[end] & CLIP_TRAIL) != 0;
  int i = 0;
  while (i < width) {
    unsigned char c = t[i];
    if (c == end || c == 0) break;
    if (!(clip_bytes.kind[c] & CLIP_LEAD)) {
      out[i++] = static_cast<char>(c);
      continue;
    }
    // A lead byte: its second byte lies inside the width or it is cut.
    if (i + 1 >= width) {
      out[i++] = ' ';
      break;
    }
    unsigned char next = t[i + 1];
    if ((clip_bytes.kind[next] & CLIP_TRAIL) && !end_can_trail) {  // a whole character
      out[i] = static_cast<char>(c);
      out[i + 1] = static_cast<char>(next);
      i += 2;
      continue;
    }
    if (next == end || next == 0) {  // cut by the stop or the end
      out[i++] = ' ';
      break;
    }
    bool pair = (clip_bytes.kind[next] & CLIP_TRAIL) != 0;
    out[i] = pair ? static_cast<char>(c) : ' ';
    out[i + 1] = pair ? static_cast<char>(next) : ' ';
    i += 2;
  }
  return i;
}

// clip_text written to a file; returns the bytes consumed.
int write_clipped(DosFile* f, int width, const char* text, int stop) {
  if (!text) text = "";
  if (width < 0) width = 0;
  char small[256];
  std::unique_ptr<char[]> large;
  char* out = small;
  if (width > static_cast<int>(sizeof small)) {
    large.reset(new char[static_cast<size_t>(width)]);
    out = large.get();
  }
  int used = clip_text(out, width, text, stop);
  if (f && used) dos_write(out, used, f);
  return used;
}
