// The help pages at 25 rows, read back from the cell grid.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "console/help.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"

namespace {

// Checks the help pages by drawing them into the cell grid and reading rows and reverse flags
// back, with no real terminal involved. One test draws each page listed in page_cases directly and
// compares frame, title, texts and blanks; the others run show_help with scripted keys and look at
// what is left afterwards. The fixture puts settings, key script and screen into the same state
// before each test, since these are shared globals.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_configuration();
    settings.LINE = 25;
    snprintf(park_sequence, sizeof park_sequence, "\x1b[%d;80H", 24);
    screen_reset();
  }
  // Keys a test scripted but show_help did not take are drained first, so that they cannot answer
  // a wait in the next test.
  void TearDown() override {
    while (term_script_pending() > 0) get_key(0);
    reset_configuration();
    screen_reset();
  }
};

// Columns are 1-based and both ends count: cells(y, 12, 67) takes 56 bytes from offset 11. Padding
// to 80 keeps substr in range when the row text comes back shorter. One byte stands for one
// column, so a full-width character fills two.
std::string cells(int y, int first, int last) {
  std::string row = screen_row_text(y);
  row.resize(80, ' ');
  return row.substr(first - 1, last - first + 1);
}

// The text found at column x of row y, as long as expected.
std::string text_at(int y, int x, const std::string& expected) {
  return cells(y, x, x + static_cast<int>(expected.size()) - 1);
}

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it.
#define EXPECT_AT(y, x, text) EXPECT_EQ(text_at(y, x, text), std::string(text))

struct Row {
  // An absolute screen row, not one counted from the frame. Only listed rows have their text
  // checked, so a row that must be empty is listed with "".
  int y;
  const char* text;
};

struct PageCase {
  HelpPage page;
  // 0 for the first screen of a page, 1 for the second.
  int screen;
  const char* title;
  // The rows of the two reversed bars, both included, and the column where the texts start.
  // Columns 13 up to column - 1 must be blank.
  int top, bottom, column;
  std::vector<Row> rows;
};

// Every page at LINE 25, written out row by row.
const std::vector<PageCase>& page_cases() {
  // Built at the first call and kept, so the returned reference stays valid for the whole run.
  static const std::vector<PageCase> cases = {
      {HelpPage::NET_MENU, 0, " ネット選択メニューヘルプ", 18, 23, 20,
       {{19, "カーソル   上 / 下     : [８][↑] / [２][↓]"},
        {20, "カーソル   左 / 右     : [４][←] / [６][→]"},
        {21, "  選  択  確  定       : [RETURN]"},
        {22, "    終      了         : [ESC][BS][５][Ｑ]"}}},
      {HelpPage::LOG_MENU, 0, "  ログ選択メニューヘルプ", 16, 23, 20,
       {{17, "カーソル     上 / 下   : [８][↑] / [２][↓]"},
        {18, "カーソル     左 / 右   : [４][←] / [６][→]"},
        {19, "ファイル   選択 / 解除 : [TAB]"},
        {20, "  選  択  確  定       : [RETURN]"},
        {21, " 前メニューへ戻る      : [ESC][BS][５]"},
        {22, "    終      了         : [Ｑ]"}}},
      {HelpPage::TITLE_LIST, 0, "    タイトル一覧ヘルプ", 9, 23, 15,
       {{10, "    カーソル     上 / 下    : [８][↑]  /  [２][↓]"},
        {11, "メニュー移動     前 / 次    : [９][SHIFT+↑] /"},
        {12, "                                     [３][SHIFT+↓]"},
        {13, "メニュー移動   先頭 / 末尾  : [７][ROLLUP] /"},
        {14, "                                     [１][ROLLDOWN]"},
        {15, "   ボード番号順にソート     : [Ｓ]"},
        {16, "       新規書き込み         : [Ｗ]"},
        {17, "   ボード選択新規書き込み   : [Ｂ]"},
        {18, "ﾊﾝﾄﾞﾙ変更、ﾒﾓ登録、ﾌﾟﾛﾌ登録 : [Ｈ]"},
        {19, "子プロセス起動(ｺﾏﾝﾄﾞ入力)   : [Ｘ]"},
        {20, "      選  択  確  定        : [RETURN]"},
        {21, "     前メニューへ戻る       : [ESC][BS][５]"},
        {22, "        終      了          : [Ｑ]"}}},
      {HelpPage::ARTICLE, 0, "  アーティクル表示ヘルプ", 11, 23, 14,
       {{12, "書き込み           新規 / レス : [Ｗ]     / [０][Ｒ]"},
        {13, "ボード選択書き込み 新規 / レス : [Ｂ]     / [Ｍ]"},
        {14, "アーティクル              削除 : [Ｋ]"},
        {15, "アーティクル       選択 / 解除 : [TAB]"},
        {16, "アーティクル          一括レス : [Ｉ]"},
        {17, "アーティクル            カット : [Ｃ]"},
        {18, "作成したメールのＩＤ      確認 : [Ｕ]"},
        {19, "作成した書き込み          編集 : [Ｅ]"},
        {20, "作成した書き込み    ボード移動 : [Ｎ]"},
        {21, "作成した書き込み   削除 / 解除 : [Ｄ]"},
        {22, ""}}},
      {HelpPage::ARTICLE, 1, "  アーティクル表示ヘルプ", 11, 23, 14,
       {{12, "１行スクロール       上 / 下   : [８][↑] / [２][↓]"},
        {13, "スムーススクロール   上 / 下   : [９][SHIFT+↑] /"},
        {14, "                                      [３][SHIFT+↓]"},
        {15, "アーティクル内     先頭 / 末尾 : [７][ROLLUP] /"},
        {16, "                                      [１][ROLLDOWN]"},
        {17, "アーティクル移動     前 / 次   : [４][←] / [６][→]"},
        {18, "                                            [RETURN]"},
        {19, "ﾊﾝﾄﾞﾙ変更、ﾒﾓ登録、ﾌﾟﾛﾌ登録    : [Ｈ]"},
        {20, "子プロセス起動(ｺﾏﾝﾄﾞ入力)      : [Ｘ]"},
        {21, "前メニューへ戻る               : [ESC][BS][５]"},
        {22, "終      了                     : [Ｑ]"}}},
      {HelpPage::BOARD_MENU, 0, " ボード選択メニューヘルプ", 15, 23, 16,
       {{16, "  カーソル     上 / 下   : [８][↑]   /   [２][↓]"},
        {17, "メニュー移動   前 / 次   : [９][SHIFT+↑] /"},
        {18, "                                    [３][SHIFT+↓]"},
        {19, "メニュー移動 先頭 / 末尾 : [７][ROLLUP] /"},
        {20, "                                    [１][ROLLDOWN]"},
        {21, "    選  択  確  定       : [RETURN]"},
        {22, "    キ ャ ン セ ル       : [ESC][BS][５]"}}},
      {HelpPage::MEMBER_MENU, 0, "  会員選択メニューヘルプ", 15, 23, 17,
       {{16, " カーソル     上 / 下   : [８][↑]  /  [２][↓]"},
        {17, " カーソル     左 / 右   : [４][←]  /  [６][→]"},
        {18, "メニュー移動  左 / 右   : [SHIFT+←] /"},
        {19, "                                     [SHIFT+→]"},
        {20, "  会  員    選択 / 解除 : [TAB]"},
        {21, "   選  択  確  定       : [RETURN]"},
        {22, "   キ ャ ン セ ル       : [ESC][BS][５]"}}},
      {HelpPage::CUT_FILE_NAME, 0, "カットファイル名入力ヘルプ", 18, 23, 17,
       {{19, " カーソル    左 / 右   : [←]       / [→]"},
        {20, " カーソル  左端 / 右端 : [SHIFT+←] / [SHIFT+→]"},
        {21, "    １ 文 字 削 除     : [BS]"},
        {22, " 選択確定 / キャンセル : [RETURN]   / [ESC]"}}},
  };
  return cases;
}

TEST_F(HelpTest, PagesAtTwentyFiveRows) {
  // 14 blanks, 14 full-width characters and 14 blanks: 14 + 28 + 14 = 56 columns, the width of the
  // frame.
  const std::string press = "              《何かキーを押してください》              ";
  for (const PageCase& c : page_cases()) {
    SCOPED_TRACE("page " + std::to_string(static_cast<int>(c.page)) + " screen " + std::to_string(c.screen));
    screen_reset();
    draw_help_page(c.page, 0);
    // The second screen goes over the first without a reset, so remains of longer first-screen
    // rows would fail the blank checks below.
    if (c.screen == 1) draw_help_page(c.page, 1);
    // Frame: a reversed title row and bottom row of 56 columns, reversed
    // sides at columns 12 and 67, nothing else reversed.
    for (int y = 1; y <= 25; y++) {
      for (int x = 1; x <= 80; x++) {
        bool frame = y >= c.top && y <= c.bottom && x >= 12 && x <= 67 &&
                     (y == c.top || y == c.bottom || x == 12 || x == 67);
        // ASSERT ends the test at the first wrong cell; a misplaced frame would otherwise report
        // hundreds of them.
        ASSERT_EQ(screen_cell_reverse(x, y), frame) << "cell " << x << "," << y;
      }
    }
    // 15 blanks from column 12 put the title text at column 27.
    std::string title_row = std::string(15, ' ') + c.title;
    title_row.resize(56, ' ');
    EXPECT_EQ(cells(c.top, 12, 67), title_row);
    EXPECT_EQ(cells(c.bottom, 12, 67), press);
    for (const Row& r : c.rows) {
      std::string expected = r.text;
      // Stops at column 66 because 67 is the frame's side. With column 20 that leaves 47 bytes; a
      // longer expected text would make the second substr throw.
      std::string got = cells(r.y, c.column, 66);
      EXPECT_EQ(got.substr(0, expected.size()), expected) << "row " << r.y;
      EXPECT_EQ(got.substr(expected.size()), std::string(got.size() - expected.size(), ' ')) << "row " << r.y;
      EXPECT_EQ(cells(r.y, 13, c.column - 1), std::string(c.column - 13, ' ')) << "row " << r.y;
    }
    for (int y = 1; y < c.top; y++) EXPECT_EQ(cells(y, 1, 80), std::string(80, ' ')) << "row " << y;
  }
}

// The frame spans rows 9 to 23. After the key, rows 9 to 15 still show the page, while 16 to 23
// are blank and no longer reversed.
TEST_F(HelpTest, TitleListPageBlanksOnlyItsLowerRows) {
  term_script_keys({'a'});
  show_help(HelpPage::TITLE_LIST);
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_AT(9, 27, "    タイトル一覧ヘルプ");
  EXPECT_AT(15, 15, "   ボード番号順にソート     : [Ｓ]");
  EXPECT_TRUE(screen_cell_reverse(12, 15));
  for (int y = 16; y <= 23; y++) {
    EXPECT_EQ(cells(y, 12, 80), std::string(69, ' ')) << "row " << y;
    EXPECT_FALSE(screen_cell_reverse(12, y)) << "row " << y;
  }
}

// One key is taken per screen. Row 12 holds a different text on each screen, so finding the
// scrolling line there proves the second one was drawn.
TEST_F(HelpTest, ArticlePageShowsTwoScreens) {
  term_script_keys({'a', 'b'});
  show_help(HelpPage::ARTICLE);
  EXPECT_EQ(term_script_pending(), 0);
  EXPECT_AT(12, 14, "１行スクロール       上 / 下   : [８][↑] / [２][↓]");
  EXPECT_AT(15, 14, "アーティクル内     先頭 / 末尾 : [７][ROLLUP] /");
}

// Here nothing is wiped after the key: title, last text row and the right side of the frame are
// still in place.
TEST_F(HelpTest, CutFileNamePageStays) {
  term_script_keys({'a'});
  show_help(HelpPage::CUT_FILE_NAME);
  EXPECT_AT(18, 27, "カットファイル名入力ヘルプ");
  EXPECT_AT(22, 17, " 選択確定 / キャンセル : [RETURN]   / [ESC]");
  EXPECT_TRUE(screen_cell_reverse(67, 20));
}

// The log page's title bar lies on row 16, where the menu box has its bottom edge, so that edge
// must be back after the key. The screen is reset and no menu is drawn beforehand, so the edge and
// the status line found here come from show_help itself.
TEST_F(HelpTest, MenuPagesMendTheMenuBoxAndStatusLine) {
  for (HelpPage page : {HelpPage::NET_MENU, HelpPage::LOG_MENU}) {
    screen_reset();
    term_script_keys({'a'});
    show_help(page);
    EXPECT_EQ(cells(16, 8, 71), frame_bottom) << "page " << static_cast<int>(page);
    EXPECT_EQ(cells(24, 1, 18), " ヘルプ : [SPACE] ") << "page " << static_cast<int>(page);
    EXPECT_TRUE(screen_cell_reverse(1, 24));
    for (int y = 17; y <= 23; y++) EXPECT_EQ(cells(y, 12, 80), std::string(69, ' ')) << "row " << y;
  }
}

}  // namespace
