// Text rules of the member table: building a candidate from a line and
// comparing IDs and handles.
#include <cstring>

#include "core/sjis.h"
#include "logimport/members.h"

namespace {

// Copies the field of width bytes starting at column into out (size
// width + 1 or more): the field ends early at the end of the text or of
// the line; a double-byte character cut by the width, and a lead byte
// without its second byte, are left out; trailing blanks are removed.
void take_field(const char* line, size_t line_length, int column,
                int width, char* out) {
  out[0] = '\0';
  if (column < 0 || static_cast<size_t>(column) >= line_length) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line) + column;
  int i = 0;  // bytes of the field taken
  int n = 0;  // bytes copied
  while (i < width && p[i] != '\0' && p[i] != '\n' && p[i] != '\r') {
    if (sjis_is_lead(p[i])) {
      if (!sjis_is_trail(p[i + 1])) {
        ++i;
        continue;
      }
      if (i + 1 >= width) break;
      out[n++] = static_cast<char>(p[i]);
      out[n++] = static_cast<char>(p[i + 1]);
      i += 2;
      continue;
    }
    out[n++] = static_cast<char>(p[i++]);
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = '\0';
}

}  // namespace

// The candidate a line gives for the lookups: mark blank, 6 bytes of
// ID and 8 bytes of handle at their columns.
MemberRecord make_candidate(const char* line, int id_column, int handle_column) {
  MemberRecord m;
  memset(&m, 0, sizeof m);
  m.mark = ' ';
  if (line == nullptr) return m;
  size_t len = strlen(line);
  take_field(line, len, id_column, 6, m.id);
  take_field(line, len, handle_column, 8, m.handle);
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
// are not.
bool same_member_text(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  if (strlen(a) != strlen(b)) return false;
  size_t i = 0;
  while (x[i] != '\0') {
    if (sjis_is_lead(x[i]) && x[i + 1] != '\0') {
      if (x[i] != y[i] || x[i + 1] != y[i + 1]) return false;
      i += 2;
      continue;
    }
    if (fold_letter(x[i]) != fold_letter(y[i])) return false;
    ++i;
  }
  return true;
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
