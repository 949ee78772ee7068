// The search on the title list and the article screen, driven by
// scripted keys.
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "reader/article.h"
#include "reader/netmenu.h"
#include "reader/search_titles.h"
#include "reader/titlelist.h"
#include "reader_fixture.h"

namespace {

class SearchScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_reader_screen();
    files.open();
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", files.dir.c_str());
    forget_search();
  }
  void TearDown() override {
    forget_search();
    free_title_list();
    files.remove();
  }

  // A board article on board 3 with the given body lines.
  void article(int number, const std::string& subject, const std::vector<std::string>& body) {
    std::vector<std::string> lines = {"ｾｸｼｮﾝ名 : 雑談 (#003)", "送信者  : ABC123   [たろう]",
                                      "Date    : 98/01/02 03:04:05", "Subject : " + subject, ""};
    lines.insert(lines.end(), body.begin(), body.end());
    char title[96];
    std::snprintf(title, sizeof title, " %4d %-14s %-20s %s", number, "たろう", "雑談",
                  subject.c_str());
    files.add(1, 3, title, lines);
  }

  // n plain articles numbered from first.
  void plain_articles(int first, int n) {
    for (int i = 0; i < n; i++) article(first + i, "話題", {"特になし", "以上"});
  }

  // Loads the list with the cursor on title `index`.
  void load(int index = 1) {
    files.finish();
    load_titles();
    cursor_to_first(c);
    c.marked_count = 0;
    for (int i = 1; i < index; i++) cursor_down(c);
  }

  // Scripts the prompt's keys: the text's bytes, then RETURN.
  static void type(const std::string& text, bool enter = true) {
    std::vector<uint16_t> keys;
    for (unsigned char b : text) keys.push_back(b);
    if (enter) keys.push_back(KEY_RETURN);
    term_script_keys(keys);
  }

  std::string status_row() { return row_from(24, 1, 80); }

  WorkFiles files;
  NetDefinition net;
  TitleCursor c{};
  char log_name[32] = "test.log";
};

TEST_F(SearchScreen, TitleListMovesToTheArticleThatHoldsTheText) {
  plain_articles(1, 29);
  article(30, "雑談", {"今日はピカピカの新車で", "出かけました"});
  plain_articles(31, 10);
  load();
  type("ぴかぴか");
  EXPECT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 30);
  EXPECT_EQ(c.row, 9);  // page 2 holds titles 23 to 44
  EXPECT_EQ(c.page_top->article_number, 23);
  EXPECT_EQ(c.current->article_number, 30);
  EXPECT_NE(status_row().find("1 件目"), std::string::npos);
  clear_search_message();
  EXPECT_EQ(status_row().find("件目"), std::string::npos);
  EXPECT_EQ(row_from(24, 1, 18), " ヘルプ : [SPACE] ");
}

TEST_F(SearchScreen, EmptyReturnRepeatsAndWrapsOnce) {
  article(1, "話題", {"ｶﾞｿﾘﾝ代"});
  plain_articles(2, 5);
  article(7, "ガソリンの値段", {"高い"});
  plain_articles(8, 3);
  load(3);
  type("がそりん");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 7);  // the subject in the title text
  type("");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 1);  // on from the first title
  // the count starts again, and the status line says the search wrapped
  EXPECT_NE(status_row().find("先頭から 1 件目"), std::string::npos);
  type("");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 7);
}

TEST_F(SearchScreen, OnlyTheCurrentTitleMatchesAfterTheWrap) {
  plain_articles(1, 3);
  article(4, "話題", {"ＲＵＫＯ"});
  load(4);
  type("ruko");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 4);
}

TEST_F(SearchScreen, NothingFoundLeavesTheCursor) {
  plain_articles(1, 5);
  load(2);
  type("ねこ");
  EXPECT_FALSE(search_from_title_list(c));
  EXPECT_EQ(c.index, 2);
  EXPECT_NE(status_row().find("見つかりません"), std::string::npos);
}

TEST_F(SearchScreen, EscCancels) {
  plain_articles(1, 3);
  article(4, "話題", {"ねこ"});
  load();
  term_script_keys({0x82, 0xCB, KEY_ESC});  // "ね", then ESC
  EXPECT_FALSE(search_from_title_list(c));
  EXPECT_EQ(c.index, 1);
  EXPECT_EQ(row_from(24, 1, 18), " ヘルプ : [SPACE] ");
  type("");  // nothing was searched yet, so there is nothing to repeat
  EXPECT_FALSE(search_from_title_list(c));
}

TEST_F(SearchScreen, BackSpaceTakesAWholeCharacter) {
  article(1, "話題", {"あいう"});
  article(2, "話題", {"ねこ"});
  article(3, "話題", {"xこ"});
  load();
  std::string keys = "ね";
  keys += '\b';
  keys += "xこ";
  type(keys);
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 3);
}

TEST_F(SearchScreen, StatusLineIsPutBackAfterThePrompt) {
  plain_articles(1, 2);
  load();
  term_script_keys({'a', 'b', KEY_ESC});
  search_from_title_list(c);
  // the prompt was drawn over the status line and taken away again
  EXPECT_EQ(row_from(24, 1, 18), " ヘルプ : [SPACE] ");
  term_script_keys({'a', 'b'});
  // the script runs dry inside the prompt, which reads ESC then
  search_from_title_list(c);
  EXPECT_EQ(row_from(24, 1, 18), " ヘルプ : [SPACE] ");
}

TEST_F(SearchScreen, MatchAtTheVeryEndOfTheArticleFile) {
  plain_articles(1, 8);
  article(9, "話題", {"最後の行に", "おわり"});
  load();
  type("オワリ");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 9);
  SearchQuery q;
  ASSERT_TRUE(make_search_query("オワリ", q));
  // the file's very last bytes: "おわり" then CR LF
  EXPECT_EQ(find_title_with(q, title_list.head, 9), title_list.tail);
}

TEST_F(SearchScreen, ArticleShowsAndReversesTheFirstMatch) {
  std::vector<std::string> body;
  for (int i = 6; i <= 65; i++) body.push_back(i == 30 ? "ここにピカピカがある" : "line " + std::to_string(i));
  article(1, "長い話", body);
  article(2, "話題", {"ﾋﾟｶﾋﾟｶ光る"});
  load();
  std::vector<uint16_t> keys = {'/'};
  for (unsigned char b : std::string("ぴかぴか")) keys.push_back(b);
  keys.push_back(KEY_RETURN);
  keys.push_back(KEY_BS);
  term_script_keys(keys);
  view_article(&net, c, log_name);
  // line 30 is the body's top row now; the match starts at column 7
  EXPECT_EQ(row_from(6, 1, 20), "ここにピカピカがある");
  EXPECT_FALSE(screen_cell_reverse(5, 6));
  EXPECT_TRUE(screen_cell_reverse(7, 6));
  EXPECT_TRUE(screen_cell_reverse(14, 6));
  EXPECT_FALSE(screen_cell_reverse(15, 6));
}

TEST_F(SearchScreen, ArticleRepeatGoesOnToTheNextArticle) {
  article(1, "話題", {"ピカピカ一つ目"});
  plain_articles(2, 2);
  article(4, "話題", {"そして", "  ﾋﾟｶﾋﾟｶ"});
  load();
  std::vector<uint16_t> keys = {'/'};
  for (unsigned char b : std::string("ぴかぴか")) keys.push_back(b);
  keys.insert(keys.end(), {KEY_RETURN, '/', KEY_RETURN, KEY_BS});
  term_script_keys(keys);
  view_article(&net, c, log_name);
  EXPECT_EQ(c.index, 4);
  EXPECT_EQ(row_from(4, 70, 11), "    4/    4");
  EXPECT_EQ(row_from(7, 1, 8), "  ﾋﾟｶﾋﾟｶ");
  EXPECT_FALSE(screen_cell_reverse(2, 7));
  EXPECT_TRUE(screen_cell_reverse(3, 7));
  EXPECT_TRUE(screen_cell_reverse(8, 7));
  EXPECT_FALSE(screen_cell_reverse(9, 7));
}

TEST_F(SearchScreen, MatchesInQuotedLinesShowNormal) {
  article(1, "話題", {"> 引用のねこ"});
  load();
  std::vector<uint16_t> keys = {'/'};
  for (unsigned char b : std::string("ネコ")) keys.push_back(b);
  keys.insert(keys.end(), {KEY_RETURN, KEY_BS});
  term_script_keys(keys);
  view_article(&net, c, log_name);
  EXPECT_TRUE(screen_cell_reverse(1, 6));
  EXPECT_TRUE(screen_cell_reverse(8, 6));
  EXPECT_FALSE(screen_cell_reverse(9, 6));
  EXPECT_FALSE(screen_cell_reverse(12, 6));
}

// A match in a header row (the subject) found from inside the article
// is drawn reversed there, not only counted.
TEST_F(SearchScreen, ArticleSearchShowsAMatchInAHeaderRow) {
  article(1, "ねこの話", {"本文です"});
  load();
  std::vector<uint16_t> keys = {'/'};
  for (unsigned char b : std::string("ネコ")) keys.push_back(b);
  keys.insert(keys.end(), {KEY_RETURN, KEY_BS});
  term_script_keys(keys);
  view_article(&net, c, log_name);
  EXPECT_EQ(row_from(4, 1, 18), "Subject : ねこの話");
  EXPECT_FALSE(screen_cell_reverse(10, 4));
  EXPECT_TRUE(screen_cell_reverse(11, 4));
  EXPECT_TRUE(screen_cell_reverse(14, 4));
  EXPECT_FALSE(screen_cell_reverse(15, 4));
}

// The count after the search went on from the top: articles 2, 3, then
// 2 again is "先頭から 1 件目", not "3 件目".
TEST_F(SearchScreen, CountStartsAgainAfterTheWrap) {
  plain_articles(1, 1);
  article(2, "話題", {"ねこ"});
  article(3, "話題", {"ねこ"});
  load();
  type("ねこ");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_NE(status_row().find("1 件目"), std::string::npos);
  type("");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_NE(status_row().find("2 件目"), std::string::npos);
  EXPECT_EQ(status_row().find("先頭から"), std::string::npos);
  type("");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 2);
  EXPECT_NE(status_row().find("先頭から 1 件目"), std::string::npos);
  type("");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_NE(status_row().find("2 件目"), std::string::npos);
}

// TAB on the prompt: 全文, 題名, 送信者; the title list finds a handle
// under 送信者 and not under 題名, a subject under 題名 and not a word
// of the body.
TEST_F(SearchScreen, TabCyclesWhatIsSearched) {
  article(1, "たぬきの話", {"きつねもいる"});
  article(2, "話題", {"特になし"});
  load(2);
  std::vector<uint16_t> keys = {KEY_TAB};
  for (unsigned char b : std::string("きつね")) keys.push_back(b);
  keys.push_back(KEY_RETURN);
  term_script_keys(keys);
  EXPECT_FALSE(search_from_title_list(c));  // 題名: the body's word is not looked at
  EXPECT_NE(status_row().find("見つかりません"), std::string::npos);
  type("たぬき");
  ASSERT_TRUE(search_from_title_list(c));  // the scope stays 題名
  EXPECT_EQ(c.index, 1);
  keys = {KEY_TAB};
  for (unsigned char b : std::string("たろう")) keys.push_back(b);
  keys.push_back(KEY_RETURN);
  term_script_keys(keys);
  cursor_down(c);
  ASSERT_TRUE(search_from_title_list(c));  // 送信者: the handle
  EXPECT_EQ(c.index, 1);
  type("たぬき");
  cursor_down(c);
  EXPECT_FALSE(search_from_title_list(c));  // 送信者: the subject is not looked at
  type("abc123");
  ASSERT_TRUE(search_from_title_list(c));  // the member ID on the sender row
  EXPECT_EQ(c.index, 1);
  keys = {KEY_TAB};
  for (unsigned char b : std::string("きつね")) keys.push_back(b);
  keys.push_back(KEY_RETURN);
  term_script_keys(keys);
  cursor_down(c);
  ASSERT_TRUE(search_from_title_list(c));  // 全文 again: the body
  EXPECT_EQ(c.index, 1);
}

// A word broken by a line end in the article text is found from the
// title list and drawn reversed on both lines of the article.
TEST_F(SearchScreen, AWordAcrossALineEnd) {
  plain_articles(1, 2);
  article(3, "話題", {"今日はピカ", "ピカの新車"});
  load();
  type("ぴかぴか");
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 3);
  term_script_keys({KEY_BS});
  view_article(&net, c, log_name);
  EXPECT_EQ(row_from(6, 1, 10), "今日はピカ");
  EXPECT_TRUE(screen_cell_reverse(7, 6));
  EXPECT_TRUE(screen_cell_reverse(10, 6));
  EXPECT_TRUE(screen_cell_reverse(1, 7));
  EXPECT_TRUE(screen_cell_reverse(4, 7));
  EXPECT_FALSE(screen_cell_reverse(5, 7));
}

TEST_F(SearchScreen, TextTypedOnTheTerminalArrivesWholeAsShiftJis) {
  plain_articles(1, 1);
  article(2, "話題", {"ピアノ"});  // what the first character alone would find
  plain_articles(3, 1);
  article(4, "話題", {"ピカピカ"});
  load();
  // UTF-8 as the terminal sends it, all at once: nothing may be dropped
  term_feed_keys(reinterpret_cast<const char*>(u8"ぴかPIKA\x7f\x7f\x7f\x7fぴか\r"));
  ASSERT_TRUE(search_from_title_list(c));
  EXPECT_EQ(c.index, 4);
}

}  // namespace
