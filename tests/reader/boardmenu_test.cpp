// The board menu on the cell grid, driven by scripted keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/article.h"
#include "reader/boardmenu.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "support/scratch.h"
#include "store/store.h"

namespace {

// Boards 0 (mail), 1 to 47, 100 (Common Plaza): 49 boards, three pages
// of 22 with LINE 25 (positions 1-22, 23-44, 45-49).
class BoardMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    settings = GlobalSettings{};
    settings.MACHINE = PC98;
    settings.LINE = 25;
    screen_reset();
    while (term_script_pending() > 0) get_key(0);
    add_board(0, " メール");
    for (int n = 1; n <= 47; ++n) {
      char name[36];
      std::snprintf(name, sizeof name, " Board%02d", n);
      add_board(n, name);
    }
    add_board(100, " Ｃommon Ｐlaza");
    title_ = new_title_node(nullptr);
    title_list.head = title_list.tail = title_;
  }
  void TearDown() override {
    while (board_list.tail) board_list.tail = drop_board_node(board_list.tail);
    board_list.head = nullptr;
    while (title_list.tail) title_list.tail = drop_title_node(title_list.tail);
    title_list.head = nullptr;
    member_table.head = member_table.tail = nullptr;
    while (term_script_pending() > 0) get_key(0);
  }
  void add_board(int number, const char* name) {
    board_list.tail = new_board_node(board_list.tail);
    if (!board_list.head) board_list.head = board_list.tail;
    BoardRecord* b = board_of(board_list.tail);
    b->number = static_cast<int16_t>(number);
    std::snprintf(b->name, sizeof b->name, "%s", name);
  }
  // Runs the menu for a title on `board` with the given keys.
  void run(int board, BoardMenuMode mode, std::vector<uint16_t> keys) {
    title_->board = static_cast<int16_t>(board);
    term_script_keys(keys);
    RecordNode* current = title_;
    select_board(&net_, &current, nullptr, mode);
    EXPECT_EQ(term_script_pending(), 0) << "the menu left too early";
  }
  // The plain form of a board's row: " %3d %s" with the whole name.
  static std::string board_row(int number) {
    char text[64];
    if (number == 0)
      std::snprintf(text, sizeof text, " %3d %s", 0, " メール");
    else if (number == 100)
      std::snprintf(text, sizeof text, " %3d %s", 100, " Ｃommon Ｐlaza");
    else
      std::snprintf(text, sizeof text, " %3d  Board%02d", number, number);
    return text;
  }
  static bool row_starts(int y, const std::string& text) {
    return screen_row_text(y).compare(0, text.size(), text) == 0;
  }
  static bool row_blank(int y) {
    return screen_row_text(y).find_first_not_of(' ') == std::string::npos;
  }
  // RETURN on the mail board opens the member menu: its count line is
  // the proof that the highlight stood on board 0.
  static bool member_menu_shown() {
    return row_starts(23, "メール送付人数(MAX:16) :  0");
  }
  NetDefinition net_{};
  RecordNode* title_ = nullptr;
};

TEST_F(BoardMenuTest, OpensOnThePageOfTheCurrentTitlesBoard) {
  run(30, BoardMenuMode::NEW_POST, {KEY_BS});
  // Page 2: boards 22 to 43 on rows 2 to 23.
  EXPECT_TRUE(row_starts(2, board_row(22))) << screen_row_text(2);
  EXPECT_TRUE(row_starts(10, board_row(30))) << screen_row_text(10);
  EXPECT_TRUE(row_starts(23, board_row(43))) << screen_row_text(23);
  EXPECT_TRUE(row_starts(1, " そよかぜ通信網専用"));
}

TEST_F(BoardMenuTest, HighlightStartsOnTheTitlesBoard) {
  // 30 steps up from board 30 reach the mail board across the page.
  std::vector<uint16_t> keys(30, KEY_UP);
  keys.push_back(KEY_RETURN);
  keys.push_back(KEY_BS);  // leaves the member menu
  run(30, BoardMenuMode::NEW_POST, keys);
  EXPECT_TRUE(member_menu_shown()) << screen_row_text(23);
}

TEST_F(BoardMenuTest, UnlistedBoardOpensOnTheFirstBoard) {
  run(BOARD_WRITING, BoardMenuMode::NEW_POST, {KEY_RETURN, KEY_BS});
  EXPECT_TRUE(member_menu_shown());
}

TEST_F(BoardMenuTest, UnusedKeysDoNothing) {
  run(BOARD_WRITING, BoardMenuMode::NEW_POST, {'4', '6', KEY_LEFT, KEY_RIGHT, KEY_RETURN, KEY_BS});
  EXPECT_TRUE(member_menu_shown());
}

// The help page lists ESC as a way to cancel, as BS and 5 are.
TEST_F(BoardMenuTest, EscapeCancels) {
  run(BOARD_WRITING, BoardMenuMode::NEW_POST, {KEY_DOWN, KEY_ESC});
  EXPECT_FALSE(member_menu_shown());
  EXPECT_TRUE(row_starts(1, " そよかぜ通信網専用"));
}

struct PagingCase {
  const char* name;
  int board;
  std::vector<uint16_t> keys;
  int first_on_page;   // board on row 2
  int last_on_page;    // board on the last filled row
  int last_row;
};

// How a failing case names itself in the test output.
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class BoardPagingTest : public BoardMenuTest,
                        public testing::WithParamInterface<PagingCase> {};

TEST_P(BoardPagingTest, ShowsThePage) {
  const PagingCase& c = GetParam();
  std::vector<uint16_t> keys = c.keys;
  keys.push_back(KEY_BS);
  run(c.board, BoardMenuMode::NEW_POST, keys);
  EXPECT_TRUE(row_starts(2, board_row(c.first_on_page))) << screen_row_text(2);
  EXPECT_TRUE(row_starts(c.last_row, board_row(c.last_on_page)))
      << screen_row_text(c.last_row);
  for (int y = c.last_row + 1; y <= 23; ++y)
    EXPECT_TRUE(row_blank(y)) << "row " << y << ": " << screen_row_text(y);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BoardPagingTest,
    testing::Values(
        // Board 21 is the last row of page 1; one step down turns the page.
        PagingCase{"down_turns_page", 21, {KEY_DOWN}, 22, 43, 23},
        PagingCase{"digit2_turns_page", 21, {'2'}, 22, 43, 23},
        PagingCase{"down_within_page", 20, {KEY_DOWN}, 0, 21, 23},
        // Board 22 is row 2 of page 2; one step up shows page 1 again.
        PagingCase{"up_turns_page", 22, {KEY_UP}, 0, 21, 23},
        PagingCase{"shift_down", 5, {KEY_SHIFT_DOWN}, 22, 43, 23},
        PagingCase{"digit3_twice", 5, {'3', '3'}, 44, 100, 6},
        PagingCase{"digit3_on_last_page", 45, {'3'}, 44, 100, 6},
        PagingCase{"shift_up", 45, {KEY_SHIFT_UP}, 22, 43, 23},
        PagingCase{"digit9_on_first_page", 5, {'9'}, 0, 21, 23},
        PagingCase{"roll_down", 0, {KEY_ROLL_DOWN}, 44, 100, 6},
        PagingCase{"digit1", 3, {'1'}, 44, 100, 6},
        PagingCase{"roll_up", 46, {KEY_ROLL_UP}, 0, 21, 23},
        PagingCase{"digit7", 30, {'7'}, 0, 21, 23},
        PagingCase{"down_at_last_board", 100, {KEY_DOWN}, 44, 100, 6},
        PagingCase{"help_then_page", 30, {KEY_SPACE, KEY_RETURN}, 22, 43,
                   23}),
    [](const testing::TestParamInfo<PagingCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(BoardMenuTest, RollDownThenUpReachesTheMailBoard) {
  run(12, BoardMenuMode::NEW_POST, {KEY_ROLL_DOWN, KEY_ROLL_UP, KEY_RETURN, KEY_BS});
  EXPECT_TRUE(member_menu_shown());
}

TEST_F(BoardMenuTest, PageUpHighlightsThePageTop) {
  // From page 2, SHIFT+up goes to page 1 with board 0 highlighted.
  run(30, BoardMenuMode::NEW_POST, {KEY_SHIFT_UP, KEY_RETURN, KEY_BS});
  EXPECT_TRUE(member_menu_shown());
}

TEST_F(BoardMenuTest, MoveRefusesTheMailBoardAndStays) {
  title_of(title_)->type_code = TITLE_NEW_POST;
  std::snprintf(title_of(title_)->title_text, 80, " BOARD<12>       x");
  // RETURN on board 0 does nothing; BS then leaves the board page shown.
  run(BOARD_WRITING, BoardMenuMode::MOVE, {KEY_RETURN, KEY_BS});
  EXPECT_FALSE(member_menu_shown());
  EXPECT_TRUE(row_starts(2, board_row(0)));
  EXPECT_STREQ(title_of(title_)->title_text, " BOARD<12>       x");
}

TEST_F(BoardMenuTest, BulkReplyRefusesCommonPlazaAndStays) {
  // Common Plaza changes nothing; the mail board then opens the menu.
  run(BOARD_WRITING, BoardMenuMode::BULK_REPLY, {KEY_ROLL_DOWN, KEY_RETURN, KEY_ROLL_UP, KEY_RETURN,
                         KEY_BS});
  EXPECT_TRUE(member_menu_shown());
}

// Moving an own writing through the menu: the writing file is rewritten
// by the board composition, then the title's board field follows it.
class BoardMoveTest : public BoardMenuTest {
 protected:
  void SetUp() override {
    BoardMenuTest::SetUp();
    std::snprintf(temp_directory, sizeof temp_directory, "%s", scratch_.path().c_str());
    std::ofstream(dir_ + "/ruko001.rkd", std::ios::binary)
        << "\xBE\xB8\xBC\xAE\xDD\x96\xBC : \x81\x98" "Board12 (#012)\r\n"
           "\x91\x97\x90M\x8E\xD2  : Written by Myself  No.   1  #012\r\n"
           "Date    : 26/12/20  4:19:59\r\n"
           "Subject : Subject\r\n"
           "\r\n"
           "body line\r\n";
    TitleRecord* t = title_of(title_);
    std::snprintf(t->file_name, sizeof t->file_name, "ruko001.rkd");
    std::snprintf(t->title_text, sizeof t->title_text,
                  " BOARD<12>       Subject");
    t->type_code = TITLE_NEW_POST;
    title_->board = BOARD_WRITING;
    lines_ = load_article(title_);
    ASSERT_NE(lines_, nullptr);
  }
  void TearDown() override {
    free_article_lines(lines_);
    temp_directory[0] = '\0';
    BoardMenuTest::TearDown();
  }
  // Moves to board `to` (reached by steps down from the mail board).
  void move_to(int to, std::vector<uint16_t> extra = {}) {
    std::vector<uint16_t> keys(to, KEY_DOWN);
    keys.push_back(KEY_RETURN);
    keys.insert(keys.end(), extra.begin(), extra.end());
    term_script_keys(keys);
    RecordNode* current = title_;
    select_board(&net_, &current, lines_, BoardMenuMode::MOVE);
    EXPECT_EQ(term_script_pending(), 0);
  }
  ScratchDir scratch_{"board"};
  std::string dir_ = scratch_.bare();
  RecordNode* lines_ = nullptr;
};

TEST_F(BoardMoveTest, MoveToBoardSevenWritesBlankAndSeven) {
  std::snprintf(settings.EDITOR, sizeof settings.EDITOR, "true");
  move_to(7);
  EXPECT_STREQ(title_of(title_)->title_text, " BOARD< 7>       Subject");
  EXPECT_EQ(writing_file_board("ruko001.rkd"), 7);
}

TEST_F(BoardMoveTest, MoveToBoardTwentyThreeWritesBothDigits) {
  std::snprintf(settings.EDITOR, sizeof settings.EDITOR, "true");
  move_to(23);
  EXPECT_STREQ(title_of(title_)->title_text, " BOARD<23>       Subject");
  EXPECT_EQ(writing_file_board("ruko001.rkd"), 23);
}

TEST_F(BoardMoveTest, FailedMoveLeavesTheTitleOnItsBoard) {
  settings.EDITOR[0] = '\0';  // the editor cannot start
  unsetenv("VISUAL");
  unsetenv("EDITOR");
  move_to(7, {KEY_RETURN});    // the key that closes the editor message
  EXPECT_NE(screen_row_text(10).find("エディタが設定されていません"),
            std::string::npos);
  EXPECT_STREQ(title_of(title_)->title_text, " BOARD<12>       Subject");
  EXPECT_EQ(writing_file_board("ruko001.rkd"), 12);
}

// Title marks: every way out of the menu clears them, except OWN_BOARD.
class BoardMarksTest : public BoardMenuTest {
 protected:
  void SetUp() override {
    BoardMenuTest::SetUp();
    for (int i = 0; i < 2; ++i) {
      title_list.tail = new_title_node(title_list.tail);
      TitleRecord* t = title_of(title_list.tail);
      t->type_code = TITLE_BOARD_ARTICLE + TYPE_SELECTED_OFFSET;
      std::snprintf(t->title_text, sizeof t->title_text, "*  12 marked");
    }
    title_of(title_)->type_code = TITLE_BOARD_ARTICLE;
    settings.EDITOR[0] = '\0';  // a composition ends at the editor message
    std::snprintf(temp_directory, sizeof temp_directory, "%s", scratch_.path().c_str());
  }
  void TearDown() override {
    temp_directory[0] = '\0';
    BoardMenuTest::TearDown();
  }
  ScratchDir scratch_{"board"};
  std::string dir_ = scratch_.bare();
  int marked() {
    int n = 0;
    for (RecordNode* t = title_list.head; t; t = t->next)
      if (title_of(t)->type_code >= TYPE_SELECTED_OFFSET &&
          title_of(t)->title_text[0] == '*')
        ++n;
    return n;
  }
};

TEST_F(BoardMarksTest, BackClearsTheMarks) {
  run(12, BoardMenuMode::NEW_POST, {KEY_BS});
  EXPECT_EQ(marked(), 0);
  EXPECT_EQ(title_of(title_list.tail)->type_code, TITLE_BOARD_ARTICLE);
  EXPECT_EQ(title_of(title_list.tail)->title_text[0], ' ');
}

TEST_F(BoardMarksTest, NoBoardListClearsTheMarks) {
  while (board_list.tail) board_list.tail = drop_board_node(board_list.tail);
  board_list.head = nullptr;
  run(12, BoardMenuMode::NEW_POST, {KEY_RETURN});
  EXPECT_EQ(marked(), 0);
}

TEST_F(BoardMarksTest, OwnBoardModeKeepsTheMarksAndDrawsNoMenu) {
  run(12, BoardMenuMode::OWN_BOARD, {KEY_RETURN});  // closes the editor message
  EXPECT_EQ(marked(), 2);
  EXPECT_FALSE(row_starts(2, board_row(0)));
}

TEST(BoardMenuEmpty, TellsThatThereAreNoBoards) {
  settings = GlobalSettings{};
  settings.LINE = 25;
  screen_reset();
  board_list.head = board_list.tail = nullptr;
  term_script_keys({KEY_RETURN});
  NetDefinition net{};
  RecordNode* current = nullptr;
  select_board(&net, &current, nullptr, BoardMenuMode::NEW_POST);
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_NE(screen_row_text(20).find("ボードデータが存在しません"),
            std::string::npos);
  EXPECT_NE(screen_row_text(22).find(
                "ボード選択をする際は未読巡回したログを読み込ませて下さい"),
            std::string::npos);
}

}  // namespace
