// The configuration check: every line the program ignores or probably
// misreads is named with its line number; a clean file gives nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "startup/options.h"

namespace {

struct Expected {
  int line;
  const char* words;  // a piece of the warning's text
};

struct CheckCase {
  const char* name;
  const char* text;  // LF line ends; stored with CR LF
  std::vector<Expected> expected;
};

// How a failing case names itself in the test output.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Writes the text as a DOS file and checks it.
std::vector<ConfigWarning> check(const std::string& text) {
  char name[] = "/tmp/ruko-check-XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  EXPECT_EQ(write(fd, dos.data(), dos.size()), static_cast<ssize_t>(dos.size()));
  close(fd);
  std::vector<ConfigWarning> warnings;
  EXPECT_TRUE(check_configuration_lines(name, warnings));
  unlink(name);
  return warnings;
}

std::string listing(const std::vector<ConfigWarning>& warnings) {
  std::string s;
  for (const ConfigWarning& w : warnings) s += std::to_string(w.line) + ": " + w.text + "\n";
  return s;
}

class CheckTable : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, NamesEachProblemWithItsLine) {
  const CheckCase& c = GetParam();
  std::vector<ConfigWarning> warnings = check(c.text);
  ASSERT_EQ(warnings.size(), c.expected.size()) << listing(warnings);
  for (size_t i = 0; i < warnings.size(); i++) {
    EXPECT_EQ(warnings[i].line, c.expected[i].line) << listing(warnings);
    EXPECT_NE(warnings[i].text.find(c.expected[i].words), std::string::npos) << listing(warnings);
  }
}

const std::string too_long_paths = "EDITOR = " + std::string(80, 'e') +
                                   "\n.START\nNETNAME = a\nUPFILE  = " + std::string(90, 'u') +
                                   "\nCHILD_P = " + std::string(128, 'c') + "\n.END\n";

INSTANTIATE_TEST_SUITE_P(
    Broken, CheckTable,
    testing::Values(
        CheckCase{"clean",
                  "; comment\nMACHINE = DOSV\nLINE = 25\nEDITOR = vi\nRES = > \n"
                  "Q_MARK = >,＞\nSIGMARK = #SIG#\n.START\nNETNAME = そよかぜ本館\n"
                  "LOGFILE = SOYO*.LOG\nUPFILE  = UP.TXT\nMEMBER  = ID.DAT\nUSERID  = A00001\n"
                  "CHILD_Y = ON\n.END\n",
                  {}},
        // The sample the README used to show: comments after values, one
        // blank too few before "=".
        CheckCase{"old_readme_sample",
                  "EDITOR = vi             ; your editor (found along PATH, run without a shell)\n"
                  "LINE = 25               ; screen rows, 25 to 50 (0: the terminal's height)\n"
                  "MACHINE = OTHER         ; PC98 (default), FM, DOSV or anything else\n"
                  ".START\n"
                  "NETNAME = そよかぜ本館   ; at most 20 bytes\n"
                  "LOGFILE = /home/me/tamu/log/SOYO*.LOG\n"
                  "UPFILE = /home/me/tamu/UP.TXT\n"
                  "USERID  = ABC123\n"
                  ".END\n",
                  {{1, "EDITOR: \";\" after the value"},
                   {2, "LINE: \";\" after the value"},
                   {3, "MACHINE: \";\" after the value"},
                   {5, "NETNAME: \";\" after the value"},
                   {5, "ネット名の文字数が多すぎます"},
                   {7, "UPFILE: ignored; the key must be written \"UPFILE  = \""}}},
        CheckCase{"wrong_blanks",
                  "EDITOR=vi\nMACHINE =DOSV\n.START\nNETNAME = a\nMEMBER = ID.DAT\n"
                  "USERID = X\nlogfile  = *.LOG\n.END\n",
                  {{1, "EDITOR: ignored; the key must be written \"EDITOR = \""},
                   {2, "MACHINE: ignored"},
                   {5, "MEMBER: ignored; the key must be written \"MEMBER  = \""},
                   {6, "USERID: ignored"},
                   {7, "LOGFILE: ignored"}}},
        CheckCase{"unknown_and_empty",
                  "COLOR = blue\nEDITOR = \nEDITOR =  vi\n",
                  {{1, "unknown line"},
                   {2, "EDITOR: the value is empty"},
                   {3, "EDITOR: the value begins with a blank"}}},
        CheckCase{"trailing_blanks_and_comment",
                  ".START\nNETNAME = a\nUPFILE  = UP.TXT \nSIGNAME = -- taro ; me\n.END\n",
                  {{3, "UPFILE: the value ends in blanks"},
                   {4, "SIGNAME: \";\" after the value"}}},
        CheckCase{"cut_by_field",
                  "RES = >>>>\n.START\nNETNAME = a\nLOGHEAD = SOYOKAZE\nUSERID  = ABCDEFGHIJK\n.END\n",
                  {{1, "RES: the value has 4 bytes, the field keeps 3"},
                   {4, "LOGHEAD: the value has 8 bytes, the field keeps 5"},
                   {5, "USERID: the value has 11 bytes, the field keeps 9"}}},
        // Paths and commands are refused, not cut.
        CheckCase{"too_long_paths",
                  too_long_paths.c_str(),
                  {{1, "EDITOR: the value has 80 bytes, at most 79 are allowed: ruko stops with "
                       "\"EDITOR の値が長すぎます（79 バイトまで）\""},
                   {4, "UPFILE: the value has 90 bytes, at most 79 are allowed"},
                   {5, "CHILD_P の値が長すぎます（127 バイトまで）"}}},
        CheckCase{"blocks",
                  ".START\nLOGFILE = *.LOG\n.END\nUPFILE  = X\n.START\nNETNAME = b\n"
                  "NETNAME = c\nCHILD_Y = OFF\n.END\n",
                  {{1, "without NETNAME"},
                   {2, "LOGFILE: comes before NETNAME"},
                   {4, "UPFILE: outside a .START block"},
                   {7, "NETNAME: a second NETNAME"},
                   {8, "CHILD_Y: only \"CHILD_Y = ON\""}}},
        // A file that mixes UTF-8 lines into Shift_JIS ones (the first
        // comment is Shift_JIS) is read as Shift_JIS, so "そよかぜ" and
        // "ありがとう" in UTF-8 bytes would show garbled.  A UTF-8
        // comment does no harm, and a path is used byte for byte, so
        // "/home/me/ログ" in UTF-8 is right; half-width kana before
        // katakana in Shift_JIS ("ﾃア", C3 83 41) happen to be UTF-8 as
        // well and are not taken for it.  (A file all in UTF-8 is read
        // as UTF-8.)
        CheckCase{"utf8_text",
                  "; 設定\n; \xE8\xA8\xAD\xE5\xAE\x9A\n.START\n"
                  "NETNAME = \xE3\x81\x9D\xE3\x82\x88\xE3\x81\x8B\xE3\x81\x9C\n"
                  "LOGFILE = /home/me/\xE3\x83\xAD\xE3\x82\xB0/*.LOG\n"
                  "MAILSEC = \xC3\x83\x41\n"
                  "RESHEAD = $h \xE3\x81\x82\xE3\x82\x8A\xE3\x81\x8C\xE3\x81\xA8\xE3\x81\x86\n"
                  ".END\n",
                  {{4, "NETNAME: the text is UTF-8"},
                   {7, "RESHEAD: the text is UTF-8"}}},
        CheckCase{"values",
                  "MACHINE = PC-98\nLINE = many\nQ_MARK = >,>>>>,#\n",
                  {{1, "MACHINE: \"PC-98\" is not PC98, FM or DOSV"},
                   {2, "LINE: \"many\" is not a number"},
                   {3, "Q_MARK: the mark \">>>>\""}}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A 23rd block is ignored; the 22 before it are fine.
TEST(ConfigCheck, TwentyThirdNetIsNamed) {
  std::string text;
  for (int i = 1; i <= 23; i++) text += ".START\nNETNAME = n" + std::to_string(i) + "\n.END\n";
  std::vector<ConfigWarning> warnings = check(text);
  ASSERT_EQ(warnings.size(), 1u) << listing(warnings);
  EXPECT_EQ(warnings[0].line, 67);
  EXPECT_NE(warnings[0].text.find("22 nets already"), std::string::npos);
}

// A block dropped by an empty NETNAME does not count towards the 22.
TEST(ConfigCheck, DroppedBlockDoesNotCount) {
  std::string text = ".START\nNETNAME = \n.END\n";
  for (int i = 1; i <= 22; i++) text += ".START\nNETNAME = n" + std::to_string(i) + "\n.END\n";
  std::vector<ConfigWarning> warnings = check(text);
  ASSERT_EQ(warnings.size(), 1u) << listing(warnings);
  EXPECT_EQ(warnings[0].line, 2);
  EXPECT_NE(warnings[0].text.find("block is dropped"), std::string::npos);
}

// The line numbers count lines, not the 511-byte pieces a long line is
// read in.
TEST(ConfigCheck, LongLineKeepsTheNumbering) {
  std::string text = "; " + std::string(600, 'x') + "\nFOO\n";
  std::vector<ConfigWarning> warnings = check(text);
  ASSERT_EQ(warnings.size(), 3u) << listing(warnings);
  EXPECT_EQ(warnings[0].line, 1);
  EXPECT_NE(warnings[0].text.find("longer than 511 bytes"), std::string::npos);
  EXPECT_EQ(warnings[1].line, 1);  // the rest of it is read as a line: unknown
  EXPECT_EQ(warnings[2].line, 2);
}

// The demo configuration, which --init writes, has nothing to warn about.
TEST(ConfigCheck, DemoConfigurationIsClean) {
  std::vector<ConfigWarning> warnings;
  ASSERT_TRUE(check_configuration_lines(RUKO_SOURCE_DIR "/examples/ruko.cfg", warnings));
  EXPECT_TRUE(warnings.empty()) << listing(warnings);
}

TEST(ConfigCheck, MissingFileIsReported) {
  std::vector<ConfigWarning> warnings;
  EXPECT_FALSE(check_configuration_lines("/nonexistent/ruko.cfg", warnings));
}

}  // namespace
