// The prefix tests of the log parser: a line against one fixed text,
// and the dispatch rules that choose between texts sharing a first byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "logimport/line_prefix.h"
#include "logimport/parser_state.h"

namespace {

// A text tested the slow and plain way: byte for byte over its length,
// ASCII letters folded where case is ignored.
bool plain_prefix(const std::string& line, const std::string& text, bool any_case) {
  if (line.size() < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    auto a = static_cast<unsigned char>(line[i]);
    auto b = static_cast<unsigned char>(text[i]);
    if (any_case) {
      a = upper_ascii(a);
      b = upper_ascii(b);
    }
    if (a != b) return false;
  }
  return true;
}

struct PrefixCase {
  const char* name;
  std::string line;
  std::string text;
  bool any_case;
  bool expected;
};

// How a failing case names itself in the test output.
void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class Prefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(Prefix, MatchesByteForByte) {
  const PrefixCase& c = GetParam();
  LinePrefix p = make_prefix(c.text.c_str(), static_cast<int>(c.text.size()), c.any_case);
  int length = static_cast<int>(c.line.size());
  // The line is tested where it lies, with nothing readable after it.
  char* copy = new char[c.line.size() + 1];
  std::memcpy(copy, c.line.c_str(), c.line.size() + 1);
  EXPECT_EQ(has_prefix(copy, length, p), c.expected);
  EXPECT_EQ(plain_prefix(c.line, c.text, c.any_case), c.expected);
  delete[] copy;
}

const std::string MAIL_PROMPT = "MAIL (N,T,R,K,F,L,E,H,nn,?,0) >";

INSTANTIATE_TEST_SUITE_P(
    Cases, Prefix,
    ::testing::Values(
        PrefixCase{"exact", "Ch.", "Ch.", false, true},
        PrefixCase{"longer_line", "Ch.12 menu\n", "Ch.", false, true},
        PrefixCase{"line_shorter_than_text", "Ch", "Ch.", false, false},
        PrefixCase{"empty_line", "", "#", false, false},
        PrefixCase{"eight_bytes_exactly", "DIRECTIV", "DIRECTIV", false, true},
        PrefixCase{"differs_in_byte_8", "DIRECTIVX:", "DIRECTIVE :", false, false},
        PrefixCase{"differs_in_last_byte", "MAIL (N,T,R,K,F,L,E,H,nn,?,0) ?", MAIL_PROMPT, false,
                   false},
        PrefixCase{"long_text_matches", MAIL_PROMPT + " 3\n", MAIL_PROMPT, false, true},
        PrefixCase{"one_byte_short_of_long_text", MAIL_PROMPT.substr(0, 30), MAIL_PROMPT, false,
                   false},
        PrefixCase{"case_kept", "ok\n", "OK", false, false},
        PrefixCase{"case_blind_lower", "ok\n", "OK", true, true},
        PrefixCase{"case_blind_mixed", "oK", "OK", true, true},
        PrefixCase{"case_blind_long", "No Carrier\n", "NO CARRIER", true, true},
        PrefixCase{"case_blind_rest_differs", "no carriex\n", "NO CARRIER", true, false},
        PrefixCase{"case_blind_not_a_letter", "O[", "O{", true, false},
        PrefixCase{"case_blind_high_bytes_exact", "\xE1" "K", "\xC1" "K", true, false},
        PrefixCase{"double_byte_text", "ｾｸｼｮﾝ名 : 雑談\n", "ｾｸｼｮﾝ名 : ", false, true},
        PrefixCase{"double_byte_prefix_only", "ｾｸｼｮﾝ名", "ｾｸｼｮﾝ名 : ", false, false},
        PrefixCase{"zero_byte_in_the_text_part", std::string("O\0K", 3), "OK", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts of every length from 8 to 40 bytes against lines that hold
// them exactly (nothing readable after the line), that differ in any
// one byte, or that are one byte short: the parser's compare answers as
// the plain one.
TEST(Prefix, LongTextsDifferingAnywhere) {
  const std::string source = "ID       Handle   Lastdate Lasttime 0123";
  for (size_t n = 8; n <= source.size(); ++n) {
    std::string text = source.substr(0, n);
    LinePrefix p = make_prefix(text.c_str(), static_cast<int>(n), false);
    for (int change = -2; change < static_cast<int>(n); ++change) {
      std::string line = change == -2 ? text.substr(0, n - 1) : text;
      if (change >= 0) line[static_cast<size_t>(change)] ^= 0x01;
      std::unique_ptr<char[]> copy(new char[line.size()]);
      std::memcpy(copy.get(), line.data(), line.size());
      int length = static_cast<int>(line.size());
      EXPECT_EQ(has_prefix(copy.get(), length, p), plain_prefix(line, text, false))
          << n << " " << change;
    }
  }
}

// Which lines the rules that only end blocks take: every counter but the
// chat log's (the prompts) or every counter (the block ends) goes back
// to 0, so a board article being read tells whether the rule matched.
struct RuleCase {
  const char* name;
  std::string line;
  bool ends_the_article;
};

// How a failing case names itself in the test output.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class EndRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EndRules, TakeTheirTextsOnly) {
  reset_parser_state();
  parser.board_line = 9;
  const std::string& line = GetParam().line;
  // The line's length stops at a zero byte, as the reader reports it.
  int length = static_cast<int>(std::strlen(line.c_str()));
  dispatch_line(line.c_str(), length);
  EXPECT_EQ(parser.board_line == 0, GetParam().ends_the_article);
  reset_parser_state();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndRules,
    ::testing::Values(
        RuleCase{"directive", "DIRECTIVE : 1\n", true},
        RuleCase{"directive_cut", "DIRECTIVE \n", false},
        RuleCase{"directive_lower", "directive : 1\n", false},
        RuleCase{"select", "SELECT : (1-9)\n", true},
        RuleCase{"select_cut", "SELECT : \n", false},
        RuleCase{"subject_shares_the_first_byte", "Subject : SELECT : (\n", false},
        RuleCase{"mail_prompt", "MAIL (N,T,R,K,F,L,E,H,nn,?,0) >\n", true},
        RuleCase{"mail_prompt_other_key", "MAIL (N,T,R,K,F,L,E,H,nn,?,1) >\n", false},
        RuleCase{"mail_stacks_is_no_prompt", "Mail stack\n", false},
        RuleCase{"read_prompt", "[RET]:次へ L:今の P:戻る R:ﾚｽ \n", true},
        RuleCase{"read_prompt_cut", "[RET]:次へ L:今の\n", false},
        RuleCase{"profile_prompt", "ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) >", true},
        RuleCase{"channel_menu", "Ch.\n", true},
        RuleCase{"channel_cut", "Ch\n", false},
        RuleCase{"common_plaza_is_no_channel", "Cha\n", false},
        RuleCase{"board_menu", " Board/Mail --------------  x\n", true},
        RuleCase{"board_menu_cut", " Board/Mail ---\n", false},
        RuleCase{"indented_body_line", " Board\n", false},
        RuleCase{"disconnected", "--- Disconnected ---\n", true},
        RuleCase{"disconnected_cut", "--- Disconnected --\n", false},
        RuleCase{"no_carrier", "NO CARRIER\n", true},
        RuleCase{"no_carrier_any_case", "No carrier\n", true},
        RuleCase{"no_carrier_cut", "NO CARRIE\n", false},
        RuleCase{"no_carrier_last_byte", "NO CARRIEX\n", false},
        RuleCase{"ok", "OK\n", true},
        // The modem's OK is a line of its own; text that begins with OK
        // is the member's.
        RuleCase{"ok_lower", "ok\n", true},
        RuleCase{"ok_with_trailing_blanks", "Ok  \t\n", true},
        RuleCase{"ok_then_text", "ok, then\n", false},
        RuleCase{"okay", "Okay\n", false},
        RuleCase{"ok_japanese", "OK、参加します！\n", false},
        RuleCase{"ok_after_a_blank", " OK\n", false},
        RuleCase{"ok_mixed", "oK", true},
        RuleCase{"o_alone", "O\n", false},
        RuleCase{"ok_cut_by_a_zero_byte", std::string("O\0K\n", 4), false},
        RuleCase{"ok_before_a_zero_byte", std::string("OK\0x\n", 5), true},
        RuleCase{"news_tour", "NEWS :日付指定 95/12/17\n", true},
        RuleCase{"news_cut", "NEWS :日付\n", false},
        RuleCase{"file_news_tour", "FILE NEWS :日付指定\n", true},
        RuleCase{"roster_heading", "ID       Handle   Lastdate Lasttime\n", true},
        RuleCase{"roster_heading_cut", "ID       Handle   Lastdate\n", false},
        RuleCase{"body_line", "本文です\n", false},
        RuleCase{"empty_line", "", false},
        RuleCase{"line_feed_only", "\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A "#" line outside both tours: rule 5 takes it (it resets every
// counter) only with one of its two results from byte 48.
TEST(TourReport, NeedsItsResult) {
  std::string head = "#12          雑談";
  head.resize(48, ' ');
  for (const auto& [tail, ends] : {std::pair<std::string, bool>{"検索中 ...\n", true},
                                   {"新しい ﾒｯｾｰｼﾞはありません\n", true},
                                   {"検索中 ... \n", false},
                                   {"x\n", false}}) {
    reset_parser_state();
    parser.board_line = 9;
    std::string line = head + tail;
    dispatch_line(line.c_str(), static_cast<int>(line.size()));
    EXPECT_EQ(parser.board_line == 0, ends) << tail;
  }
  reset_parser_state();
}

}  // namespace
