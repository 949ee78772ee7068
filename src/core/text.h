// Text rules every layer shares: decimal fields of fixed-column records
// and the directory part of a Shift_JIS path.
#pragma once
#include <climits>
#include <cstddef>
#include <string_view>

// The decimal number at the start of text: blanks and tabs skipped, then
// (when with_sign) a '-' or '+', then the digits up to the first other
// byte.  A value beyond limit is held at limit (at -limit below zero),
// so that no number read from a file can overflow or widen the field it
// goes to.  0 when there is no digit.
long read_decimal(std::string_view text, long limit = LONG_MAX, bool with_sign = false);
// The same for a zero-terminated text, which is not measured first.
long read_decimal_text(const char* text, long limit = LONG_MAX, bool with_sign = false);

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

// Copies value (length bytes at most) into a zero-filled field of `size`
// bytes, cutting it at size - 1 bytes without splitting a double-byte
// character.
void store_field(char* field, int size, const char* value, int length);

// true when line begins with key, ASCII letters compared case-blind (the
// configuration's keys and values).
bool key_matches(std::string_view line, std::string_view key);
