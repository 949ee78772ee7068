// The board field of a moved writing's title.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "reader/boardmenu.h"
#include "startup/startup.h"
#include "support/scratch.h"

namespace {

// Checks that a board number goes into a title and comes back out of a writing file. The table
// cases overwrite the digits of one fixed title in place; the file test points the global
// temp_directory at a scratch directory, where the bare file names are looked up.
struct DigitsCase {
  int board;
  const char* expected;
};

// How a failing case names itself in the test output.
void PrintTo(const DigitsCase& c, std::ostream* os) { *os << "board " << c.board; }

class BoardDigitsTest : public testing::TestWithParam<DigitsCase> {};

TEST_P(BoardDigitsTest, WritesTheTwoDigitsAfterBoardBracket) {
  char title[80] = " BOARD<12>        Subject";
  // The digits sit at offsets 7 and 8; board 7 becomes a blank and '7', so the subject never
  // shifts.
  set_title_board_digits(title, GetParam().board);
  EXPECT_EQ(std::string(title), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardDigitsTest,
    testing::Values(DigitsCase{7, " BOARD< 7>        Subject"},
                    DigitsCase{23, " BOARD<23>        Subject"},
                    DigitsCase{10, " BOARD<10>        Subject"},
                    DigitsCase{99, " BOARD<99>        Subject"},
                    DigitsCase{1, " BOARD< 1>        Subject"}));

TEST(WritingFileBoard, ReadsTheBoardOfLineTwo) {
  ScratchDir scratch("board");
  std::snprintf(temp_directory, sizeof temp_directory, "%s", scratch.path().c_str());
  {
    // The inner scope closes both streams, so their text is written out before the reads below.
    std::ofstream out(scratch.at("ruko001.rkd"), std::ios::binary);
    out << "\x83\x5a\x83\x4e\x83\x56\x83\x87\x83\x93\x96\xbc : x (#007)\r\n"
           "\x91\x97\x90\x4d\x8e\xd2  : Written by Myself  No.   1  #007\r\n";
    std::ofstream bad(scratch.at("ruko002.rkd"), std::ios::binary);
    bad << "only one line\r\n";
  }
  EXPECT_EQ(writing_file_board("ruko001.rkd"), 7);
  EXPECT_EQ(writing_file_board("ruko002.rkd"), -1);
  // This file was never created; it gives -1 just as a missing second line does.
  EXPECT_EQ(writing_file_board("ruko003.rkd"), -1);
  temp_directory[0] = '\0';
}

}  // namespace
