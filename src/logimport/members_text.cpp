// Text rules of the member table: building a candidate from a line and
// comparing IDs and handles.
#include <cstdint>
#include <cstring>

#include "core/sjis.h"
#include "logimport/members.h"

namespace {

// What a byte means to a member field: it ends the field (the end of
// the text or of the line), it begins a double-byte character, or it is
// a character of its own.
enum FieldByte : uint8_t { FIELD_PLAIN, FIELD_END, FIELD_LEAD };

struct FieldBytes {
  uint8_t kind[256] = {};
  bool trail[256] = {};  // can be the second byte of a double-byte character
  FieldBytes() {
    for (int c = 0; c < 256; ++c) {
      if (sjis_is_lead(static_cast<unsigned char>(c))) kind[c] = FIELD_LEAD;
      trail[c] = sjis_is_trail(static_cast<unsigned char>(c));
    }
    kind[0] = kind['\n'] = kind['\r'] = FIELD_END;
  }
};
const FieldBytes field_bytes;

// Copies the field of width bytes starting at column into out (size
// width + 1 or more): the field ends early at the end of the text or of
// the line; a double-byte character cut by the width, and a lead byte
// without its second byte, are left out; trailing blanks are removed.
// The line holds at least `column` bytes before its end.
void take_field(const unsigned char* p, int width, char* out) {
  int i = 0;  // bytes of the field taken
  int n = 0;  // bytes copied
  while (i < width) {
    unsigned char c = p[i];
    uint8_t kind = field_bytes.kind[c];
    if (kind == FIELD_PLAIN) {
      out[n++] = static_cast<char>(c);
      ++i;
      continue;
    }
    if (kind == FIELD_END) break;
    if (!field_bytes.trail[p[i + 1]]) {  // a lead byte without its second byte
      ++i;
      continue;
    }
    if (i + 1 >= width) break;
    out[n++] = static_cast<char>(c);
    out[n++] = static_cast<char>(p[i + 1]);
    i += 2;
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = '\0';
}

// The bytes of a word below the first k (0 to 8), and how many of
// those k bytes remain once trailing blanks are cut off.
constexpr uint64_t low_bytes(int k) { return k >= 8 ? ~0ull : (uint64_t{1} << (8 * k)) - 1; }

int without_trailing_blanks(uint64_t word, int k) {
  uint64_t other = (word ^ 0x2020202020202020ull) & low_bytes(k);
  return other ? (63 - __builtin_clzll(other)) / 8 + 1 : 0;
}

// take_field for a field of at most 8 bytes that lies wholly inside the
// line (`room` bytes from p to the line's end): a field of printable
// ASCII bytes, as IDs are, is checked and copied as one word; a field of
// whole characters is walked to find its end and then copied as one
// word; a broken pair goes byte by byte.
template <int width>
void take_short_field(const unsigned char* p, size_t room, char* out) {
  static_assert(width > 0 && width <= 8, "one word");
  if (room >= 8) {
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    uint64_t word;
    std::memcpy(&word, p, 8);
    // The bytes past the width become letters, which pass the test:
    // every byte from 0x20 to 0x7E leaves both high bits clear.
    uint64_t field = (word & low_bytes(width)) | (0x4141414141414141ull & ~low_bytes(width));
    if ((((field - 0x20 * ONES) | field) & HIGH) == 0) {
      int n = without_trailing_blanks(word, width);
      uint64_t bytes = word & low_bytes(n);
      std::memcpy(out, &bytes, static_cast<size_t>(width));
      out[n] = '\0';
      return;
    }
    // Whole double-byte characters (a handle in kana or kanji): the walk
    // only finds where the field ends, and the bytes go over in one move.
    // A lead byte without its second byte inside the width goes the long
    // way, which leaves it out.
    int i = 0;
    while (i < width) {
      uint8_t kind = field_bytes.kind[p[i]];
      if (kind == FIELD_PLAIN) {
        ++i;
        continue;
      }
      if (kind == FIELD_END || i + 1 >= width) break;  // the field ends, or a pair is cut
      if (!field_bytes.trail[p[i + 1]]) {
        take_field(p, width, out);
        return;
      }
      i += 2;
    }
    // A trail byte is never a blank, so the blanks cut are whole bytes.
    int n = without_trailing_blanks(word, i);
    uint64_t bytes = word & low_bytes(n);
    std::memcpy(out, &bytes, static_cast<size_t>(width));
    out[n] = '\0';
    return;
  }
  take_field(p, width, out);
}

}  // namespace

// The candidate a line gives for the lookups: mark blank, 6 bytes of
// ID and 8 bytes of handle at their columns.
MemberRecord make_candidate(const char* line, int id_column, int handle_column) {
  size_t length = line != nullptr ? std::strlen(line) : 0;
  return make_candidate(line, length, id_column, handle_column);
}

// The same for a line of known length (its terminating zero at length).
MemberRecord make_candidate(const char* line, size_t length, int id_column, int handle_column) {
  MemberRecord m{};
  m.mark = ' ';
  if (line == nullptr) return m;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
  if (id_column >= 0 && static_cast<size_t>(id_column) < length)
    take_short_field<6>(p + id_column, length - static_cast<size_t>(id_column), m.id);
  if (handle_column >= 0 && static_cast<size_t>(handle_column) < length)
    take_short_field<8>(p + handle_column, length - static_cast<size_t>(handle_column), m.handle);
  return m;
}

namespace {

// ASCII letters folded to upper case; every other byte unchanged.
unsigned char fold_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

// Walks both texts character by character: a lead byte and the byte
// after it are compared exactly, any other byte with ASCII letters
// folded.  So "Abc" and "aBC" are the same, but ア (83 41) and ヂ (83 61)
// are not.  Texts of different lengths differ: the shorter one's end
// meets a byte of the other.
bool same_member_text(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  size_t i = 0;
  // Most often the two are the same byte for byte.
  while (x[i] != '\0' && x[i] == y[i]) ++i;
  if (x[i] == y[i]) return true;
  i = 0;
  while (x[i] != '\0') {
    if (sjis_is_lead(x[i]) && x[i + 1] != '\0') {
      if (x[i] != y[i] || x[i + 1] != y[i + 1]) return false;
      i += 2;
      continue;
    }
    if (fold_letter(x[i]) != fold_letter(y[i])) return false;
    ++i;
  }
  return y[i] == '\0';
}

// Whether a member file line starts with the SYSOP record's ID, in
// any letter case.
bool starts_with_sysop(const char* line) {
  static const char SYSOP[] = "SYSOP";
  for (int i = 0; i < 5; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\0' || fold_letter(c) != static_cast<unsigned char>(SYSOP[i])) return false;
  }
  return true;
}
