// The fixed texts the parser looks for at the start of a line, held so
// that one test of a line against one text is, for most lines, a single
// compare of the line's first eight bytes with a prepared word.
#pragma once
#include <cstdint>
#include <cstring>

// A text a line may begin with.  `word` holds its first eight bytes
// (fewer when it is shorter; ASCII letters in upper case when case is
// ignored) in the order they lie in memory, and `mask` selects them.
struct LinePrefix {
  const char* text;
  int length;
  bool any_case;  // ASCII letters compared without regard to case
  uint64_t word;
  uint64_t mask;
};

constexpr unsigned char upper_ascii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr LinePrefix make_prefix(const char* text, int length, bool any_case) {
  uint64_t word = 0, mask = 0;
  for (int i = 0; i < length && i < 8; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (any_case) c = upper_ascii(c);
    word |= static_cast<uint64_t>(c) << (8 * i);
    mask |= uint64_t{0xFF} << (8 * i);
  }
  return LinePrefix{text, length, any_case, word, mask};
}

// The first eight bytes of a line (of length bytes) as one word, in the
// order they lie in memory; the bytes past a shorter line's end are 0.
// Never reads past the line.
inline uint64_t line_head(const char* line, int length) {
  uint64_t head = 0;
  if (length >= 8) {
    std::memcpy(&head, line, 8);
  } else {
    for (int i = 0; i < length; ++i)
      head |= static_cast<uint64_t>(static_cast<unsigned char>(line[i])) << (8 * i);
  }
  return head;
}

// The word with every ASCII lower-case letter turned to upper case; bytes
// of 0x80 and above are left as they are.
inline uint64_t upper_ascii_word(uint64_t x) {
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
  uint64_t low7 = x & ~HIGH;
  uint64_t from_a = low7 + (0x80 - 'a') * ONES;  // high bit: byte >= 'a'
  uint64_t past_z = low7 + (0x7F - 'z') * ONES;  // high bit: byte > 'z'
  uint64_t lower = from_a & ~past_z & ~x & HIGH;
  return x ^ (lower >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// true when the n bytes at a and b are the same (n of 8 or more): eight
// at a time, the last eight ending at byte n, so that no byte past
// either text is read.  The texts here are a few dozen bytes, too short
// for a call to memcmp to pay.
inline bool same_bytes(const char* a, const char* b, int n) {
  uint64_t x, y;
  int at = 0;
  for (; at + 8 <= n; at += 8) {
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x != y) return false;
  }
  if (at == n) return true;
  std::memcpy(&x, a + n - 8, 8);
  std::memcpy(&y, b + n - 8, 8);
  return x == y;
}

// The bytes after the first eight, compared as the text asks (the first
// eight, which the head compared, are compared again where the last
// word overlaps them).
inline bool same_rest(const char* line, const LinePrefix& p) {
  if (!p.any_case) return same_bytes(line, p.text, p.length);
  for (int i = 8; i < p.length; ++i)
    if (upper_ascii(static_cast<unsigned char>(line[i])) !=
        upper_ascii(static_cast<unsigned char>(p.text[i])))
      return false;
  return true;
}

// true when the line (of length bytes, whose line_head is head, and
// upper_ascii_word of it `upper` where case may be ignored) begins with
// the text.
inline bool has_prefix(const char* line, int length, uint64_t head, uint64_t upper,
                       const LinePrefix& p) {
  if (length < p.length) return false;
  if (((p.any_case ? upper : head) & p.mask) != p.word) return false;
  return p.length <= 8 || same_rest(line, p);
}

inline bool has_prefix(const char* line, int length, uint64_t head, const LinePrefix& p) {
  return has_prefix(line, length, head, p.any_case ? upper_ascii_word(head) : head, p);
}
