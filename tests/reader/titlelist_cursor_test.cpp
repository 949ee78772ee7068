// Paging and cursor arithmetic of the title list.
#include <gtest/gtest.h>

#include "logimport/titlefile.h"
#include "reader/titlelist.h"
#include "startup/config.h"

namespace {

// Checks how the cursor moves over a linked list of titles, without drawing anything. make fills
// the global title_list and puts the cursor on title 1, the test moves it, and expect compares the
// cursor's fields with list positions. With LINE at 25 a page holds 22 titles on rows 2 to 23, so
// pages start at titles 1, 23, 45 and so on.
class TitleCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    free_title_list();
    settings.LINE = 25;
  }
  void TearDown() override { free_title_list(); }

  // A list of n titles; returns a cursor on the first.
  TitleCursor make(int n) {
    for (int i = 1; i <= n; i++) {
      RecordNode* node = new_title_node(title_list.tail);
      if (!title_list.head) title_list.head = node;
      title_list.tail = node;
      node->sequence = static_cast<uint16_t>(i);
    }
    sequence_counter = static_cast<uint16_t>(n);
    TitleCursor c{};
    cursor_to_first(c);
    return c;
  }

  // Position of a node in the list (from 1).
  static int position(RecordNode* n) {
    int p = 1;
    for (RecordNode* t = title_list.head; t; t = t->next, p++)
      if (t == n) return p;
    // Positions count from 1, so a null node or one outside the list gives 0 and matches no
    // expected title.
    return 0;
  }

  // Checks the whole cursor: current title, page top, row and index.
  static void expect(const TitleCursor& c, int current, int top, int row) {
    EXPECT_EQ(position(c.current), current);
    EXPECT_EQ(position(c.page_top), top);
    EXPECT_EQ(c.row, row);
    EXPECT_EQ(c.index, current);
  }
};

TEST_F(TitleCursorTest, DownPastTheLastRowStartsTheNextPage) {
  TitleCursor c = make(50);
  // cursor_down and cursor_up return true only when the page changes, so the 21 steps within page
  // 1 give false.
  for (int i = 0; i < 21; i++) EXPECT_FALSE(cursor_down(c));
  expect(c, 22, 1, 23);
  EXPECT_TRUE(cursor_down(c));
  expect(c, 23, 23, 2);
}

TEST_F(TitleCursorTest, UpFromRowTwoShowsThePreviousPageEnd) {
  TitleCursor c = make(50);
  for (int i = 0; i < 22; i++) cursor_down(c);
  expect(c, 23, 23, 2);
  EXPECT_TRUE(cursor_up(c));
  expect(c, 22, 1, 23);
  EXPECT_FALSE(cursor_up(c));
  expect(c, 21, 1, 22);
}

TEST_F(TitleCursorTest, UpAndDownStopAtTheEnds) {
  TitleCursor c = make(3);
  EXPECT_FALSE(cursor_up(c));
  expect(c, 1, 1, 2);
  cursor_down(c);
  cursor_down(c);
  EXPECT_FALSE(cursor_down(c));
  expect(c, 3, 1, 4);
}

TEST_F(TitleCursorTest, RollDownPutsTheLastTitleOnItsFixedPage) {
  struct Case { int titles, top, row; } cases[] = {
      {45, 45, 2}, {44, 23, 23}, {22, 1, 23}, {23, 23, 2}, {5, 1, 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.titles);
    // make appends to title_list, so the list of the case before must go first.
    free_title_list();
    TitleCursor c = make(k.titles);
    // Here true means that the cursor moved: with 5 titles the page stays the same. The row is 2
    // plus the distance from the page top, as in 44 - 23 + 2 = 23.
    EXPECT_TRUE(cursor_end(c));
    expect(c, k.titles, k.top, k.row);
    EXPECT_FALSE(cursor_end(c));
  }
}

TEST_F(TitleCursorTest, RollUpReturnsToTheFirstTitle) {
  TitleCursor c = make(60);
  cursor_end(c);
  EXPECT_TRUE(cursor_home(c));
  expect(c, 1, 1, 2);
  EXPECT_FALSE(cursor_home(c));
}

TEST_F(TitleCursorTest, PageKeysDoNothingAtTheEnds) {
  TitleCursor c = make(50);
  EXPECT_FALSE(cursor_previous_page(c));  // 9 on the first page
  expect(c, 1, 1, 2);
  cursor_end(c);
  expect(c, 50, 45, 7);
  EXPECT_FALSE(cursor_next_page(c));  // 3 on the last page
  expect(c, 50, 45, 7);
}

TEST_F(TitleCursorTest, PageKeysMoveWholePages) {
  TitleCursor c = make(50);
  cursor_down(c);
  cursor_down(c);
  EXPECT_TRUE(cursor_next_page(c));
  // The cursor was on title 3, row 4; it goes to the top of the new page and does not keep its
  // row.
  expect(c, 23, 23, 2);
  EXPECT_TRUE(cursor_next_page(c));
  expect(c, 45, 45, 2);
  cursor_down(c);
  EXPECT_TRUE(cursor_previous_page(c));
  expect(c, 23, 23, 2);
  EXPECT_TRUE(cursor_previous_page(c));
  expect(c, 1, 1, 2);
}

TEST_F(TitleCursorTest, PagesFollowTheLineCount) {
  settings.LINE = 30;  // 27 titles a page
  TitleCursor c = make(60);
  EXPECT_TRUE(cursor_end(c));
  expect(c, 60, 55, 7);
  for (int i = 0; i < 5; i++) cursor_up(c);
  EXPECT_TRUE(cursor_up(c));
  // Pages start at 1, 28 and 55. Five steps up reach 55 on row 2, and the sixth goes to 54, on row
  // 54 - 28 + 2 = 28.
  expect(c, 54, 28, 28);
}

TEST_F(TitleCursorTest, ResyncFindsTheCurrentTitlesPage) {
  TitleCursor c = make(50);
  // Only current is changed; page_top, row and index still describe title 1 until cursor_resync
  // works them out.
  c.current = title_list.head;
  for (int i = 1; i < 30; i++) c.current = c.current->next;
  cursor_resync(c);
  expect(c, 30, 23, 9);
  c.current = nullptr;
  cursor_resync(c);
  expect(c, 1, 1, 2);
}

}  // namespace
