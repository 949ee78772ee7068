// Conversions between Shift_JIS and another character set.
#include "platform/codeset.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

/* One iconv conversion over the whole text.  An input sequence the
 * conversion refuses is skipped by `step` bytes and replaced by `mark`;
 * each such replacement is counted. */
std::string convert_text(iconv_t cd, std::string_view text, size_t step,
                         const std::string& mark, int* replaced) {
  std::string out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[4096];
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, o - buf);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: the sequence at `in` cannot be converted.
    size_t skip = step < in_left ? step : in_left;
    in += skip;
    in_left -= skip;
    out += mark;
    if (replaced) (*replaced)++;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* o = buf;
  size_t o_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buf, o - buf);
  return out;
}

bool convert_all(iconv_t cd, std::string_view text, std::string& out) {
  int refused = 0;
  out = convert_text(cd, text, 1, "", &refused);
  return refused == 0;
}

/* Shift_JIS (with the Windows extensions) to the editor's set.  A byte
 * that is no character becomes the geta mark, so the editor never sees
 * broken text. */
std::string sjis_to_codeset(std::string_view text, const char* codeset) {
  iconv_t cd = iconv_open(codeset, "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  iconv_t mk = iconv_open(codeset, "CP932");
  std::string mark = convert_text(mk, GETA_SJIS, 2, "?", nullptr);
  iconv_close(mk);
  std::string out = convert_text(cd, text, 1, mark, nullptr);
  iconv_close(cd);
  return out;
}

/* The editor's text back to Shift_JIS, in two steps: first to UTF-32
 * (a byte sequence that is no character of the set is one unknown
 * character), then character by character to Shift_JIS, where every
 * character without a Shift_JIS form becomes the geta mark. */
std::string codeset_to_sjis(std::string_view text, const char* codeset,
                            int* replaced) {
  iconv_t wide = iconv_open("UTF-32LE", codeset);
  if (wide == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  static const char geta_utf32[] = "\x13\x30\x00\x00";
  std::string units =
      convert_text(wide, text, 1, std::string(geta_utf32, 4), replaced);
  iconv_close(wide);
  // A byte-order mark some editors put in front is no text.
  if (units.compare(0, 4, std::string("\xFF\xFE\x00\x00", 4)) == 0)
    units.erase(0, 4);
  iconv_t sj = iconv_open("CP932", "UTF-32LE");
  if (sj == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out = convert_text(sj, units, 4, GETA_SJIS, replaced);
  iconv_close(sj);
  return out;
}

uint32_t kana_with_sjis_form(uint32_t code) {
  return code >= 0x3094 && code <= 0x3096 ? code + 0x60 : code;
}

std::string utf8_kana_with_sjis_form(std::string_view text) {
  std::string out(text);
  // U+3094..U+3096 are E3 82 94..96; U+30F4..U+30F6 are E3 83 B4..B6.
  for (size_t i = 0; i + 2 < out.size(); i++) {
    unsigned char a = static_cast<unsigned char>(out[i]), b = static_cast<unsigned char>(out[i + 1]),
                  c = static_cast<unsigned char>(out[i + 2]);
    if (a == 0xE3 && b == 0x82 && c >= 0x94 && c <= 0x96) {
      out[i + 1] = static_cast<char>(0x83);
      out[i + 2] = static_cast<char>(c + 0x20);
      i += 2;
    }
  }
  return out;
}

/* Well-formed UTF-8 as the standard defines it: no overlong forms, no
 * surrogates, nothing above U+10FFFF. */
int utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return 1;
  int n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) n = 3;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else return 0;
  for (int i = 1; i < n; i++) {
    if (static_cast<size_t>(i) >= text.size()) return -1;
    unsigned char t = static_cast<unsigned char>(text[i]);
    if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

bool is_utf8_text(std::string_view text, bool may_be_cut) {
  bool wide = false;
  for (size_t i = 0; i < text.size();) {
    int n = utf8_sequence_length(text.substr(i));
    if (n < 0) return may_be_cut && wide;
    if (n == 0) return false;
    if (n > 1) wide = true;
    i += static_cast<size_t>(n);
  }
  return wide;
}

namespace {

// The codeset part of a locale name, from the first of LC_ALL, LC_CTYPE
// and LANG that is set.
std::string codeset_in_locale_name() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    const char* dot = std::strchr(value, '.');
    if (!dot) return "";
    std::string cs = dot + 1;
    size_t at = cs.find('@');
    if (at != std::string::npos) cs.resize(at);
    return cs;
  }
  return "";
}

}  // namespace

std::string locale_codeset(bool* installed) {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (installed) *installed = loc != static_cast<locale_t>(0);
  if (loc == static_cast<locale_t>(0)) return codeset_in_locale_name();
  std::string cs = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return cs;
}

bool codeset_is_utf8(const std::string& codeset) {
  std::string u;
  for (char c : codeset)
    if (c != '-' && c != '_') u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u == "UTF8";
}

bool codeset_is_plain(const std::string& codeset) {
  return codeset.empty() || codeset == "ANSI_X3.4-1968";
}
