// Reading the title index, sorting the list and clearing marks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "support/scratch.h"

namespace {

// The loader works through globals (title_list, title_index_path, settings), so each test starts
// from a freed list and a scratch directory of its own, and frees the list again before the next
// test uses the same globals.
class TitleLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    free_title_list();
    settings.LINE = 25;
    std::snprintf(temp_directory, PATH_BUFFER, "%s", dir.c_str());
    // The file name is joined on with no separator, so dir has to end in one; otherwise the index
    // would land beside the scratch directory instead of inside it.
    std::snprintf(title_index_path, PATH_BUFFER, "%srukottl.rkd", dir.c_str());
  }
  void TearDown() override {
    free_title_list();
    std::string cmd = "rm -rf '" + dir + "'";
    std::system(cmd.c_str());
  }

  // Writes the index as DOS text (LF stored as CR LF).
  void write_index(const std::string& text) {
    DosFile* f = dos_open(title_index_path, "w");
    // A fatal assertion in a helper only leaves the helper; the calling test carries on and then
    // fails on its own checks.
    ASSERT_NE(f, nullptr);
    dos_puts(text.c_str(), f);
    dos_close(f);
  }

  // Collects the nodes in list order so that tests can index them. The pointers belong to the list
  // and are dead once free_title_list runs.
  static std::vector<RecordNode*> nodes() {
    std::vector<RecordNode*> v;
    for (RecordNode* n = title_list.head; n; n = n->next) v.push_back(n);
    return v;
  }

  ScratchDir scratch{"titles"};
  // Members are initialised in the order they are declared, so scratch must stay above dir, which
  // takes its path from it.
  std::string dir = scratch.path();
};

// Columns counted from 0: type 0-1, number 3-7, board 9-11, file name 13-23, offset 25-34, and
// from 36 the title text, whose first byte is the mark column.
const char* const SMALL_INDEX =
    " 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧\n"
    " 1     2   3 rukoart.rkd 0000000000    12 たろう         雑談ボード           はじめまして\n"
    " 2     3   0 rukoart.rkd 0000000431       はなこ         メール               こんにちは\n"
    " 1     4   3 rukoart.rkd 0000000790     7 じろう         雑談ボード           どうも\n"
    " 5     5 500 ruko001.rkd 0000000000  BOARD< 3> #  12 へのレスです\n";

TEST_F(TitleLoadTest, ReadsTheColumnsAndWhereEachTextEnds) {
  write_index(SMALL_INDEX);
  load_titles();
  std::vector<RecordNode*> v = nodes();
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(sequence_counter, 5);
  struct Row { int type, seq, board, article; const char* file; long offset, end; };
  // The end of an entry is the start of the following log entry: the second row ends at 431
  // because the third starts there. The article number has no column of its own; it is the number
  // leading the title text, hence 0 where a name comes first.
  Row expected[] = {
      {0, 1, 0, 0, "rukohdl.rkd", 0, 0},     // the next entry starts at 0
      {1, 2, 3, 12, "rukoart.rkd", 0, 431},
      {2, 3, 0, 0, "rukoart.rkd", 431, 790},
      {1, 4, 3, 7, "rukoart.rkd", 790, 0},   // last log entry: to the end
      {5, 5, 500, 0, "ruko001.rkd", 0, 0},   // a writing owns its file
  };
  for (size_t i = 0; i < v.size(); i++) {
    SCOPED_TRACE(i);
    TitleRecord* t = title_of(v[i]);
    EXPECT_EQ(t->type_code, expected[i].type);
    EXPECT_EQ(v[i]->sequence, expected[i].seq);
    EXPECT_EQ(v[i]->board, expected[i].board);
    EXPECT_EQ(v[i]->article_number, expected[i].article);
    EXPECT_STREQ(t->file_name, expected[i].file);
    EXPECT_EQ(t->offset, expected[i].offset);
    EXPECT_EQ(t->end_offset, expected[i].end);
  }
  EXPECT_STREQ(title_of(v[2])->title_text,
               "      はなこ         メール               こんにちは");
  EXPECT_STREQ(title_of(v[4])->title_text, " BOARD< 3> #  12 へのレスです");
}

TEST_F(TitleLoadTest, MissingOrEmptyIndexGivesAnEmptyList) {
  // Nothing has been written yet, so this first load meets a directory without an index file.
  load_titles();
  EXPECT_EQ(title_list.head, nullptr);
  EXPECT_EQ(sequence_counter, 0);
  write_index("");
  load_titles();
  EXPECT_EQ(title_list.head, nullptr);
}

TEST_F(TitleLoadTest, BrokenLinesNeverOverrun) {
  std::string long_line = " 1     1   3 rukoart.rkd 0000000000  " + std::string(600, 'x') + "\n";
  // The line with \x81 holds half of a double-byte character right before its end, so a reader
  // that always takes two bytes would run into the line feed.
  write_index(long_line + "\n" + "garbage\n" + "99 x\n" +
              " 1     2   3 ../etc/pass 0000000012  \x81\n" +
              " 1     3   3 rukoart.rkd 9999999999  tail");
  load_titles();
  std::vector<RecordNode*> v = nodes();
  // The long line arrives as two pieces (511 bytes, then the rest).
  ASSERT_EQ(v.size(), 7u);
  // Records are numbered as they are read, whatever the number column says: two pieces of the long
  // line, the empty line, "garbage", "99 x" and the last two lines make seven.
  EXPECT_EQ(sequence_counter, 7);
  // The mark column and 78 of the x bytes fill the 79 bytes that fit before the terminator.
  EXPECT_EQ(std::strlen(title_of(v[0])->title_text), 79u);
  for (RecordNode* n : v) {
    TitleRecord* t = title_of(n);
    EXPECT_LT(std::strlen(t->title_text), 80u);
    EXPECT_LT(std::strlen(t->file_name), 12u);
    EXPECT_GE(t->type_code, 0);
    EXPECT_LE(t->type_code, TITLE_DELETE_REQUEST);
  }
  // Both digits fit the type column, but 99 lies above TITLE_DELETE_REQUEST, so the fallback type
  // is stored.
  EXPECT_EQ(title_of(v[4])->type_code, TITLE_HOST_LISTING);  // "99"
  EXPECT_STREQ(title_of(v[5])->file_name, "");               // leaves the directory
  EXPECT_STREQ(title_of(v[6])->title_text, " tail");         // no line feed: kept whole
  EXPECT_EQ(title_of(v[6])->offset, 0);                      // past 32 bits
}

TEST_F(TitleLoadTest, TitleTextKeepsDoubleByteCharactersWhole) {
  // Mark column and 77 single bytes, then a double-byte character that
  // would need bytes 79 and 80.
  write_index(" 1     1   3 rukoart.rkd 0000000000  " + std::string(77, 'a') + "あ\n");
  load_titles();
  ASSERT_NE(title_list.head, nullptr);
  // The result is 78 bytes long; the 79th stays unused rather than holding half a character.
  EXPECT_EQ(std::string(title_of(title_list.head)->title_text), " " + std::string(77, 'a'));
}

// Titles with (board, article number); the title text names them in order.
void make_sortable(const std::vector<std::pair<int, int>>& keys) {
  free_title_list();
  int i = 0;
  for (auto [board, article] : keys) {
    RecordNode* node = new_title_node(title_list.tail);
    // The first node is created with a null tail and becomes the head; later ones are handed the
    // current tail as their predecessor.
    if (!title_list.head) title_list.head = node;
    title_list.tail = node;
    node->sequence = static_cast<uint16_t>(++i);
    node->board = static_cast<int16_t>(board);
    node->article_number = static_cast<int16_t>(article);
    std::snprintf(title_of(node)->title_text, 80, " t%d", i);
  }
  // Keeps the counter equal to the last number given out, as it is after a load.
  sequence_counter = static_cast<uint16_t>(i);
}

std::vector<std::string> texts() {
  std::vector<std::string> v;
  for (RecordNode* n = title_list.head; n; n = n->next) v.push_back(title_of(n)->title_text);
  return v;
}

TEST_F(TitleLoadTest, SortByBoardIsStableAndSortBackRestoresIndexOrder) {
  // t2 and t7 share a key, as do t3 and t6, so their order shows whether the sort is stable. Board
  // -1 must come first, which needs a signed comparison.
  make_sortable({{3, 12}, {0, 0}, {3, 7}, {500, 0}, {1, 5}, {3, 7}, {0, 0}, {-1, 2}});
  sort_titles(0);
  EXPECT_EQ(texts(), (std::vector<std::string>{" t8", " t2", " t7", " t5", " t3", " t6",
                                                " t1", " t4"}));
  sort_titles(1);
  EXPECT_EQ(texts(), (std::vector<std::string>{" t1", " t2", " t3", " t4", " t5", " t6",
                                                " t7", " t8"}));
}

TEST_F(TitleLoadTest, SortKeepsEveryRecordOnce) {
  std::vector<std::pair<int, int>> keys;
  // The two remainders repeat together every 77 records, so each key occurs nine or ten times and
  // the sort has many ties to handle.
  for (int i = 0; i < 700; i++) keys.push_back({(i * 37) % 11, (i * 13) % 7});
  make_sortable(keys);
  sort_titles(0);
  // Both start at the lowest 16-bit value, so the first record passes whatever its key.
  int previous_board = -32768, previous_article = -32768, count = 0;
  for (RecordNode* n = title_list.head; n; n = n->next, count++) {
    bool ordered = n->board > previous_board ||
                   (n->board == previous_board && n->article_number >= previous_article);
    EXPECT_TRUE(ordered);
    previous_board = n->board;
    previous_article = n->article_number;
  }
  EXPECT_EQ(count, 700);
  sort_titles(1);
  uint16_t expected = 1;
  // Numbers must run 1, 2, 3 and so on; a lost or doubled record would put the rest out of step.
  for (RecordNode* n = title_list.head; n; n = n->next) EXPECT_EQ(n->sequence, expected++);
}

TEST_F(TitleLoadTest, ClearMarksLeavesWithdrawnWritingsAlone) {
  make_sortable({{1, 1}, {1, 2}, {500, 0}});
  std::vector<RecordNode*> v = nodes();
  // Code 21 with '*' is a marked title and must return to 1 with a blank. Code 44 with '@' is also
  // a high code with a filled mark column, yet has to stay untouched.
  title_of(v[0])->type_code = 21;
  title_of(v[0])->title_text[0] = '*';
  title_of(v[1])->type_code = 2;
  title_of(v[2])->type_code = 44;
  title_of(v[2])->title_text[0] = '@';
  clear_title_marks();
  EXPECT_EQ(title_of(v[0])->type_code, 1);
  EXPECT_EQ(title_of(v[0])->title_text[0], ' ');
  EXPECT_EQ(title_of(v[1])->type_code, 2);
  EXPECT_EQ(title_of(v[2])->type_code, 44);
  EXPECT_EQ(title_of(v[2])->title_text[0], '@');
}

}  // namespace

// The number columns of lines that are not quite as the import writes
// them read as before: leading blanks skipped, a minus sign, digits up to
// the first other byte, the field's end or the line's end.
TEST_F(TitleLoadTest, NumberColumnsOfOddLines) {
  struct Case { const char* line; int board; long offset; };
  // Board is read from three columns and offset from ten, each stopping at the first byte that is
  // no digit: "1 2" gives 1 and "12345x7890" gives 12345. A leading zero does not mean octal, so
  // "040" is 40. Offsets that are negative or above 2147483647 become 0, while a negative board is
  // kept.
  const Case cases[] = {
      {" 1     1   3 rukoart.rkd 0000001234  a", 3, 1234},
      {" 1     2  12 rukoart.rkd    0001234  a", 12, 1234},
      {" 1     3 -5  rukoart.rkd 12345x7890  a", -5, 12345},
      {" 1     4 1 2 rukoart.rkd  12 34      a", 1, 12},
      {" 1     5  7  rukoart.rkd 2147483647  a", 7, 2147483647L},
      {" 1     6   9 rukoart.rkd 2147483648  a", 9, 0},   // past 31 bits
      {" 1     7   x rukoart.rkd -000000012  a", 0, 0},   // negative
      {" 1     8 999 rukoart.rkd           a", 999, 0},   // blank field
      {" 1     9   4 rukoart.rkd 00012", 4, 12},          // the line ends in it
      {" 1    10   4 rukoart.rkd 0000:00012  a", 4, 0},   // ':' follows '9'
      {" 1    11 040 rukoart.rkd 9999999999  a", 40, 0},
  };
  std::string text;
  for (const Case& c : cases) text += std::string(c.line) + "\n";
  write_index(text);
  load_titles();
  std::vector<RecordNode*> v = nodes();
  // Must be fatal, because the loop below uses the same index for v and cases.
  ASSERT_EQ(v.size(), std::size(cases));
  for (size_t i = 0; i < v.size(); i++) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(v[i]->board, cases[i].board);
    EXPECT_EQ(title_of(v[i])->offset, cases[i].offset);
  }
}
