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
    take_field(p + id_column, 6, m.id);
  if (handle_column >= 0 && static_cast<size_t>(handle_column) < length)
    take_field(p + handle_column, 8, m.handle);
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
