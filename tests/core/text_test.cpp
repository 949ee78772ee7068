// The shared text rules: decimal fields and the directory part of a path.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/text.h"

namespace {

struct DecimalCase {
  const char* text;
  long limit;
  bool with_sign;
  long expected;
};

TEST(ReadDecimal, SkipsBlanksAndHoldsAtTheLimit) {
  const DecimalCase cases[] = {
      {"  12 files", 9999, false, 12},
      {"\t 7", 99, false, 7},
      {"012)", 999, false, 12},
      {"x12", 999, false, 0},
      {"", 999, false, 0},
      {"99999999999999999999", 32767, false, 32767},
      {"99999999999999999999999999", LONG_MAX, false, LONG_MAX},
      {"1234", 999, false, 999},
      {"7", 5, false, 5},
      {"-12", 999, false, 0},
      {"-12", 999, true, -12},
      {"+12", 999, true, 12},
      {"  -", 999, true, 0},
      {"-123456", 99999, true, -99999},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(read_decimal(c.text, c.limit, c.with_sign), c.expected) << c.text;
    EXPECT_EQ(read_decimal_text(c.text, c.limit, c.with_sign), c.expected) << c.text;
  }
}

// The limit is held exactly at every value around it, as a number that
// is worked out digit by digit and checked against the limit each time
// would hold it.
TEST(ReadDecimal, HoldsExactlyAtEveryLimit) {
  auto reference = [](const std::string& digits, long limit) {
    long value = 0;
    for (char c : digits) {
      int digit = c - '0';
      value = digit > limit || value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return value;
  };
  for (long limit : {0L, 1L, 5L, 9L, 10L, 11L, 99L, 100L, 799L, 999L, 9999L, 32767L}) {
    for (long v : {0L, 1L, 9L, 10L, 11L, 98L, 99L, 100L, 101L, 799L, 800L, 999L, 1000L, 9999L,
                   10000L, 32766L, 32767L, 32768L, 327670L, 327679L, 1234567L}) {
      for (const std::string& digits : {std::to_string(v), "0" + std::to_string(v),
                                        std::to_string(v) + "9"}) {
        EXPECT_EQ(read_decimal(digits, limit), reference(digits, limit)) << digits << " " << limit;
        EXPECT_EQ(read_decimal_text(digits.c_str(), limit), reference(digits, limit));
      }
    }
  }
}

// A text of known length ends there, whatever follows it in memory.
TEST(ReadDecimal, AViewEndsAtItsLength) {
  EXPECT_EQ(read_decimal(std::string_view("12345", 3), 99999), 123);
  EXPECT_EQ(read_decimal(std::string_view("  ", 1), 99999), 0);
}

// Runs of blanks of every length up to two words and a few bytes, with
// tabs and other bytes at every place, as a view and as a text: the
// digits after them are found where a byte-by-byte walk finds them,
// and a view's end or a zero byte inside the blanks ends the number.
TEST(ReadDecimal, BlankRunsOfEveryLength) {
  auto reference = [](const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      value = value > 3276 || (value == 3276 && text[i] - '0' > 7) ? 32767 : value * 10 + (text[i] - '0');
    return value;
  };
  for (int blanks = 0; blanks <= 20; ++blanks)
    for (int at = -1; at < blanks; ++at)
      for (char odd : {'\t', 'x', '\0', '\n', '\xA5', '5'})
        for (const char* tail : {"42\n", "7", "", "123456", " 9"}) {
          std::string text(static_cast<size_t>(blanks), ' ');
          if (at >= 0) text[static_cast<size_t>(at)] = odd;
          text += tail;
          EXPECT_EQ(read_decimal(text, 32767), reference(text)) << blanks << " " << at;
          EXPECT_EQ(read_decimal_text(text.c_str(), 32767),
                    reference(std::string(text.c_str())))
              << blanks << " " << at;
          for (size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(read_decimal(std::string_view(text.data(), cut), 32767),
                      reference(text.substr(0, cut)));
        }
}

TEST(TextField, CutAtTheEndOfTheText) {
  EXPECT_EQ(text_field("abcdef", 2, 3), "cde");
  EXPECT_EQ(text_field("abcdef", 4, 9), "ef");
  EXPECT_EQ(text_field("abcdef", 4), "ef");
  EXPECT_EQ(text_field("abc", 3, 2), "");
  EXPECT_EQ(text_field("abc", 9), "");
  // A number in a fixed column never runs into the next field.
  EXPECT_EQ(read_decimal(text_field("ruko0123456", 4, 4)), 123);
}

TEST(PathDirectoryLength, LastSeparatorOutsideDoubleByteCharacters) {
  struct Case {
    std::string path;
    size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"UP.TXT", 0},
      {"/log/A.LOG", 5},
      {"C:\\LOG\\A.LOG", 7},
      {"a/b\\c", 4},
      {"dir/", 4},
      {"\x95\x5C.LOG", 0},           // 表: its second byte is no separator
      {"d/\x95\x5C/\x95\x5C", 5},    // 表 as a directory name
      {"d/\x95", 2},                 // a lone lead byte at the end
      {"\xE3\x83\x88/A.LOG", 4},      // "ト/" in UTF-8: '/' is no trail byte
  };
  for (const Case& c : cases) EXPECT_EQ(path_directory_length(c.path), c.expected) << c.path;
}

}  // namespace
