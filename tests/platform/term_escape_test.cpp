// The escape console: what console_write makes of escape sequences and
// text, checked on the cell grid.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "platform/terminal.h"
#include "startup/config.h"

namespace {

// Feeds raw byte strings to console_write and reads the effect back from the cell grid, the cursor
// position and the reverse attribute. The settings are global, so SetUp saves them whole and
// chooses 25 lines before it resets the screen; TearDown puts them back and resets again. Within a
// test the screen and cursor carry over from one write to the next.
class EscapeConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = settings;
    settings.MACHINE = OTHER;
    settings.LINE = 25;
    screen_reset();
  }
  void TearDown() override {
    settings = saved;
    screen_reset();
  }
  // x counts from 1 but substr from 0, so cols(79, 6, 2) reads bytes 78 and 79 of row 6: one
  // double-byte character.
  static std::string cols(int x, int y, int n) { return screen_row_text(y).substr(x - 1, n); }
  GlobalSettings saved;
};

TEST_F(EscapeConsoleTest, CursorPositionIsRowThenColumnAndClamped) {
  struct Case {
    const char* seq;
    int x, y;
  } cases[] = {
      {"\x1b[5;10H", 10, 5}, {"\x1b[H", 1, 1},      {"\x1b[7H", 1, 7},
      {"\x1b[;30H", 30, 1},  {"\x1b[99;99H", 80, 25}, {"\x1b[3;4f", 4, 3},
      {"\x1b[24;80H", 80, 24},
  };
  for (const Case& c : cases) {
    console_write(c.seq);
    EXPECT_EQ(screen_cursor_x(), c.x) << c.seq + 1;
    EXPECT_EQ(screen_cursor_y(), c.y) << c.seq + 1;
  }
}

TEST_F(EscapeConsoleTest, EraseScreenAndLine) {
  console_write("\x1b[3;1HAAAAAAAAAA\x1b[4;1HBBBBBBBBBB");
  console_write("\x1b[3;5H\x1b[K");
  EXPECT_EQ(cols(1, 3, 10), "AAAA      ");
  // The cursor's own cell is erased too: from column 5, columns 1 to 5 go blank and five Bs
  // remain.
  console_write("\x1b[4;5H\x1b[1K");
  EXPECT_EQ(cols(1, 4, 10), "     BBBBB");
  console_write("\x1b[2J");
  EXPECT_EQ(screen_row_text(4), std::string(80, ' '));
  EXPECT_EQ(screen_cursor_x(), 1);
  EXPECT_EQ(screen_cursor_y(), 1);
}

TEST_F(EscapeConsoleTest, AttributesResetBoldReverse) {
  console_write("\x1b[2;1H\x1b[37;7mR\x1b[mN\x1b[7mR\x1b[0mN\x1b[1;7mR\x1b[27mN");
  const bool expect[] = {true, false, true, false, true, false};
  for (int x = 1; x <= 6; x++) EXPECT_EQ(screen_cell_reverse(x, 2), expect[x - 1]) << x;
}

TEST_F(EscapeConsoleTest, UnknownSequencesAreIgnoredWholly) {
  // The letters must land side by side, so a single byte leaking out of a sequence would shift
  // them.
  console_write("\x1b[?1049hA\x1b[>1hB\x1b[12;34;56xC\x1b=D\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18mE");
  EXPECT_EQ(cols(1, 1, 6), "ABCDE ");
}

TEST_F(EscapeConsoleTest, SequenceSplitOverTwoWrites) {
  // The row number itself is cut in two: "1" and "2" must join to 12 across the calls.
  console_write("\x1b[1");
  console_write("2;3");
  console_write("HX");
  EXPECT_EQ(cols(3, 12, 1), "X");
}

TEST_F(EscapeConsoleTest, DoubleByteTextAndWrap) {
  console_write("\x1b[6;79H\x82\xa0\x82\xa2");  // あ fits in 79-80, い wraps
  EXPECT_EQ(cols(79, 6, 2), "\x82\xa0");
  EXPECT_EQ(cols(1, 7, 2), "\x82\xa2");
  console_write("\x1b[8;80H\x82\xa4");  // う does not fit at column 80
  EXPECT_EQ(cols(80, 8, 1), " ");
  EXPECT_EQ(cols(1, 9, 2), "\x82\xa4");
}

TEST_F(EscapeConsoleTest, FullLastRowDoesNotScroll) {
  console_write("\x1b[1;1HTOP");
  console_write("\x1b[25;1H");
  console_write(std::string(80, 'z').c_str());
  EXPECT_EQ(cols(1, 1, 3), "TOP");
  EXPECT_EQ(screen_row_text(25), std::string(80, 'z'));
}

TEST_F(EscapeConsoleTest, LineFeedOnTheLastRowScrollsTheScreenRows) {
  console_write("\x1b[1;1HFIRST\x1b[2;1HSECOND\x1b[25;1HLAST\n");
  EXPECT_EQ(cols(1, 1, 6), "SECOND");
  EXPECT_EQ(cols(1, 24, 4), "LAST");
  EXPECT_EQ(screen_row_text(25), std::string(80, ' '));
}

TEST_F(EscapeConsoleTest, FmCursorSwitch) {
  console_write("\x1b[1v");
  EXPECT_FALSE(screen_cursor_shown());
  console_write("\x1b[0v");
  EXPECT_TRUE(screen_cursor_shown());
  console_write("\x1b[>5h");
  EXPECT_FALSE(screen_cursor_shown());
  console_write("\x1b[?25h");
  EXPECT_TRUE(screen_cursor_shown());
}

TEST_F(EscapeConsoleTest, ControlBytesMoveOrAreDropped) {
  // ABC, then CR and X over A; 07 and 01 take no cell; Y replaces B, BS steps back onto it and Z
  // replaces Y, which leaves XZC.
  console_write("\x1b[3;1HABC\rX\x07\x01Y\bZ");
  EXPECT_EQ(cols(1, 3, 4), "XZC ");
}

}  // namespace
