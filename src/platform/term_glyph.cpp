// Character conversion between the program's Shift_JIS and the user's
// terminal (Unicode, UTF-8): what a grid cell shows, and which Shift_JIS
// bytes a typed character becomes.  The conversion tables are iconv's
// CP932; the NEC-only line-drawing pairs of the PC-98 screen text set
// come from a small table of our own.
#include <iconv.h>

#include <cerrno>
#include <cwchar>

#include "core/sjis.h"
#include "platform/term_internal.h"

namespace {

// NEC's double-width line-drawing characters (not in CP932).
struct NecPair {
  uint16_t code;
  wchar_t ch;
};
constexpr NecPair NEC_PAIRS[] = {
    {0x86A2, 0x2500},  // ─
    {0x86A3, 0x2501},  // ━
    {0x86A5, 0x2503},  // ┃
    {0x86B1, 0x250F},  // ┏
    {0x86B5, 0x2513},  // ┓
    {0x86B9, 0x2517},  // ┗
    {0x86BD, 0x251B},  // ┛
};

// A converter opened once and kept for the life of the process.
iconv_t open_once(iconv_t& cd, const char* to, const char* from) {
  if (cd == reinterpret_cast<iconv_t>(0)) cd = iconv_open(to, from);
  return cd;
}

iconv_t from_sjis = reinterpret_cast<iconv_t>(0);
iconv_t to_sjis = reinterpret_cast<iconv_t>(0);

bool usable(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Box drawing characters whose line goes on to the right: the cell
// after them shows that line (light or heavy), so that a rule or the top
// of a frame stays unbroken when the terminal draws them narrow.
wchar_t right_arm(wchar_t ch) {
  switch (ch) {
    case 0x2500: case 0x250C: case 0x2514: case 0x251C: case 0x252C:
    case 0x2534: case 0x253C: case 0x2520: case 0x2530: case 0x2538:
    case 0x2542:
      return 0x2500;  // ─
    case 0x2501: case 0x250F: case 0x2517: case 0x2523: case 0x2533:
    case 0x253B: case 0x254B: case 0x251D: case 0x252F: case 0x2537:
    case 0x253F:
      return 0x2501;  // ━
    default:
      return L' ';
  }
}

AmbiguousWidth ambiguous = AMBIGUOUS_NARROW;

// A character covering `cells` cells: when the terminal draws it
// narrower, the rest is padded.  The double-byte characters that
// ncursesw counts one column wide are the ambiguous-width ones: a
// terminal that draws those two cells wide needs no padding, and the
// character is placed on its own.
DisplayGlyph fit(wchar_t ch, int cells) {
  int w = wcwidth(ch);
  if (w < 1) w = 1;
  if (w > cells) return DisplayGlyph{DISPLAY_SUBSTITUTE, 0, L' '};
  if (w < cells && cells == 2 && ambiguous == AMBIGUOUS_WIDE) return DisplayGlyph{ch, 0, L' ', true};
  return DisplayGlyph{ch, cells - w, cells > w ? right_arm(ch) : L' '};
}

// Appends one character as UTF-8.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void set_ambiguous_width(AmbiguousWidth width) { ambiguous = width; }
AmbiguousWidth ambiguous_width() { return ambiguous; }

// What a double-byte pair shows: our NEC table, then CP932.  Pairs
// without a character (and user-defined ones, which CP932 puts into the
// private use area) show the substitute mark.
DisplayGlyph display_glyph_pair(uint8_t lead, uint8_t trail) {
  uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
  for (const NecPair& n : NEC_PAIRS)
    if (n.code == code) return fit(n.ch, 2);
  if (!sjis_is_lead(lead) || !sjis_is_trail(trail))
    return fit(DISPLAY_SUBSTITUTE, 2);
  iconv_t cd = open_once(from_sjis, "WCHAR_T", "CP932");
  if (!usable(cd)) return fit(DISPLAY_SUBSTITUTE, 2);
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t out[2] = {0, 0};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t il = sizeof in, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  if (r == static_cast<size_t>(-1) || il != 0 || op == reinterpret_cast<char*>(out))
    return fit(DISPLAY_SUBSTITUTE, 2);
  wchar_t ch = out[0];
  if ((ch >= 0xE000 && ch <= 0xF8FF) || wcwidth(ch) < 1)
    return fit(DISPLAY_SUBSTITUTE, 2);
  return fit(ch, 2);
}

// What a single-byte cell shows: ASCII as it is, half-width katakana as
// their Unicode forms, every other byte (code 0, control bytes, bytes
// without a character) as a blank.
DisplayGlyph display_glyph_single(uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x7E) return DisplayGlyph{static_cast<wchar_t>(byte), 0, L' '};
  if (sjis_is_kana(byte))
    return DisplayGlyph{static_cast<wchar_t>(0xFF61 + (byte - 0xA1)), 0, L' '};
  return DisplayGlyph{L' ', 0, L' '};
}

// A typed character as Shift_JIS bytes; 0 when CP932 has no form for it.
int unicode_to_sjis(uint32_t code, uint8_t out[2]) {
  if (code < 0x80) {
    out[0] = static_cast<uint8_t>(code);
    return 1;
  }
  if (code >= 0xFF61 && code <= 0xFF9F) {  // half-width katakana
    out[0] = static_cast<uint8_t>(0xA1 + (code - 0xFF61));
    return 1;
  }
  iconv_t cd = open_once(to_sjis, "CP932", "WCHAR_T");
  if (!usable(cd)) return 0;
  wchar_t in[1] = {static_cast<wchar_t>(code)};
  char buf[4];
  char* ip = reinterpret_cast<char*>(in);
  char* op = buf;
  size_t il = sizeof in, ol = sizeof buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  int n = static_cast<int>(op - buf);
  if (r == static_cast<size_t>(-1) || il != 0 || n < 1 || n > 2) return 0;
  out[0] = static_cast<uint8_t>(buf[0]);
  if (n == 2) {
    out[1] = static_cast<uint8_t>(buf[1]);
    if (!sjis_is_lead(out[0]) || !sjis_is_trail(out[1])) return 0;
  }
  return n;
}

// Shift_JIS text (with escape sequences) as UTF-8 for the terminal: bytes
// below 80h pass unchanged, pairs and katakana are converted, a pair
// the terminal draws narrow is padded so that columns stay in place.
std::string sjis_to_utf8(const char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else if (sjis_is_lead(*p) && sjis_is_trail(p[1])) {
      DisplayGlyph g = display_glyph_pair(p[0], p[1]);
      append_utf8(out, static_cast<uint32_t>(g.ch));
      for (int i = 0; i < g.pad; i++) append_utf8(out, static_cast<uint32_t>(g.pad_ch));
      p++;
    } else if (sjis_is_kana(*p)) {
      append_utf8(out, static_cast<uint32_t>(display_glyph_single(*p).ch));
    }
  }
  return out;
}
