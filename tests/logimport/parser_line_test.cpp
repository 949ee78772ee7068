// Line cleaning, the paging prompt and the number reader of the parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "logimport/line_prefix.h"
#include "logimport/parser_state.h"

namespace {

struct CleanCase {
  // Becomes the test's name suffix through the generator lambda below, so it must be unique in the
  // list and hold only ASCII letters, digits and underscores, or gtest rejects it.
  const char* name;
  std::string raw;
  std::string clean;
};

// How a failing case names itself in the test output.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class CleanLine : public ::testing::TestWithParam<CleanCase> {};

// The returned length is checked apart from the text because the string comparison stops at the
// first zero byte and would not notice a wrong count.
TEST_P(CleanLine, DropsColourSequences) {
  char out[LINE_BUFFER];
  int length = clean_line(GetParam().raw.c_str(), out);
  EXPECT_EQ(std::string(out), GetParam().clean);
  EXPECT_EQ(length, static_cast<int>(GetParam().clean.size()));
}

// A sequence runs from ESC [ to the first "m", whatever lies between: in two_escapes the second
// ESC [ goes with the first, leaving "x". The split literals such as "a\x1b" "b\n" keep the hex
// escape from taking the "b" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanLine,
    ::testing::Values(
        CleanCase{"plain", "本文\n", "本文\n"},
        CleanCase{"one_sequence", "\x1b[33m色\x1b[0m付き\n", "色付き\n"},
        CleanCase{"sequence_with_params", "a\x1b[1;37;44mb\n", "ab\n"},
        CleanCase{"at_line_start", "\x1b[mSubject : x\n", "Subject : x\n"},
        // No "m" before the line feed: the rest goes, the line feed stays.
        CleanCase{"unterminated", "text\x1b[1;3abc\n", "text\n"},
        CleanCase{"unterminated_no_line_feed", "text\x1b[12", "text"},
        CleanCase{"escape_alone_kept", "a\x1b" "b\n", "a\x1b" "b\n"},
        CleanCase{"escape_at_end", "a\x1b", "a\x1b"},
        CleanCase{"bracket_without_escape", "[21:30:00]\n", "[21:30:00]\n"},
        CleanCase{"two_escapes", "\x1b[\x1b[0mx\n", "x\n"},
        CleanCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoreCase {
  const char* name;
  std::string line;
  std::string result;
};

// How a failing case names itself in the test output.
void PrintTo(const MoreCase& c, std::ostream* os) { *os << c.name; }

class MorePrompt : public ::testing::TestWithParam<MoreCase> {};

// The length goes in as the whole line's and comes back as the rest's, so both results must agree.
TEST_P(MorePrompt, DropsFortySixBytes) {
  std::string line = GetParam().line;
  int length = static_cast<int>(line.size());
  const char* rest = drop_more_prompt(line.c_str(), length);
  EXPECT_EQ(std::string(rest), GetParam().result);
  EXPECT_EQ(length, static_cast<int>(GetParam().result.size()));
}

// The count holds only while each of the two kanji takes two bytes: 19 ASCII bytes + 4 = 23.
const std::string PROMPT = "--- More --- (0:中止) >";  // 23 bytes
// One backspace for each prompt byte, so prompt and erasure make 23 + 23 = 46 bytes.
const std::string ERASE(23, '\x08');

// A line of 46 bytes or fewer that starts with the prompt comes back as a bare line feed, even
// when it had none (exactly_46). The prompt counts only at byte 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MorePrompt,
    ::testing::Values(MoreCase{"text_after", PROMPT + ERASE + "続き\n", "続き\n"},
                      MoreCase{"heading_after", PROMPT + ERASE + "OK\n", "OK\n"},
                      MoreCase{"nothing_after", PROMPT + ERASE + "\n", "\n"},
                      MoreCase{"shorter_line", PROMPT + "\n", "\n"},
                      MoreCase{"exactly_46", PROMPT + ERASE, "\n"},
                      MoreCase{"other_line", "--- More ---\n", "--- More ---\n"},
                      MoreCase{"not_at_start", " " + PROMPT + ERASE + "x\n",
                               " " + PROMPT + ERASE + "x\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host text the parser compares without regard to ASCII case.
bool starts_any_case(const char* line, int length, const char* text) {
  LinePrefix p = make_prefix(text, static_cast<int>(std::strlen(text)), true);
  return has_prefix(line, length, p);
}

// "ok, bye" matches here because this is a prefix test alone; that OK must fill its line is
// decided in dispatch_line.
TEST(PrefixTests, CaseOnlyWhereAsked) {
  EXPECT_TRUE(starts_any_case("ok, bye\n", 8, "OK"));
  EXPECT_TRUE(starts_any_case("No Carrier\n", 11, "NO CARRIER"));
  EXPECT_FALSE(starts_with("ok\n", 3, "OK", 2));
  EXPECT_FALSE(starts_with("O", 1, "OK", 2));
}

// The counter stays at 32767, since one more in 16 bits would turn it negative.
TEST(RaiseLine, NeverWraps) {
  EXPECT_EQ(raise_line(1), 2);
  EXPECT_EQ(raise_line(INT16_MAX), INT16_MAX);
}

}  // namespace
