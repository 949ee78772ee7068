// The article screen, driven by scripted keys: header, rules, counter,
// log name, quote highlighting, scrolling and marks.
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "reader/article.h"
#include "reader/netmenu.h"
#include "reader/titlelist.h"
#include "reader_fixture.h"

namespace {

class ArticleScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_reader_screen();
    files.open();
    std::memset(&net, 0, sizeof net);
    std::strcpy(net.USERID, "ABC123");
  }
  void TearDown() override {
    free_title_list();
    files.remove();
  }

  // Loads the index and puts the cursor on the first title.
  void load() {
    files.finish();
    load_titles();
    cursor = {};
    cursor_to_first(cursor);
  }

  MenuResult view(const std::vector<uint16_t>& keys) {
    term_script_keys(keys);
    return view_article(&net, cursor, log_name);
  }

  // Whether every cell of the span is reverse.
  static bool reverse(int first, int last, int y) {
    for (int x = first; x <= last; x++)
      if (!screen_cell_reverse(x, y)) return false;
    return true;
  }

  WorkFiles files;
  NetDefinition net;
  TitleCursor cursor{};
  char log_name[32] = "SOYO0102.LOG";
};

TEST_F(ArticleScreen, ShowsHeaderRulesCounterAndLogName) {
  files.add(1, 3, "    1 たろう", {"ｾｸｼｮﾝ名 : 雑談 (#003)", "送信者  : ABC123   [たろう]",
                                   "Date    : 98/01/02 03:04:05", "Subject : こんにちは", "",
                                   "本文です", "> 引用です", "＞全角の引用", "普通の行"});
  files.add_board_article(2, "second", 3);
  load();
  EXPECT_EQ(view({KEY_BS}), MenuResult::BACK);
  EXPECT_EQ(row_from(1, 1, 21), "ｾｸｼｮﾝ名 : 雑談 (#003)");
  EXPECT_EQ(row_from(2, 67, 14), " RUKO Ver1.11 ");
  EXPECT_TRUE(reverse(67, 80, 2));
  EXPECT_EQ(row_from(4, 70, 11), "    1/    2");
  EXPECT_FALSE(screen_cell_reverse(70, 4));
  EXPECT_EQ(row_from(5, 1, 77), rule_1);
  EXPECT_EQ(row_from(24, 1, 18), " ヘルプ : [SPACE] ");
  EXPECT_TRUE(reverse(1, 18, 24));
  EXPECT_EQ(row_from(24, 35, 12), "SOYO0102.LOG");
  EXPECT_FALSE(screen_cell_reverse(35, 24));
  // Body: quoted lines reverse, the others plain.
  EXPECT_EQ(row_from(6, 1, 8), "本文です");
  EXPECT_FALSE(screen_cell_reverse(1, 6));
  EXPECT_TRUE(screen_cell_reverse(1, 7));
  EXPECT_TRUE(screen_cell_reverse(1, 8));
  EXPECT_FALSE(screen_cell_reverse(1, 9));
  // Nothing hidden: the rule pieces stand where the arrows would.
  EXPECT_EQ(row_from(5, 78, 2), rule_mark);
  EXPECT_EQ(row_from(24, 78, 2), rule_mark);
}

TEST_F(ArticleScreen, ArrowsShowHiddenLinesAndRollDownShowsTheEnd) {
  files.add_board_article(1, "long", 35);  // lines 6 to 40
  load();
  view({KEY_BS});
  EXPECT_EQ(row_from(6, 1, 6), "line 6");
  EXPECT_EQ(row_from(24, 78, 2), "▼");
  EXPECT_TRUE(screen_cell_reverse(78, 24));
  EXPECT_EQ(row_from(5, 78, 2), rule_mark);
  view({KEY_ROLL_DOWN, KEY_BS});
  EXPECT_EQ(row_from(6, 1, 7), "line 23");
  EXPECT_EQ(row_from(23, 1, 7), "line 40");
  EXPECT_EQ(row_from(5, 78, 2), "▲");
  EXPECT_TRUE(screen_cell_reverse(78, 5));
  EXPECT_EQ(row_from(24, 78, 2), rule_mark);
  view({KEY_ROLL_DOWN, KEY_ROLL_UP, KEY_BS});
  EXPECT_EQ(row_from(6, 1, 7), "line 6 ");
}

TEST_F(ArticleScreen, ScrollingStopsAtTheEnds) {
  files.add_board_article(1, "short overflow", 20);  // lines 6 to 25: two hidden
  load();
  view({KEY_SHIFT_DOWN, KEY_BS});
  EXPECT_EQ(row_from(6, 1, 7), "line 8 ");
  view({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_BS});
  EXPECT_EQ(row_from(6, 1, 7), "line 8 ");
  view({'3', '9', KEY_BS});
  EXPECT_EQ(row_from(6, 1, 7), "line 6 ");
  view({KEY_UP, KEY_BS});
  EXPECT_EQ(row_from(6, 1, 7), "line 6 ");
}

TEST_F(ArticleScreen, NextAndPreviousArticleMoveTheSharedCursor) {
  for (int i = 1; i <= 24; i++) files.add_board_article(i, "s" + std::to_string(i), 1);
  load();
  for (int i = 0; i < 21; i++) cursor_down(cursor);  // title 22, last row of page 1
  EXPECT_EQ(view({KEY_RETURN, KEY_BS}), MenuResult::BACK);
  EXPECT_EQ(cursor.index, 23);
  EXPECT_EQ(cursor.row, 2);
  EXPECT_EQ(cursor.page_top, cursor.current);
  EXPECT_EQ(row_from(4, 1, 13), "Subject : s23");
  view({'4', KEY_BS});
  EXPECT_EQ(cursor.index, 22);
  EXPECT_EQ(cursor.row, 23);
  EXPECT_EQ(cursor.page_top, title_list.head);
  view({KEY_ROLL_DOWN, '6', '6', '6', KEY_RIGHT, KEY_BS});  // stops at the last
  EXPECT_EQ(cursor.index, 24);
  EXPECT_EQ(row_from(4, 70, 11), "   24/   24");
}

TEST_F(ArticleScreen, TabMarksTheTitleAndLightsTheLogName) {
  files.add_board_article(1, "one", 1);
  load();
  view({KEY_TAB, KEY_BS});
  TitleRecord* t = title_of(cursor.current);
  EXPECT_EQ(t->type_code, 21);
  EXPECT_EQ(t->title_text[0], '*');
  EXPECT_EQ(cursor.marked_count, 1);
  EXPECT_TRUE(reverse(34, 47, 24));
  view({'d', KEY_BS});  // D does nothing on a marked title
  EXPECT_EQ(t->type_code, 21);
  view({KEY_TAB, KEY_BS});
  EXPECT_EQ(t->type_code, 1);
  EXPECT_EQ(t->title_text[0], ' ');
  EXPECT_EQ(cursor.marked_count, 0);
  EXPECT_FALSE(screen_cell_reverse(35, 24));
}

// A TAB mark is a selection only: D withdraws a marked own writing as
// it would an unmarked one, and the selection goes with it.
TEST_F(ArticleScreen, MarkedWritingIsWithdrawnToo) {
  files.finish();
  DosFile* w = dos_open((files.dir + "ruko001.rkd").c_str(), "w");
  dos_puts("ｾｸｼｮﾝ名 : §雑談 (#003)\n送信者  : Written by Myself  No.   1  #003\n"
           "Date    : 98/01/02  3:04:05\nSubject : test\n\nbody\n", w);
  dos_close(w);
  DosFile* index = dos_open(title_index_path, "w");
  dos_puts(" 4     1 500 ruko001.rkd 0000000000  BOARD< 3>       test\n", index);
  dos_close(index);
  load_titles();
  cursor_to_first(cursor);
  view({KEY_TAB, 'd', KEY_BS});
  TitleRecord* t = title_of(cursor.current);
  EXPECT_EQ(t->type_code, 44);
  EXPECT_EQ(t->title_text[0], '@');
  EXPECT_EQ(cursor.marked_count, 0);
  EXPECT_FALSE(screen_cell_reverse(35, 24));  // the log name bar is plain again
  view({'d', KEY_BS});
  EXPECT_EQ(t->type_code, 4);
  EXPECT_EQ(t->title_text[0], ' ');
}

// A marked board article stays a board article for the keys that act
// by kind; D on it still does nothing (it is no own writing).
TEST_F(ArticleScreen, MarkedArticleIgnoresWithdrawal) {
  files.add_board_article(1, "one", 3);
  load();
  view({KEY_TAB, 'd', KEY_BS});
  TitleRecord* t = title_of(cursor.current);
  EXPECT_EQ(t->type_code, 21);
  EXPECT_EQ(t->title_text[0], '*');
  EXPECT_EQ(cursor.marked_count, 1);
}

TEST_F(ArticleScreen, WithdrawingAWritingReversesItsHeader) {
  files.finish();
  DosFile* w = dos_open((files.dir + "ruko001.rkd").c_str(), "w");
  dos_puts("ｾｸｼｮﾝ名 : §雑談 (#003)\n送信者  : Written by Myself  No.   1  #003\n"
           "Date    : 98/01/02  3:04:05\nSubject : test\n\nbody\n", w);
  dos_close(w);
  DosFile* index = dos_open(title_index_path, "w");
  dos_puts(" 4     1 500 ruko001.rkd 0000000000  BOARD< 3>       test\n", index);
  dos_close(index);
  load_titles();
  cursor_to_first(cursor);
  view({'d', KEY_TAB, KEY_BS});  // TAB does nothing on a withdrawn writing
  TitleRecord* t = title_of(cursor.current);
  EXPECT_EQ(t->type_code, 44);
  EXPECT_EQ(t->title_text[0], '@');
  EXPECT_EQ(cursor.marked_count, 0);
  EXPECT_TRUE(screen_cell_reverse(1, 1));
  EXPECT_TRUE(screen_cell_reverse(1, 4));
  EXPECT_EQ(row_from(6, 1, 4), "body");
  view({'d', KEY_BS});
  EXPECT_EQ(t->type_code, 4);
  EXPECT_EQ(t->title_text[0], ' ');
  EXPECT_FALSE(screen_cell_reverse(1, 1));
}

// The help page lists ESC beside BS and 5: all three go back.
TEST_F(ArticleScreen, EscapeGoesBackAndQuitAsks) {
  files.add_board_article(1, "one", 30);
  load();
  EXPECT_EQ(view({KEY_DOWN, 'q', 'n', KEY_ESC}), MenuResult::BACK);
  EXPECT_EQ(row_from(6, 1, 7), "line 7 ");  // the "no" kept the screen
  EXPECT_EQ(view({KEY_ESC}), MenuResult::BACK);
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_EQ(view({'q', KEY_RETURN}), MenuResult::QUIT);
}

TEST_F(ArticleScreen, MissingFileShowsAnEmptyArticle) {
  files.add_board_article(1, "one", 3);
  load();
  files.remove();
  EXPECT_EQ(view({KEY_DOWN, KEY_ROLL_DOWN, KEY_BS}), MenuResult::BACK);
  EXPECT_EQ(row_from(1, 1, 60), std::string(60, ' '));  // the clock stands after it
  EXPECT_EQ(row_from(6, 1, 80), std::string(80, ' '));
  EXPECT_EQ(row_from(24, 78, 2), rule_mark);
}

TEST_F(ArticleScreen, DeletionRequestOnlyForTheMembersOwnArticles) {
  struct Case { const char* sender; bool own; } cases[] = {
      {"abc123   [たろう]", true},    // letter case aside
      {"ABC123   [たろう]", true},
      {"ABC1234  [じろう]", false},   // a longer ID that begins with ours
      {"XYZ789   [はなこ]", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sender);
    free_title_list();
    files.remove();
    files = WorkFiles{};
    files.open();
    files.add_board_article(45, "mine?", 2, k.sender);
    load();
    writing_counter = 1;
    // K, then yes to the request's own question (or a key for the message).
    view({'k', 'y', KEY_BS});
    EXPECT_EQ(title_of(title_list.tail)->type_code,
              k.own ? TITLE_DELETE_REQUEST : TITLE_BOARD_ARTICLE);
    EXPECT_EQ(term_script_pending(), 0);
  }
  std::strcpy(net.USERID, "");  // no ID configured: nothing is own
  free_title_list();
  files.remove();
  files = WorkFiles{};
  files.open();
  files.add_board_article(45, "mine?", 2, "ABC123   [たろう]");
  load();
  view({'k', 'y', KEY_BS});
  EXPECT_EQ(title_of(title_list.tail)->type_code, TITLE_BOARD_ARTICLE);
}

TEST_F(ArticleScreen, SortShowsItsProgressMarks) {
  for (int i = 0; i < 250; i++) files.add_board_article(250 - i, "s", 1);
  load();
  sort_titles(0);
  EXPECT_EQ(row_from(14, 22, 36), "ソート中です。しばらくお待ちください");
  EXPECT_EQ(row_from(15, 22, 11), "Now Sorting");
  // 24 marks of "." for the first 240 titles, then "o" starts over.
  EXPECT_EQ(row_from(15, 34, 24), "o" + std::string(23, '.'));
  EXPECT_EQ(cursor.current, title_list.head);
  EXPECT_EQ(title_list.head->article_number, 1);
  EXPECT_EQ(title_list.tail->article_number, 250);
}

}  // namespace
