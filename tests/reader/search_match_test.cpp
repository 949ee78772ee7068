// Matching a typed text the way a Japanese reader expects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"
#include "platform/codeset.h"
#include "reader/search_match.h"

namespace {

struct MatchCase {
  const char* name;
  const char* query;
  std::string text;
  long expected;  // byte position of the first match, -1 for none
};

long first_match(const char* query, const std::string& text, int* length = nullptr) {
  SearchQuery q;
  if (!make_search_query(query, q)) return -2;
  return find_match(q, text.data(), text.size(), 0, length);
}

// Pads a text so that the match lies past the first sixteen-byte blocks.
std::string far(const std::string& s) { return std::string(37, '.') + s; }

TEST(SearchMatch, TableOfCases) {
  const MatchCase cases[] = {
      {"latin case", "ruko", "xx RUKO xx", 3},
      {"latin case reversed", "RUKO", "xx Ruko xx", 3},
      {"full-width letters", "abc", "ｘＡＢＣｘ", 2},
      {"full-width query", "ＡＢＣ", "-abc-", 1},
      {"full-width small letters", "ABC", "ａｂｃ", 0},
      {"full-width digits", "123", "第１２３号", 2},
      {"half-width katakana", "カタカナ", "ｶﾀｶﾅです", 0},
      {"half-width query", "ｶﾀｶﾅ", "カタカナ", 0},
      {"voiced mark", "ガ", "ｶﾞｿﾞﾘﾝ", 0},
      {"voiced query", "ｶﾞｿﾘﾝ", "ガソリン", 0},
      {"semi-voiced mark", "パソコン", "ﾊﾟｿｺﾝ", 0},
      {"semi-voiced query", "ﾊﾟｿｺﾝ", "新しいパソコン", 6},
      {"hiragana to katakana", "ひらがな", "ヒラガナ", 0},
      {"katakana to hiragana", "ヒラガナ", "ひらがな", 0},
      {"hiragana to half-width", "がそりん", "ｶﾞｿﾘﾝ", 0},
      {"voiced kana is not the plain one", "カ", "ｶﾞ", -1},
      {"plain kana is found before a voiced one", "カ", "ｶﾞｶ", 2},
      {"ideographic space", "a b", "a　b", 0},
      {"trail byte 0x41 of ア is not A", "A", "アイウ", -1},
      {"trail byte 0x5C of 表 is not a backslash", "\\", "表示", -1},
      {"query across a trail byte", "Aイ", "アイ", -1},
      {"query across a trail byte, far", "Aイ", far("アイ"), -1},
      {"after a run of lead-range bytes", "x", "亜亜x", 4},
      {"inside a run of lead-range bytes", "\x9F\x88", "亜亜", -1},
      {"far in the text", "オフ会", far("今度のおふ会は"), 37 + 6},
      {"at the very end", "end", far("the end"), 37 + 4},
      {"one byte at the very end", "z", far("xyz"), 37 + 2},
      {"double-byte at the very end", "終", far("最終"), 37 + 2},
      {"cut short at the end", "ends", far("the end"), -1},
      {"no match", "ねこ", far("いぬとさる"), -1},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(first_match(c.query, c.text), c.expected) << c.name;
}

// The search's faults, mended: each row a text that was found wrongly or
// missed.  (The screen faults, the header-row highlight and the count
// after a wrap, are rows of the screen tests.)
TEST(SearchMatch, MendedFaults) {
  std::memset(settings.RES, 0, sizeof settings.RES);
  std::memcpy(settings.RES, ">", 1);  // the quote prefix (RES, its default)
  const MatchCase cases[] = {
      {"a lone voiced mark never starts inside ｶﾞ", "ﾞ", "ｶﾞｿﾘﾝ", -1},
      {"a lone semi-voiced mark never starts inside ﾊﾟ", "ﾟ", "ﾊﾟｿｺﾝ", -1},
      {"a mark after a kana it does not combine with is its own", "ﾞ", "ｱﾞ", 1},
      {"a mark after a trail byte is its own", "ﾞ", "カﾞ", 2},
      {"ヴ (what a typed hiragana vu becomes)", "ヴ", "ヴァイオリン", 0},
      {"a word broken by CR LF", "ピカピカ", "今日はピカ\r\nピカの新車", 6},
      {"a word broken by LF", "ピカピカ", "ピカ\nピカ", 0},
      {"a quote prefix and its blank passed over", "ピカピカ", "> ピカ\r\n> ピカ", 2},
      {"a quote prefix without a blank", "ピカピカ", "ピカ\r\n>ピカ", 0},
      {"a two-kanji word across a line end", "駅前", "の駅\r\n前で", 2},
      {"half-width across a line end", "ぴかぴか", "ﾋﾟｶ\r\nﾋﾟｶ", 0},
      {"a line end only between characters, not at the start", "ピカ", "\r\nピカ", 2},
      {"two line ends are not passed over", "ピカピカ", "ピカ\r\n\r\nピカ", -1},
      {"another prefix is text", "ピカピカ", "ピカ\r\n# ピカ", -1},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(first_match(c.query, c.text), c.expected) << c.name;
}

TEST(SearchMatch, ATypedVuBecomesVu) {
  EXPECT_EQ(kana_with_sjis_form(0x3094), 0x30F4u);  // ゔ -> ヴ
  EXPECT_EQ(kana_with_sjis_form(0x3095), 0x30F5u);  // ゕ -> ヵ
  EXPECT_EQ(kana_with_sjis_form(0x3096), 0x30F6u);  // ゖ -> ヶ
  EXPECT_EQ(kana_with_sjis_form(0x3093), 0x3093u);  // ん stays
  std::string typed = reinterpret_cast<const char*>(u8"\u3094\u3041\u3044");  // ゔぁい
  std::string mended = reinterpret_cast<const char*>(u8"\u30F4\u3041\u3044");  // ヴぁい
  EXPECT_EQ(utf8_kana_with_sjis_form(typed), mended);
}

TEST(SearchMatch, MatchLengthCountsTheTextsBytes) {
  int length = 0;
  EXPECT_EQ(first_match("ガソリン", "ｶﾞｿﾘﾝ", &length), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(first_match("ｶﾞｿﾘﾝ", "xガソリン", &length), 1);
  EXPECT_EQ(length, 8);
}

TEST(SearchMatch, EveryBlockPositionIsFound) {
  // the match moves through the sixteen-byte blocks and the tail
  for (int pad = 0; pad < 40; pad++) {
    std::string text = std::string(static_cast<size_t>(pad), 'x') + "ＰＣ";
    EXPECT_EQ(first_match("pc", text), pad) << pad;
  }
}

TEST(SearchMatch, StartsAtTheGivenPosition) {
  SearchQuery q;
  ASSERT_TRUE(make_search_query("ab", q));
  std::string text = "ab ab AB";
  EXPECT_EQ(find_match(q, text.data(), text.size(), 1), 3);
  EXPECT_EQ(find_match(q, text.data(), text.size(), 4), 6);
  EXPECT_EQ(find_match(q, text.data(), text.size(), 7), -1);
}

TEST(SearchMatch, EmptyTextIsNoQuery) {
  SearchQuery q;
  EXPECT_FALSE(make_search_query("", q));
}

TEST(SearchMatch, LongRunsOfLeadRangeBytesStayLinear) {
  // "ｂ" is 82h 82h: every byte of the run could begin a match, and the
  // run's parity alone tells the characters apart
  std::string run;
  for (int i = 0; i < 200000; i++) run += "ｂ";
  EXPECT_EQ(first_match("ｂx", run + "x"), 2 * 199999);
  EXPECT_EQ(first_match("ｂx", "a" + run + "x"), 1 + 2 * 199999);
  // a lead byte in front pairs every byte one on: the run then ends in
  // 82h x (a character of its own), and no ｂ stands before the x
  EXPECT_EQ(first_match("ｂx", "\x88" + run + "x"), -1);
}

}  // namespace
