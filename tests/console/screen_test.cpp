// Screen output per machine kind, checked on the cell grid.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "platform/terminal.h"
#include "startup/config.h"

namespace {

// Writes to the screen as each machine kind and checks the cell grid that results, since the same
// text can land in different cells on different kinds. The kind and row count live in the global
// settings, which each test shares with the screen code. SetUp saves them and starts on PC98 with
// 25 rows, use() switches kind in the middle of a test, and TearDown puts them back. A test then
// writes through put_text or a clear call and reads rows, reverse marks or the cursor state back
// from the grid.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = settings;
    settings.MACHINE = PC98;
    settings.LINE = 25;
    // The reset follows the settings, here and in use(), so that it runs under the kind and row
    // count the test is about to use.
    screen_reset();
  }
  void TearDown() override {
    settings = saved;
    screen_reset();
  }
  void use(MachineType kind, int lines = 25) {
    settings.MACHINE = kind;
    settings.LINE = static_cast<int16_t>(lines);
    screen_reset();
  }
  // Columns x..x+n-1 of row y.
  static std::string cols(int x, int y, int n) { return screen_row_text(y).substr(x - 1, n); }
  // Fills a row with a letter through the current kind's put_text.
  static void fill(int y, char c) { put_text(1, y, std::string(80, c).c_str(), ATTR_NORMAL); }
  // A copy of the whole struct, taken before SetUp changes anything, so a test may alter any
  // setting without leaking it into the next one.
  GlobalSettings saved;
};

const char* kind_name(MachineType k) {
  switch (k) {
    case PC98: return "PC98";
    case FM: return "FM";
    case DOSV: return "DOSV";
    default: return "OTHER";
  }
}

TEST_F(ScreenTest, RowTextIsEightyBytesWithPairsInTheirCells) {
  for (MachineType k : {PC98, FM, DOSV, OTHER}) {
    use(k);
    // Two pairs and a letter take five bytes, so from column 3 they fill columns 3 to 7. With two
    // blanks before and one after, that makes the eight bytes compared below.
    put_text(3, 4, "あいA", ATTR_NORMAL);
    std::string row = screen_row_text(4);
    EXPECT_EQ(row.size(), 80u) << kind_name(k);
    EXPECT_EQ(row.substr(0, 8), "  あいA ") << kind_name(k);
  }
  // Rows count from 1. A row outside the grid gives an empty string, not 80 blanks.
  EXPECT_EQ(screen_row_text(0), "");
  EXPECT_EQ(screen_row_text(51), "");
}

// A TAB: PC98 and the escape consoles stop at the absolute columns 9,
// 17, ...; DOSV counts 8 cells from the text's first cell.
TEST_F(ScreenTest, TabStops) {
  struct Case {
    MachineType kind;
    int x;
    int next_column;
  } cases[] = {
      {PC98, 1, 9}, {PC98, 8, 9}, {PC98, 9, 17}, {PC98, 12, 17},
      {DOSV, 1, 9}, {DOSV, 8, 16}, {DOSV, 12, 20},
      {FM, 1, 9},   {FM, 8, 9},    {OTHER, 12, 17},
  };
  for (const Case& c : cases) {
    use(c.kind);
    // The row is filled first so that a blanked cell can be told from one that was never touched.
    fill(5, 'x');
    put_text(c.x, 5, "\tZ", ATTR_NORMAL);
    std::string row = screen_row_text(5);
    SCOPED_TRACE(std::string(kind_name(c.kind)) + " x=" + std::to_string(c.x));
    // From column 8 the two rules part: PC98 moves one cell to column 9, while DOSV adds eight and
    // reaches column 16.
    EXPECT_EQ(row[c.next_column - 1], 'Z');
    EXPECT_EQ(row.substr(c.x - 1, c.next_column - c.x), std::string(c.next_column - c.x, ' '))
        << "the TAB blanks the cells it passes";
    // The cell left of the text must stay untouched. Column 1 has no left neighbour, so the last
    // column of the row is checked instead of index -1.
    EXPECT_EQ(row[c.x - 2 < 0 ? 79 : c.x - 2], 'x');
  }
}

TEST_F(ScreenTest, Pc98TabWritesBlanksInTheGivenAttribute) {
  put_text(1, 6, "\tA", ATTR_REVERSE);
  // The TAB covers columns 1 to 8 and the A stands in column 9, so nine cells are reversed and
  // column 10 is the first normal one.
  for (int x = 1; x <= 9; x++) EXPECT_TRUE(screen_cell_reverse(x, 6)) << x;
  EXPECT_FALSE(screen_cell_reverse(10, 6));
}

// A lead byte followed by a byte that cannot end a pair.
TEST_F(ScreenTest, BrokenLeadByte) {
  struct Case {
    MachineType kind;
    const char* expect;
  } cases[] = {
      {PC98, "AZxxx"},  // neither byte is written
      {DOSV, "A  Zx"},  // every byte is a cell (the lead shows blank)
      {FM, "A Zxx"},    // the console drops the lead byte only
      {OTHER, "A Zxx"},
  };
  for (const Case& c : cases) {
    use(c.kind);
    fill(7, 'x');
    // 0x82 opens a pair, but the blank after it cannot close one. The expected strings differ in
    // how many of these two bytes take a cell: none on PC98, both on DOSV, only the blank on FM
    // and OTHER.
    put_text(1, 7, "A\x82 Z", ATTR_NORMAL);
    EXPECT_EQ(cols(1, 7, 5), c.expect) << kind_name(c.kind);
  }
  use(PC98);
  fill(7, 'x');
  put_text(1, 7, "AB\x82", ATTR_NORMAL);
  EXPECT_EQ(cols(1, 7, 4), "ABxx") << "a lead byte at the end writes nothing";
}

TEST_F(ScreenTest, LineFeed) {
  use(PC98);
  fill(8, 'x');
  fill(9, 'x');
  put_text(1, 8, "AB\nC", ATTR_NORMAL);
  EXPECT_EQ(cols(1, 8, 4), "ABCx") << "PC98 skips it";
  EXPECT_EQ(cols(1, 9, 1), "x");

  use(DOSV);
  put_text(1, 8, "AB\nC", ATTR_NORMAL);
  EXPECT_EQ(cols(1, 8, 3), "AB ");
  // The line feed keeps the column: AB ends in column 2, so C lands in column 3 of the next row.
  // The blanks before it come from the reset in use().
  EXPECT_EQ(cols(1, 9, 3), "  C") << "the BIOS moves one row down";

  use(FM);
  put_text(1, 8, "AB\nC", ATTR_NORMAL);
  EXPECT_EQ(cols(1, 8, 3), "AB ");
  EXPECT_EQ(cols(1, 9, 3), "C  ") << "the console starts a new line";
}

TEST_F(ScreenTest, Pc98TextPastColumn80ContinuesOnTheNextRow) {
  // A, B and C fill columns 78 to 80, and D and E go on in columns 1 and 2 of row 4.
  put_text(78, 3, "ABCDE", ATTR_NORMAL);
  EXPECT_EQ(cols(78, 3, 3), "ABC");
  EXPECT_EQ(cols(1, 4, 3), "DE ");
  put_text(79, 10, "\x88\x9f", ATTR_NORMAL);  // 亜 in columns 79-80
  EXPECT_EQ(cols(79, 10, 2), "\x88\x9f");
  // The lead byte falls in column 80 and its trail byte in column 1 of the next row. Each half
  // reads back as a blank, and Q follows in column 2.
  put_text(80, 12, "\x88\x9fQ", ATTR_NORMAL);  // halves split over two rows
  EXPECT_EQ(cols(80, 12, 1), " ");
  EXPECT_EQ(cols(1, 13, 2), " Q");
}

TEST_F(ScreenTest, DosvClearScreenBlanksRows1To25Only) {
  // Thirty rows are needed here, because with 25 there would be no rows below the cleared area to
  // check.
  use(DOSV, 30);
  for (int y = 1; y <= 30; y++) fill(y, 'x');
  clear_screen();
  EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
  EXPECT_EQ(screen_row_text(25), std::string(80, ' '));
  EXPECT_EQ(screen_row_text(26), std::string(80, 'x'));
  EXPECT_EQ(screen_row_text(30), std::string(80, 'x'));
}

TEST_F(ScreenTest, ClearScreenBlanksEverythingOnTheOtherKinds) {
  for (MachineType k : {PC98, FM, OTHER}) {
    use(k, 30);
    for (int y = 1; y <= 30; y++) fill(y, 'x');
    clear_screen();
    for (int y = 1; y <= 30; y++) EXPECT_EQ(screen_row_text(y), std::string(80, ' ')) << y;
  }
}

// FM and OTHER erase to the end of the row; PC98 and DOSV exactly the span.
TEST_F(ScreenTest, ClearSpan26To53) {
  struct Case {
    MachineType kind;
    bool to_end;
  } cases[] = {{PC98, false}, {DOSV, false}, {FM, true}, {OTHER, true}};
  for (const Case& c : cases) {
    use(c.kind);
    fill(24, 'x');
    clear_span(26, 53, 24);
    std::string row = screen_row_text(24);
    // Both ends of the span are included: 25 cells before it, 28 from column 26 to 53, and 27
    // after it make up the 80.
    std::string expect = std::string(25, 'x') + std::string(28, ' ') +
                         std::string(27, c.to_end ? ' ' : 'x');
    EXPECT_EQ(row, expect) << kind_name(c.kind);
  }
}

TEST_F(ScreenTest, ReverseBarIsFollowedByNormalText) {
  for (MachineType k : {PC98, FM, DOSV, OTHER}) {
    use(k);
    put_text(5, 3, "BAR", ATTR_REVERSE);
    put_text(10, 3, "TEXT", ATTR_NORMAL);
    SCOPED_TRACE(kind_name(k));
    for (int x = 5; x <= 7; x++) EXPECT_TRUE(screen_cell_reverse(x, 3));
    for (int x = 10; x <= 13; x++) EXPECT_FALSE(screen_cell_reverse(x, 3));
  }
  // The escape consoles end each text with "\x1b[m\x1b[1m": even text
  // written straight to the console afterwards is normal.
  use(FM);
  put_text(1, 4, "BAR", ATTR_REVERSE);
  // No position is given, so Z goes where the cursor stands after BAR, which is column 4.
  console_write("Z");
  EXPECT_EQ(cols(4, 4, 1), "Z");
  EXPECT_FALSE(screen_cell_reverse(4, 4));
}

TEST_F(ScreenTest, CursorModes) {
  struct Case {
    MachineType kind;
    int mode;
    bool shown;
  } cases[] = {
      {PC98, 0, false}, {PC98, 1, true}, {PC98, 2, true}, {FM, 0, false},
      {FM, 2, true},    {DOSV, 0, false}, {DOSV, 1, true},
  };
  for (const Case& c : cases) {
    use(c.kind);
    // The opposite state is set first, so the mode under test has to bring about the change itself
    // and cannot pass on a state left by the reset.
    set_cursor_visible(c.mode == 0 ? 1 : 0);
    set_cursor_visible(c.mode);
    EXPECT_EQ(screen_cursor_shown(), c.shown) << kind_name(c.kind) << " mode " << c.mode;
  }
  use(OTHER);
  set_cursor_visible(0);
  EXPECT_TRUE(screen_cursor_shown()) << "OTHER has no cursor control";
}

TEST_F(ScreenTest, DetectedLineCountStaysWithin25To50) {
  int n = detect_line_count();
  EXPECT_GE(n, 25);
  EXPECT_LE(n, 50);
}

TEST_F(ScreenTest, OverwrittenHalfLeavesNoStrayByte) {
  put_text(1, 2, "あい", ATTR_NORMAL);
  // The x replaces the second half of あ in column 2. Its first half in column 1 must turn blank,
  // as a lone lead byte would pair up with the x when the row is read. い in columns 3 and 4 keeps
  // both bytes.
  put_text(2, 2, "x", ATTR_NORMAL);
  EXPECT_EQ(cols(1, 2, 4), " x\x82\xa2");
}

}  // namespace
