// The fixed texts the parser looks for at the start of a line.
#pragma once
#include <cstring>

// A text a line may begin with; where any_case is set, ASCII letters are
// compared without regard to case.
struct LinePrefix {
  const char* text;
  int length;
  bool any_case;
};

constexpr unsigned char upper_ascii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr LinePrefix make_prefix(const char* text, int length, bool any_case) {
  return LinePrefix{text, length, any_case};
}

// true when the line (of length bytes) begins with the text: byte for
// byte, ASCII letters folded where the text ignores case.  Reads no byte
// past the line.
inline bool has_prefix(const char* line, int length, const LinePrefix& p) {
  if (length < p.length) return false;
  if (!p.any_case) return std::memcmp(line, p.text, static_cast<size_t>(p.length)) == 0;
  for (int i = 0; i < p.length; ++i)
    if (upper_ascii(static_cast<unsigned char>(line[i])) !=
        upper_ascii(static_cast<unsigned char>(p.text[i])))
      return false;
  return true;
}
