// The title list on screen, driven by scripted keys.
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "reader/netmenu.h"
#include "reader/titlelist.h"
#include "reader_fixture.h"

namespace {

class TitleListScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_reader_screen();
    files.open();
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", files.dir.c_str());
    std::strcpy(net.NETNAME, "テスト");
  }
  void TearDown() override {
    free_title_list();
    files.remove();
  }

  // n board articles numbered 1, 2, ... on board 3.
  void articles(int n) {
    for (int i = 1; i <= n; i++) files.add_board_article(i, "subject " + std::to_string(i), 2);
    files.finish();
  }

  // Runs the title list with the keys (several logs: ESC goes back).
  MenuResult browse(const std::vector<uint16_t>& keys) {
    term_script_keys(keys);
    return browse_titles(&net, log_name, 2);
  }

  // The article number shown on a row (column 2 on), 0 for a blank row.
  static int number_on_row(int y) { return std::atoi(row_from(y, 2, 6).c_str()); }

  WorkFiles files;
  NetDefinition net;
  char log_name[32] = "test.log";
};

TEST_F(TitleListScreen, ShowsOneTitlePerRowFromColumnTwo) {
  articles(3);
  EXPECT_EQ(browse({KEY_ESC}), MenuResult::BACK);
  EXPECT_EQ(row_from(2, 1, 8), "      1 ");  // blank, mark column, "%4d"
  EXPECT_EQ(number_on_row(3), 2);
  EXPECT_EQ(number_on_row(4), 3);
  EXPECT_EQ(row_from(5, 1, 80), std::string(80, ' '));
  EXPECT_EQ(title_list.head, nullptr);  // freed on the way out
}

TEST_F(TitleListScreen, DownOnTheLastRowShowsTheNextPage) {
  articles(50);
  std::vector<uint16_t> keys(22, KEY_DOWN);
  keys.push_back(KEY_ESC);
  browse(keys);
  EXPECT_EQ(number_on_row(2), 23);
  EXPECT_EQ(number_on_row(23), 44);
}

TEST_F(TitleListScreen, RollDownShowsTheLastPage) {
  articles(45);
  browse({KEY_ROLL_DOWN, KEY_ESC});
  EXPECT_EQ(number_on_row(2), 45);
  EXPECT_EQ(number_on_row(3), 0);
}

TEST_F(TitleListScreen, DigitKeysPageLikeTheirArrows) {
  articles(45);
  browse({'7', '1', '9', '8', KEY_ESC});
  EXPECT_EQ(number_on_row(2), 1);
  EXPECT_EQ(number_on_row(23), 22);
  EXPECT_EQ(sequence_counter, 45);
}

TEST_F(TitleListScreen, SortShowsBoardOrderAndBack) {
  files.add_board_article(9, "later", 1);
  files.add(2, 0, "      はなこ         メール               mail", {"h1", "h2", "h3", "h4", ""});
  files.add_board_article(4, "earlier", 1);
  files.finish();
  browse({'s', KEY_ESC});
  EXPECT_NE(row_from(2, 1, 80).find("mail"), std::string::npos);
  EXPECT_EQ(number_on_row(3), 4);
  EXPECT_EQ(number_on_row(4), 9);
}

TEST_F(TitleListScreen, SortTwiceRestoresIndexOrder) {
  files.add_board_article(9, "later", 1);
  files.add_board_article(4, "earlier", 1);
  files.finish();
  browse({'s', KEY_DOWN, 's', KEY_ESC});
  EXPECT_EQ(number_on_row(2), 9);
  EXPECT_EQ(number_on_row(3), 4);
}

TEST_F(TitleListScreen, ReturnOpensTheCurrentArticle) {
  articles(30);
  // Q answered yes on the article screen leaves everything at once, so
  // the article stays on screen.
  std::vector<uint16_t> keys(22, KEY_DOWN);
  keys.insert(keys.end(), {KEY_RETURN, 'q', KEY_RETURN});
  EXPECT_EQ(browse(keys), MenuResult::QUIT);
  EXPECT_EQ(row_from(4, 1, 20), "Subject : subject 23");
  EXPECT_EQ(row_from(4, 70, 11), "   23/   30");
}

TEST_F(TitleListScreen, EmptyListTakesOnlyTheKeysThatNeedNoTitle) {
  files.finish();
  std::remove(title_index_path);
  EXPECT_EQ(browse({KEY_DOWN, KEY_RETURN, 's', 'w', KEY_ROLL_DOWN, KEY_ESC}), MenuResult::BACK);
  EXPECT_EQ(row_from(2, 1, 80), std::string(80, ' '));
}

TEST_F(TitleListScreen, QuitAsksAndNoKeepsTheList) {
  articles(2);
  EXPECT_EQ(browse({'q', 'n', KEY_DOWN, 'q', 'y'}), MenuResult::QUIT);
}

}  // namespace
