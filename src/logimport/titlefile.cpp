// The work files every import writes: the shared numbering, the names
// of the writing files, and the two small writers through which every
// article line and every clipped title column passes.
#include "logimport/titlefile.h"

#include <cstdio>
#include <cstring>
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

char* put_number(char* out, unsigned long v, int width, char fill) {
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

char* put_title_head(char* out, int type_code, int sequence, int board, const char* file_name,
                     long offset) {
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

// Writes at most `width` bytes of `text`, ending early before the first
// byte equal to `stop` (0: the end of the text; the end of the text
// always ends the walk).  A double-byte character is never split: a lead
// byte is held until its trail byte arrives; one that would cross the
// width becomes a blank, and a lead byte followed by a byte that cannot
// be a trail byte leaves two blanks, which keep the width.  Returns the
// number of bytes of the text consumed.
int write_clipped(DosFile* f, int width, const char* text, int stop) {
  if (!text) text = "";
  if (width < 0) width = 0;
  char chunk[256];
  int used = 0;
  bool held = false;
  int i = 0;
  auto emit = [&](char c) {
    chunk[used++] = c;
    if (used == static_cast<int>(sizeof chunk) - 1) {
      if (f) dos_write(chunk, used, f);
      used = 0;
    }
  };
  for (; i < width; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\0' || c == static_cast<unsigned char>(stop)) break;
    if (held) {
      held = false;
      if (sjis_is_trail(c)) {
        emit(text[i - 1]);
        emit(text[i]);
      } else {
        emit(' ');
        emit(' ');
      }
    } else if (sjis_is_lead(c)) {
      held = true;
    } else {
      emit(text[i]);
    }
  }
  if (held) emit(' ');
  if (f && used) dos_write(chunk, used, f);
  return i;
}
