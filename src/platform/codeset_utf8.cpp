// Shift_JIS to UTF-8 by table.  iconv costs a call and a state machine
// per character; an export turns gigabytes of logs into UTF-8, so every
// double-byte code is converted once into a table of at most three
// UTF-8 bytes and a length, and text is then copied a run of ASCII at a
// time.
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/codeset.h"

namespace {

// One code: up to three UTF-8 bytes and their count (0: no form).
struct Utf8Code {
  char bytes[3];
  uint8_t length;
};
static_assert(sizeof(Utf8Code) == 4, "one code is stored as one word");

constexpr char GETA_UTF8[] = "\xE3\x80\x93";  // U+3013

// Indexed by lead byte << 8 | trail byte; single bytes at their value.
Utf8Code* table = nullptr;
std::once_flag table_built;

bool is_lead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_trail(unsigned c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The UTF-8 form of one code, as the system converts it; a code that
// lands in the private use area (user-defined characters) has no form
// anyone else can read.
Utf8Code convert_one(iconv_t cd, const char* code, size_t size) {
  Utf8Code c{};
  char in[2], out[8];
  std::memcpy(in, code, size);
  char* ip = in;
  char* op = out;
  size_t il = size, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return c;
  size_t n = static_cast<size_t>(op - out);
  if (n == 0 || n > 3) return c;
  if (n == 3 && static_cast<uint8_t>(out[0]) == 0xEE) return c;  // U+E000..U+EFFF
  if (n == 3 && static_cast<uint8_t>(out[0]) == 0xEF &&
      static_cast<uint8_t>(out[1]) < 0xA4)
    return c;  // U+F000..U+F8FF
  c.length = static_cast<uint8_t>(n);
  std::memcpy(c.bytes, out, n);
  return c;
}

void build_table() {
  table = new Utf8Code[65536]();
  iconv_t cd = iconv_open("UTF-8", "CP932");
  for (unsigned b = 0; b < 0x80; b++) table[b] = {{static_cast<char>(b), 0, 0}, 1};
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (unsigned b = 0xA1; b <= 0xDF; b++) {
    char code = static_cast<char>(b);
    table[b] = convert_one(cd, &code, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFC; lead++) {
    if (!is_lead(lead)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; trail++) {
      if (!is_trail(trail)) continue;
      char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      table[lead << 8 | trail] = convert_one(cd, code, 2);
    }
  }
  iconv_close(cd);
}

}  // namespace

void append_sjis_as_utf8(std::string& out, std::string_view sjis) {
  std::call_once(table_built, build_table);
  // At most three bytes a byte (a half-width kana, a mark for a broken
  // byte), and one spare word for the four-byte stores below.
  size_t at = out.size();
  out.resize(at + sjis.size() * 3 + 4);
  char* o = out.data() + at;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis.data());
  const unsigned char* end = p + sjis.size();
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      p++;
      continue;
    }
    const Utf8Code* code;
    if (is_lead(c) && p + 1 < end && is_trail(p[1])) {
      code = &table[c << 8 | p[1]];
      p += 2;
    } else {
      code = &table[c];
      p += 1;
    }
    // One word stored, the code's length kept: what lies past it is
    // overwritten by what follows, or cut off at the end.
    if (code->length) {
      std::memcpy(o, code, 4);
      o += code->length;
    } else {
      std::memcpy(o, GETA_UTF8, 3);
      o += 3;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}
