// Text rules every layer shares: decimal fields of fixed-column records
// and the directory part of a Shift_JIS path.
#pragma once
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The decimal number at the start of text: blanks and tabs skipped, then
// (when with_sign) a '-' or '+', then the digits up to the first other
// byte.  A value beyond limit is held at limit (at -limit below zero),
// so that no number read from a file can overflow or widen the field it
// goes to.  0 when there is no digit.
long read_decimal(std::string_view text, long limit = LONG_MAX, bool with_sign = false);
// The same for a zero-terminated text, which is not measured first.
long read_decimal_text(const char* text, long limit = LONG_MAX, bool with_sign = false);

// The reader behind both, over text[0, size), for the import's fixed
// fields, where it is laid into the caller and the limit is known when
// the program is built.  A zero byte is neither blank, sign nor digit,
// so a zero-terminated text may pass SIZE_MAX.
[[gnu::always_inline]] inline long decimal_in(const char* text, size_t size, long limit,
                                              bool with_sign = false) {
  size_t i = 0;
  while (i < size && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (with_sign && i < size && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  if (limit >= 0) {
    // value * 10 + digit stays within limit exactly while value is
    // below limit / 10, or equal to it with a digit up to limit % 10.
    const long tenth = limit / 10, last = limit % 10;
    for (; i < size; i++) {
      unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit > 9) break;
      long d = static_cast<long>(digit);
      value = value > tenth || (value == tenth && d > last) ? limit : value * 10 + d;
    }
  } else {
    for (; i < size; i++) {
      unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit > 9) break;
      long d = static_cast<long>(digit);
      value = d > limit || value > (limit - d) / 10 ? limit : value * 10 + d;
    }
  }
  return negative ? -value : value;
}

// text[column, column + width), cut at the end of text; empty when
// text is shorter than column.
std::string_view text_field(std::string_view text, size_t column,
                            size_t width = std::string_view::npos);

// The length of the directory part of a Shift_JIS path: up to and
// including its last '/' or '\' that is not the second byte of a
// double-byte character; 0 when it has none.  A lead byte pairs only
// with a byte that can follow it, so a '/' after a UTF-8 directory name
// from the file system still separates.
size_t path_directory_length(std::string_view path);
// The parts of a path by that rule: the file name after the directory
// part, and the directory without its last separator ("." when the path
// has none, the separator itself for a file in the root).
std::string_view path_file_name(std::string_view path);
std::string path_directory(std::string_view path);

// Copies value (length bytes at most) into a zero-filled field of `size`
// bytes, cutting it at size - 1 bytes without splitting a double-byte
// character.
void store_field(char* field, int size, const char* value, int length);

// true when line begins with key, ASCII letters compared case-blind (the
// configuration's keys and values).
bool key_matches(std::string_view line, std::string_view key);
