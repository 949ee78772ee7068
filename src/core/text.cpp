// Text rules every layer shares.
#include "core/text.h"

#include <cstdint>
#include <cstring>

#include "core/sjis.h"

long read_decimal(std::string_view text, long limit, bool with_sign) {
  return decimal_in(text.data(), text.size(), limit, with_sign);
}

long read_decimal_text(const char* text, long limit, bool with_sign) {
  return decimal_in(text, SIZE_MAX, limit, with_sign);
}

std::string_view text_field(std::string_view text, size_t column, size_t width) {
  if (column >= text.size()) return {};
  return text.substr(column, width);
}

size_t path_directory_length(std::string_view path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); i++) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (sjis_is_lead(c) && i + 1 < path.size() &&
        sjis_is_trail(static_cast<unsigned char>(path[i + 1]))) {
      i++;
      continue;
    }
    if (c == '/' || c == '\\') end = i + 1;
  }
  return end;
}

std::string_view path_file_name(std::string_view path) {
  return path.substr(path_directory_length(path));
}

std::string path_directory(std::string_view path) {
  size_t n = path_directory_length(path);
  if (n == 0) return ".";
  return std::string(path.substr(0, n == 1 ? 1 : n - 1));
}

// Copies a value into a fixed field, zero-filling it first and cutting
// the value at the field's limit on a character boundary, so that no
// neighbouring field is touched and no half character is left behind.
void store_field(char* field, int size, const char* value, int length) {
  memset(field, 0, size);
  int limit = size - 1;
  int i = 0;
  while (i < length && i < limit) {
    unsigned char c = value[i];
    if (c == '\0') break;
    int width = (sjis_is_lead(c) && i + 1 < length) ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  memcpy(field, value, i);
}

bool key_matches(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); i++) {
    unsigned char a = line[i], b = key[i];
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  return true;
}
