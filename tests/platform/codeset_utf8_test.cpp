// Shift_JIS to UTF-8 by table, against the cases an archive holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/codeset.h"

namespace {

std::string utf8(const std::string& sjis) {
  std::string out;
  append_sjis_as_utf8(out, sjis);
  return out;
}

// A u8 literal is made of char8_t, which std::string does not take, so the bytes are viewed as
// plain char to be compared.
std::string text(const char8_t* utf8_text) { return reinterpret_cast<const char*>(utf8_text); }

struct Case {
  const char* what;
  std::string sjis;
  const char8_t* expected;
};

TEST(SjisToUtf8, EveryKindOfCode) {
  // What follows a lead byte decides how much one 〓 replaces: 0x82 0x41 is used up whole, while
  // after 0x82 0x0A the line feed survives.
  const Case cases[] = {
      {"ASCII as it is", "From here\n", u8"From here\n"},
      {"the backslash stays one", "C:\\DOS", u8"C:\\DOS"},
      {"kanji and kana", "\x8A\xBF\x8E\x9A\x82\xA9\x82\xC8", u8"漢字かな"},
      {"half-width katakana", "\xB6\xC0\xB6\xC5", u8"ｶﾀｶﾅ"},
      {"an NEC extension", "\x87\x40", u8"①"},
      {"an IBM extension", "\xFA\x40", u8"ⅰ"},
      {"a user-defined character has no form", "a\xF0\x40z", u8"a〓z"},
      {"a lead byte at the end", "ab\x82", u8"ab〓"},
      {"a lead byte before a byte that is no trail", "\x82\x0A", u8"〓\n"},
      {"a full-width letter", "\x82\x60", u8"Ａ"},
      {"an unassigned double-byte code is one mark", "\x82\x41z", u8"〓z"},
      {"bytes that are no character", "\x80\xA0\xFD\xFE\xFF", u8"〓〓〓〓〓"},
      {"an empty text", "", u8""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8(c.sjis), text(c.expected)) << c.what;
}

// The table agrees with the system's own conversion for every
// double-byte code it gives a form.
TEST(SjisToUtf8, AgreesWithIconvOnEveryDoubleByteCode) {
  int compared = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; lead++) {
    // 0xA0 to 0xDF stand alone as single bytes, which leaves 31 + 29 = 60 lead bytes.
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; trail++) {
      if (trail == 0x7F) continue;
      // The casts are required: braces refuse to narrow unsigned to char.
      std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
      std::string mine = utf8(code);
      // Codes without a form are skipped, and with them 0x81 0xAC, whose proper form is 〓 itself.
      if (mine == text(u8"〓")) continue;
      EXPECT_EQ(mine, sjis_to_codeset(code, "UTF-8")) << std::hex << lead << trail;
      compared++;
    }
  }
  // Guards against a table that answers 〓 throughout, which would skip all 60 * 188 = 11280 codes
  // and compare nothing.
  EXPECT_GT(compared, 7000);
}

}  // namespace
