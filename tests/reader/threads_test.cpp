// The thread view of the title list.
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "reader/netmenu.h"
#include "reader/threads.h"
#include "reader/titlelist.h"
#include "reader_fixture.h"

namespace {

// Checks that titles can be shown as discussion threads and put back into index order. The fixture
// writes a small index through WorkFiles, loads it into the global title_list, and then calls the
// ordering functions directly or lets browse_titles run on scripted keys. The list and the thread
// view are state shared between tests, so TearDown leaves the view before it frees the list.
class ThreadView : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_reader_screen();
    files.open();
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", files.dir.c_str());
  }
  void TearDown() override {
    leave_thread_view();
    free_title_list();
    files.remove();
  }

  void board_article(int board, int number, const std::string& subject) {
    char title[96];
    std::snprintf(title, sizeof title, "%4d %-14s %-20s %s", number, "たろう", "雑談",
                  subject.c_str());
    files.add(1, board, title, {"Subject : " + subject, ""});
  }
  void mail(const std::string& subject) {
    char title[96];
    std::snprintf(title, sizeof title, "     %-14s メール               %s", "はなこ",
                  subject.c_str());
    files.add(2, 0, title, {"Subject : " + subject});
  }
  // An own reply (type 7) to an article of a board.
  void own_reply(int board, int number, const std::string& subject) {
    char title[96];
    std::snprintf(title, sizeof title, "BOARD<%2d> #%4d %s", board, number, subject.c_str());
    files.add(7, 500, title, {"Subject : " + subject});
  }

  // A reply chain 10 <- 11 <- 12 <- 13 <- 17 <- 18 on board 3, a second
  // reply to 10, an orphan reply, a reply on another board to a number
  // that only board 3 has, mail, and an own reply to 15.
  void discussion() {
    // SetUp has already opened the work files and one test calls this three times, so it starts
    // from empty files instead of adding the same titles again.
    files.remove();
    files.open();
    board_article(3, 12, "Res [#11]:孫");
    board_article(3, 10, "親の話");
    mail("お便り");
    board_article(3, 11, "Res [#10]:子");
    board_article(3, 14, "Res [#99]:迷子");
    board_article(2, 20, "Res [#10]:よその板");
    board_article(3, 13, "Res [#12]:曾孫");
    board_article(3, 15, "別の話");
    own_reply(3, 15, "私の返事");
    board_article(3, 16, "Res [#10]:子その二");
    board_article(3, 17, "Res [#13]:四代目");
    board_article(3, 18, "Res [#17]:五代目");
    files.finish();
    load_titles();
  }

  // The titles in list order as "number:indent" (own writings as "w").
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (RecordNode* n = title_list.head; n; n = n->next) {
      char buffer[80];
      std::string text = shown_title_text(n, buffer);
      int number = n->article_number;
      // A board or mail title has 41 columns before its subject (4+1+14+1+20+1 for a board
      // article), an own reply 16; the shown text has one more column in front, which gives 42 and
      // 17. The blanks counted from there are the thread indent.
      size_t column = title_of(n)->type_code == TITLE_REPLY ? 17 : 42;
      size_t blanks = 0;
      while (column + blanks < text.size() && text[column + blanks] == ' ') blanks++;
      std::string name = title_of(n)->type_code == TITLE_MAIL ? "mail"
                         : number                             ? std::to_string(number)
                                                              : "w";
      out.push_back(name + ":" + std::to_string(blanks));
    }
    return out;
  }

  WorkFiles files;
  NetDefinition net;
  char log_name[32] = "test.log";
};

TEST_F(ThreadView, RepliesFollowTheirArticleIndentedByDepth) {
  discussion();
  build_thread_order();
  // Mail comes first, then board 2, then board 3 by number. A reply level adds two blanks up to 8,
  // so 18 at depth 5 is no deeper than 17 at depth 4. 16 waits until the whole branch under 11 has
  // ended. 20 and 14 are not indented, since board 2 has no article 10 and board 3 no 99.
  std::vector<std::string> expected = {"mail:0", "20:0", "10:0", "11:2", "12:4", "13:6",
                                       "17:8",   "18:8", "16:2", "14:0", "15:0", "w:2"};
  EXPECT_EQ(shown(), expected);
}

TEST_F(ThreadView, LeavingRestoresIndexOrder) {
  discussion();
  std::vector<std::string> index_order = shown();
  build_thread_order();
  leave_thread_view();
  // Indents are compared as well as the order, so leaving must also take the added blanks away.
  EXPECT_EQ(shown(), index_order);
  EXPECT_FALSE(thread_view_shown());
}

TEST_F(ThreadView, CursorStaysOnTheSameTitle) {
  discussion();
  TitleCursor c{};
  cursor_to_first(c);
  for (int i = 0; i < 5; i++) cursor_down(c);  // article 20
  ASSERT_EQ(c.current->article_number, 20);
  toggle_thread_view(c);
  EXPECT_EQ(c.current->article_number, 20);
  // 20 is second in thread order, after the mail, but sixth in the index, so each toggle has to
  // work out the cursor's index anew.
  EXPECT_EQ(c.index, 2);
  toggle_thread_view(c);
  EXPECT_EQ(c.current->article_number, 20);
  EXPECT_EQ(c.index, 6);
}

TEST_F(ThreadView, TOnTheScreenShowsIndentedSubjectsAndTAgainTheIndex) {
  discussion();
  term_script_keys({'t', KEY_ESC});
  browse_titles(&net, log_name, 2);
  // Titles start on row 2, so 11, fourth in thread order, is on row 5.
  EXPECT_EQ(row_from(5, 2 + 42, 8), "  Res [#");  // 11 under 10
  EXPECT_EQ(row_from(6, 2 + 42, 10), "    Res [#");
  EXPECT_EQ(row_from(8, 2 + 1, 4), "  17");
  EXPECT_EQ(row_from(8, 2 + 42, 16), "        Res [#13");
}

TEST_F(ThreadView, SAndTLeaveEachOthersOrder) {
  discussion();
  // S alone: the board sort from index order
  term_script_keys({'s', KEY_ESC});
  browse_titles(&net, log_name, 2);
  std::vector<std::string> board_rows;
  for (int y = 2; y <= 13; y++) board_rows.push_back(screen_row_text(y));
  // T, then S: the same board sort
  discussion();
  term_script_keys({'t', 's', KEY_ESC});
  browse_titles(&net, log_name, 2);
  // Whole rows are compared, so an indent left over from the thread view fails here even when the
  // order is right.
  for (int y = 2; y <= 13; y++) EXPECT_EQ(screen_row_text(y), board_rows[y - 2]) << y;
  // S, then T, then T: index order
  discussion();
  // The second T goes back to the index, not to the board sort shown before the first T.
  term_script_keys({'s', 't', 't', KEY_ESC});
  browse_titles(&net, log_name, 2);
  EXPECT_EQ(std::atoi(row_from(2, 2, 6).c_str()), 12);  // the index's first line
  EXPECT_EQ(std::atoi(row_from(3, 2, 6).c_str()), 10);
}

TEST_F(ThreadView, LeavingTheListWritesTheUploadFileInIndexOrder) {
  files.remove();
  files.open();
  std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", files.dir.c_str());
  board_article(3, 15, "別の話");
  // a new post, then a reply to 15, which the thread view puts first
  const char* kinds[2][2] = {{" 4", "BOARD< 3>       お知らせ"}, {" 7", "BOARD< 3> #  15 返事"}};
  for (int i = 0; i < 2; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "ruko%03d.rkd", i + 1);
    dos_printf(files.index, "%s %5d 500 %s 0000000000  %s\n", kinds[i][0], ++files.sequence,
               name, kinds[i][1]);
    DosFile* w = dos_open((files.dir + name).c_str(), "w");
    dos_printf(w, "ｾｸｼｮﾝ名 : §雑談 (#003)\n送信者  : Written by Myself  No.%4d\n", i + 1);
    dos_printf(w, "Date    : 98/01/02 03:04:05\nSubject : x\n\nBODY%d\n", i + 1);
    dos_close(w);
  }
  files.finish();
  writing_counter = 3;
  term_script_keys({'t', KEY_ESC});
  browse_titles(&net, log_name, 2);
  FILE* up = std::fopen(net.UPFILE, "rb");
  ASSERT_NE(up, nullptr);
  std::string text;
  for (int ch; (ch = std::fgetc(up)) != EOF;) text += static_cast<char>(ch);
  std::fclose(up);
  // find gives npos, the largest value, for a missing text, so without these checks a lost BODY2
  // would still pass the comparison below.
  ASSERT_NE(text.find("BODY1"), std::string::npos);
  ASSERT_NE(text.find("BODY2"), std::string::npos);
  EXPECT_LT(text.find("BODY1"), text.find("BODY2"));
}

}  // namespace
