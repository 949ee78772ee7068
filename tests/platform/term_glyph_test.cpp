// Shift_JIS <-> terminal character conversion.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "platform/term_internal.h"

namespace {

class GlyphTest : public ::testing::Test {
 protected:
  // wcwidth answers according to LC_CTYPE, so without a UTF-8 locale the widths checked here would
  // mean nothing.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

// Every double-width character covers exactly its two cells.
void expect_two_cells(const DisplayGlyph& g) {
  // pad is the number of columns the terminal leaves uncovered: a narrow character has 1 + 1, a
  // wide one 2 + 0.
  EXPECT_EQ(wcwidth(g.ch) + g.pad, 2) << std::hex << static_cast<int>(g.ch);
}

TEST_F(GlyphTest, NecLineDrawingPairsComeFromOurTable) {
  // The filler depends on whether the line goes on to the right. The corner 0x250F does, so 0x2501
  // extends it; 0x2513 ends there and gets a space.
  struct Case {
    uint8_t lead, trail;
    wchar_t ch;
    wchar_t pad_ch;  // what fills the second cell when the terminal draws it narrow
  } cases[] = {
      {0x86, 0xA2, 0x2500, 0x2500}, {0x86, 0xA3, 0x2501, 0x2501},
      {0x86, 0xA5, 0x2503, L' '},   {0x86, 0xB1, 0x250F, 0x2501},
      {0x86, 0xB5, 0x2513, L' '},   {0x86, 0xB9, 0x2517, 0x2501},
      {0x86, 0xBD, 0x251B, L' '},
  };
  for (const Case& c : cases) {
    DisplayGlyph g = display_glyph_pair(c.lead, c.trail);
    EXPECT_EQ(g.ch, c.ch);
    expect_two_cells(g);
    // A terminal that draws the character wide leaves no second cell, so the filler matters only
    // with a pad of 1.
    if (g.pad == 1) { EXPECT_EQ(g.pad_ch, c.pad_ch) << std::hex << static_cast<int>(c.ch); }
  }
}

TEST_F(GlyphTest, NarrowBoxDrawingIsPaddedWideKanjiIsNot) {
  // The pad values below hold only while this width is 1, so a different locale table stops the
  // test here.
  ASSERT_EQ(wcwidth(0x2503), 1) << "C.UTF-8 draws box drawing one column wide";
  DisplayGlyph box = display_glyph_pair(0x84, 0xAB);  // ┃ in the JIS set
  EXPECT_EQ(box.ch, 0x2503);
  EXPECT_EQ(box.pad, 1);
  EXPECT_EQ(box.pad_ch, L' ');
  DisplayGlyph kanji = display_glyph_pair(0x88, 0x9F);  // 亜
  EXPECT_EQ(kanji.ch, 0x4E9C);
  EXPECT_EQ(kanji.pad, 0);
  DisplayGlyph hira = display_glyph_pair(0x82, 0xA0);  // あ
  EXPECT_EQ(hira.ch, 0x3042);
  EXPECT_EQ(hira.pad, 0);
}

TEST_F(GlyphTest, PairsWithoutACharacterShowTheSubstitute) {
  // The substitute must fill two cells as well, or the rest of the row would shift against the
  // cell grid.
  const uint8_t pairs[][2] = {{0x86, 0x40}, {0xF0, 0x40}, {0xFC, 0xFC}, {0x85, 0x40}};
  for (const auto& p : pairs) {
    DisplayGlyph g = display_glyph_pair(p[0], p[1]);
    EXPECT_EQ(g.ch, DISPLAY_SUBSTITUTE) << std::hex << int(p[0]) << int(p[1]);
    expect_two_cells(g);
  }
}

TEST_F(GlyphTest, SingleBytes) {
  EXPECT_EQ(display_glyph_single('A').ch, L'A');
  EXPECT_EQ(display_glyph_single(0x5C).ch, L'\\');
  // Half-width katakana lie in one run in both sets: 0xB1 is 0x10 past 0xA1, and 0xFF71 is 0x10
  // past 0xFF61.
  EXPECT_EQ(display_glyph_single(0xB1).ch, 0xFF71);  // ｱ
  EXPECT_EQ(display_glyph_single(0xDF).ch, 0xFF9F);
  // Control bytes and bytes that are no character alone become a blank, so none of them reaches
  // the terminal as a command.
  for (uint8_t b : {0x00, 0x01, 0x1B, 0x7F, 0x80, 0xA0, 0xFD, 0xFF})
    EXPECT_EQ(display_glyph_single(b).ch, static_cast<wchar_t>(L' ')) << static_cast<int>(b);
}

TEST_F(GlyphTest, TypedCharactersBecomeShiftJis) {
  // n is the number of Shift_JIS bytes, 0 when there is no such form. The mapping is not one to
  // one: 0x301C and 0xFF5E both give 81 60.
  struct Case {
    uint32_t code;
    int n;
    uint8_t b0, b1;
  } cases[] = {
      {'a', 1, 0x61, 0},       {0x3042, 2, 0x82, 0xA0},  // あ
      {0xFF71, 1, 0xB1, 0},    {0xFF9F, 1, 0xDF, 0},      // ｱ ﾟ
      {0x4E9C, 2, 0x88, 0x9F}, {0x2500, 2, 0x84, 0x9F},   // 亜 ─
      {0x301C, 2, 0x81, 0x60}, {0xFF5E, 2, 0x81, 0x60},   // 〜 ～
      {0x1F600, 0, 0, 0},      {0x00E9, 0, 0, 0},         // no Shift_JIS form
  };
  for (const Case& c : cases) {
    uint8_t out[2] = {0, 0};
    int n = unicode_to_sjis(c.code, out);
    EXPECT_EQ(n, c.n) << std::hex << c.code;
    // Only the bytes that n covers are compared; the rest of out carries no result.
    if (n >= 1) { EXPECT_EQ(out[0], c.b0) << std::hex << c.code; }
    if (n == 2) { EXPECT_EQ(out[1], c.b1) << std::hex << c.code; }
  }
}

TEST_F(GlyphTest, ShiftJisTextForTheTerminalKeepsEscapesAndColumns) {
  // The literal is split before A because A is a hex digit and would be taken into the \xb1
  // escape.
  EXPECT_EQ(sjis_to_utf8("\x1b[10;25H\x82\xa0\xb1" "A"), "\x1b[10;25H\xe3\x81\x82\xef\xbd\xb1" "A");
  // ─ drawn narrow: its second cell continues the line
  EXPECT_EQ(sjis_to_utf8("\x86\xa2"), "\xe2\x94\x80\xe2\x94\x80");
  EXPECT_EQ(sjis_to_utf8("\x82"), "") << "a lone lead byte is dropped";
}

// On a terminal that draws ambiguous-width characters two cells wide,
// such a character takes its two cells alone (no padding) and is placed
// on its own; wide kanji and single-byte cells are as before.
TEST_F(GlyphTest, AmbiguousCharactersArePlacedOnWideTerminals) {
  set_ambiguous_width(AMBIGUOUS_WIDE);
  DisplayGlyph rule = display_glyph_pair(0x86, 0xA3);  // NEC's heavy rule
  DisplayGlyph frame = display_glyph_pair(0x84, 0xAB);  // ┃ (CP932)
  DisplayGlyph kanji = display_glyph_pair(0x8A, 0xBF);  // 漢
  DisplayGlyph letter = display_glyph_single('A');
  set_ambiguous_width(AMBIGUOUS_NARROW);
  EXPECT_EQ(rule.ch, 0x2501);
  EXPECT_EQ(rule.pad, 0);
  EXPECT_TRUE(rule.placed);
  EXPECT_EQ(frame.pad, 0);
  EXPECT_TRUE(frame.placed);
  EXPECT_FALSE(kanji.placed);
  EXPECT_EQ(kanji.pad, 0);
  EXPECT_FALSE(letter.placed);
  EXPECT_FALSE(display_glyph_pair(0x86, 0xA3).placed) << "narrow again: padded";
  EXPECT_EQ(display_glyph_pair(0x86, 0xA3).pad, 1);
}

// The terminal's answer to "where is the cursor" is found among keys
// typed meanwhile and taken out; the keys stay.
TEST(CursorReport, IsTakenOutOfTheInput) {
  struct Case {
    std::string in;
    int column;
    std::string left;
  } cases[] = {
      {"\x1b[12;3R", 3, ""},
      {"ab\x1b[1;2Rcd", 2, "abcd"},
      {"\x1b[A\x1b[5;13R", 13, "\x1b[A"},  // an arrow key before it
      {"\x1b[5;R", 0, "\x1b[5;R"},
      {"q", 0, "q"},
  };
  for (Case c : cases) {
    EXPECT_EQ(take_cursor_report(c.in), c.column) << c.left;
    EXPECT_EQ(c.in, c.left);
  }
}

}  // namespace
