// The member menu on the cell grid, driven by scripted keys.  CHANGE_RECIPIENTS
// (change of recipients) returns on RETURN with the marks kept, and with
// nothing marked RETURN marks the highlighted member: that shows where
// the highlight stood.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "logimport/members.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/article.h"
#include "reader/membermenu.h"
#include "reader/netmenu.h"
#include "reader/titlelist.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/scratch.h"

namespace {

// Drives the member menu through scripted keys and checks three things afterwards: the marks in
// the global member_table, the text on the screen rows, and the MenuResult. A test fills the table
// with add_members(), queues keys and enters select_members() through run(), then reads back
// marked(), at() and blank_from(). Table, settings, screen and key script are shared state, so
// SetUp() and TearDown() bring them to a known start and leave no keys or members behind. The
// reply test calls select_members() itself, because it needs an article and a title.
class MemberMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    settings = GlobalSettings{};
    settings.MACHINE = PC98;
    settings.LINE = 25;
    screen_reset();
    while (term_script_pending() > 0) get_key(0);
  }
  void TearDown() override {
    // Nodes go from the tail backwards, the drop call handing back the new tail; head is not
    // touched by this and would be left pointing at a dropped node, hence the reset after the
    // loop.
    while (member_table.tail)
      member_table.tail = drop_member_node(member_table.tail);
    member_table.head = nullptr;
    while (term_script_pending() > 0) get_key(0);
  }
  // Members ID001/H001 ... in table order.
  void add_members(int count) {
    for (int i = 1; i <= count; ++i) {
      // Only the first node becomes head; later ones just move the tail. The remainder by 1000
      // holds the number to three digits, so names repeat from the thousandth member on.
      member_table.tail = new_member_node(member_table.tail, MemberPlacement::HEAP_ONLY);
      if (!member_table.head) member_table.head = member_table.tail;
      MemberRecord* m = member_of(member_table.tail);
      std::snprintf(m->id, sizeof m->id, "ID%03d", i % 1000);
      std::snprintf(m->handle, sizeof m->handle, "H%03d", i % 1000);
    }
  }
  // n counts from 1 and must lie within the table, since the walk does not test for its end.
  RecordNode* member(int n) {
    RecordNode* node = member_table.head;
    while (--n > 0) node = node->next;
    return node;
  }
  // Positions count from 1 in table order, so they compare directly with the numbers in the IDs
  // that add_members() gives.
  std::set<int> marked() {
    std::set<int> result;
    int i = 1;
    for (RecordNode* n = member_table.head; n; n = n->next, ++i)
      if (member_of(n)->mark == '*') result.insert(i);
    return result;
  }
  // Queues the keys before the menu starts and expects it to have used them up. A menu that ends
  // on an earlier key than intended fails here, even if its result and marks happen to be right.
  MenuResult run(MemberMenuMode mode, std::vector<uint16_t> keys) {
    term_script_keys(keys);
    RecordNode* current = nullptr;
    MenuResult r = select_members(&net_, &current, nullptr, mode);
    EXPECT_EQ(term_script_pending(), 0) << "the menu left too early";
    return r;
  }
  // "%-9s %s" of member n, unmarked.
  static std::string entry(int n) {
    // The ID gets a leading blank and is padded to nine characters before the handle: entry(1) is
    // " ID001", three blanks of padding, one more blank and "H001", fourteen characters in all.
    char text[40];
    char id[12];
    std::snprintf(id, sizeof id, " ID%03d", n);
    std::snprintf(text, sizeof text, "%-9s H%03d", id, n);
    return text;
  }
  // Columns count from 1 and the row text from 0, hence x - 1. Lengths are in bytes, and only the
  // text's own length is compared, so whatever follows it on the row does not matter.
  static bool at(int x, int y, const std::string& text) {
    return screen_row_text(y).compare(x - 1, text.size(), text) == 0;
  }
  // A row that ends before column x counts as blank too, because the search then finds nothing.
  static bool blank_from(int x, int y) {
    return screen_row_text(y).find_first_not_of(' ', x - 1) ==
           std::string::npos;
  }
  NetDefinition net_{};
};

// Twenty rows, 2 to 21, and columns 26 apart at 2, 28 and 54. Member 21 therefore heads the second
// column and member 60 ends the third; the count line stands on row 23, below a blank row.
TEST_F(MemberMenuTest, PageHoldsThreeColumnsOfTwenty) {
  add_members(130);
  EXPECT_EQ(run(MemberMenuMode::NEW_MAIL, {KEY_BS}), MenuResult::BACK);
  EXPECT_TRUE(at(2, 2, entry(1)));
  EXPECT_TRUE(at(2, 21, entry(20)));
  EXPECT_TRUE(at(28, 2, entry(21)));
  EXPECT_TRUE(at(54, 21, entry(60)));
  EXPECT_TRUE(blank_from(1, 22));
  EXPECT_TRUE(at(1, 23, "メール送付人数(MAX:16) :  0"));
}

TEST_F(MemberMenuTest, DownFromTheSixtiethTurnsThePage) {
  add_members(130);
  // The highlight starts on member 1, so 59 presses reach member 60 and the sixtieth moves on to
  // 61, the first of the next page.
  std::vector<uint16_t> keys(60, KEY_DOWN);
  keys.push_back(KEY_RETURN);
  EXPECT_EQ(run(MemberMenuMode::CHANGE_RECIPIENTS, keys), MenuResult::REDRAW);
  EXPECT_EQ(marked(), std::set<int>{61});
  EXPECT_TRUE(at(2, 2, entry(61)));
  EXPECT_TRUE(at(28, 2, entry(81)));
  EXPECT_TRUE(at(54, 21, entry(120)));
}

TEST_F(MemberMenuTest, SeventeenthTabIsRefusedAndTheHighlightStays) {
  add_members(30);
  // TAB marks and moves down: sixteen presses mark members 1 to 16 and leave the highlight on 17,
  // where the seventeenth press is refused.
  std::vector<uint16_t> keys(17, KEY_TAB);
  // Highlight still on member 17: up to 16 (marked), TAB unmarks it even
  // at the limit, TAB on 17 marks it, RETURN hands the marks back.
  keys.insert(keys.end(), {KEY_UP, KEY_TAB, KEY_TAB, KEY_RETURN});
  EXPECT_EQ(run(MemberMenuMode::CHANGE_RECIPIENTS, keys), MenuResult::REDRAW);
  // Unmarking 16 brings the count down to 15, which makes room for 17. The total is sixteen again,
  // with a gap at 16.
  std::set<int> expected;
  for (int i = 1; i <= 15; ++i) expected.insert(i);
  expected.insert(17);
  EXPECT_EQ(marked(), expected);
  EXPECT_TRUE(at(1, 23, "メール送付人数(MAX:16) : 16"));
  EXPECT_TRUE(at(2, 17, entry(16)));
}

// One row of the movement table. The keys leave out the closing RETURN, which the test adds, and
// must leave no mark behind, or RETURN would hand back that mark instead of showing the highlight.
struct MoveCase {
  const char* name;
  int members;
  std::vector<uint16_t> keys;
  int expected;  // member under the highlight at RETURN
};

// How a failing case names itself in the test output.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// Built on the menu fixture, so each case starts with an empty table and an empty key script.
class MemberMoveTest : public MemberMenuTest,
                       public testing::WithParamInterface<MoveCase> {};

TEST_P(MemberMoveTest, HighlightLandsOn) {
  const MoveCase& c = GetParam();
  add_members(c.members);
  std::vector<uint16_t> keys = c.keys;
  keys.push_back(KEY_RETURN);
  EXPECT_EQ(run(MemberMenuMode::CHANGE_RECIPIENTS, keys), MenuResult::REDRAW);
  EXPECT_EQ(marked(), std::set<int>{c.expected});
}

// Pages begin at members 1, 61 and 121, and a step right or left is 20 members. From 3, three
// steps right give 23, 43 and 63, the last on the next page; from 121 a step right would need
// member 141, which 130 members do not have, so the highlight stays. The digits 8, 2, 4 and 6 act
// as up, down, left and right. In the help case the first RETURN closes the help page, and the
// DOWN after it goes on from member 2 to 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, MemberMoveTest,
    testing::Values(
        MoveCase{"start", 130, {}, 1},
        MoveCase{"down_to_next_column", 130,
                 std::vector<uint16_t>(20, KEY_DOWN), 21},
        MoveCase{"digit2", 130, {'2', '2'}, 3},
        MoveCase{"up_from_next_page", 130, {KEY_SHIFT_RIGHT, KEY_UP}, 60},
        MoveCase{"digit8", 130, {KEY_SHIFT_RIGHT, '8'}, 60},
        MoveCase{"up_at_first", 130, {KEY_UP}, 1},
        MoveCase{"right_same_row", 130, {KEY_DOWN, KEY_DOWN, KEY_RIGHT}, 23},
        MoveCase{"right_to_next_page", 130,
                 {KEY_DOWN, KEY_DOWN, KEY_RIGHT, '6', KEY_RIGHT}, 63},
        MoveCase{"right_too_few_follow", 130,
                 {KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT, KEY_RIGHT}, 121},
        MoveCase{"left_to_previous_page", 130, {KEY_SHIFT_RIGHT, KEY_LEFT},
                 41},
        MoveCase{"digit4_at_first_column", 130, {'4'}, 1},
        MoveCase{"shift_right_at_last_page", 130,
                 {KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT}, 121},
        MoveCase{"shift_left", 130,
                 {KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT, KEY_SHIFT_LEFT}, 61},
        MoveCase{"down_at_last", 3, {KEY_DOWN, KEY_DOWN, KEY_DOWN}, 3},
        MoveCase{"unused_keys", 130,
                 {KEY_SHIFT_UP, KEY_SHIFT_DOWN, KEY_ROLL_UP,
                  KEY_ROLL_DOWN},
                 1},
        MoveCase{"help", 130, {KEY_DOWN, KEY_SPACE, KEY_RETURN, KEY_DOWN},
                 3}),
    [](const testing::TestParamInfo<MoveCase>& info) {
      // The name becomes part of the test's name, so it must be unique and hold only letters,
      // digits and underscores.
      return std::string(info.param.name);
    });

TEST_F(MemberMenuTest, ShortLastPageBlanksTheRowsBelowIt) {
  add_members(130);
  // The page before fills its three columns, so its text would still show wherever the last page
  // fails to overwrite it.
  run(MemberMenuMode::NEW_MAIL, {KEY_SHIFT_RIGHT, KEY_SHIFT_RIGHT, KEY_BS});
  EXPECT_TRUE(at(2, 2, entry(121)));
  // Members 121 to 130 take rows 2 to 11 of the first column; from column 27 on there must be
  // nothing.
  EXPECT_TRUE(blank_from(1 + 26, 2));
  EXPECT_TRUE(at(2, 11, entry(130)));
  for (int y = 12; y <= 21; ++y) EXPECT_TRUE(blank_from(1, y)) << y;
}

// The help page lists ESC as a way to cancel, as BS and 5 are.
TEST_F(MemberMenuTest, EscapeCancelsAndRemovesEveryMark) {
  add_members(5);
  EXPECT_EQ(run(MemberMenuMode::NEW_MAIL, {KEY_TAB, KEY_TAB, KEY_ESC}), MenuResult::BACK);
  EXPECT_TRUE(marked().empty());
  EXPECT_EQ(run(MemberMenuMode::CHANGE_RECIPIENTS, {KEY_TAB, KEY_ESC}), MenuResult::BACK);
  EXPECT_TRUE(marked().empty());
}

TEST_F(MemberMenuTest, LeavingRemovesEveryMark) {
  add_members(10);
  // One mark is there before the menu opens and TAB sets another on member 1; BS has to clear
  // both, not just the one made in this visit.
  member_of(member(4))->mark = '*';
  EXPECT_EQ(run(MemberMenuMode::CHANGE_RECIPIENTS, {KEY_TAB, KEY_BS}), MenuResult::BACK);
  EXPECT_TRUE(marked().empty());
}

TEST_F(MemberMenuTest, ExistingMarksCountTowardsTheLimit) {
  add_members(30);
  // Members 11 to 26 carry the sixteen marks, which leaves member 1, under the highlight at the
  // start, unmarked.
  for (int i = 1; i <= 16; ++i) member_of(member(i + 10))->mark = '*';
  // Member 1 cannot be marked; RETURN keeps the sixteen.
  EXPECT_EQ(run(MemberMenuMode::CHANGE_RECIPIENTS, {KEY_TAB, KEY_RETURN}), MenuResult::REDRAW);
  EXPECT_EQ(marked().size(), 16u);
  EXPECT_EQ(marked().count(1), 0u);
  EXPECT_TRUE(at(1, 23, "メール送付人数(MAX:16) : 16"));
}

// REPLY_TO_AUTHOR marks the article's author without a menu and writes the mail
// to that member alone; a stand-in editor types the subject.
TEST_F(MemberMenuTest, ReplyToTheAuthorAddressesTheSender) {
  add_members(10);
  ScratchDir scratch("members");
  std::string dir = scratch.bare();
  std::snprintf(temp_directory, sizeof temp_directory, "%s", scratch.path().c_str());
  std::string editor = dir + "/editor";
  {
    std::ofstream out(editor);
    // The script looks through its arguments and overwrites the one whose name ends in
    // rukotmp.rkd, so it does not depend on where in the command line the file stands. The
    // enclosing block closes the stream before the script is run.
    out << "#!/bin/sh\nfor a in \"$@\"; do case $a in *rukotmp.rkd) "
           "printf 'Hello\\n\\nbody\\n' > \"$a\";; esac; done\n";
  }
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  std::snprintf(settings.EDITOR, sizeof settings.EDITOR, "%s", editor.c_str());
  std::snprintf(settings.OP1, sizeof settings.OP1, " ");
  // Both counters are globals; set here, they make the outcome independent of what ran before.
  writing_counter = 1;
  sequence_counter = 0;

  // The sender line names ID007 and H007, which is member 7 of the ten in the table.
  const char* text[] = {"ｾｸｼｮﾝ名 : §Board05 (#005)\n",
                        "送信者  : ID007     H007     No.  12\n",
                        "Date    : 26/12/20  4:19:59\n", "Subject : Hi\n", "\n",
                        "text\n"};
  RecordNode* lines = nullptr;
  RecordNode* tail = nullptr;
  for (const char* t : text) {
    tail = new_line_node(tail);
    if (!lines) lines = tail;
    std::snprintf(line_of(tail)->text, sizeof line_of(tail)->text, "%s", t);
  }
  RecordNode* title = new_title_node(nullptr);
  title_list.head = title_list.tail = title;
  term_script_keys({KEY_RETURN});  // save: yes
  // Called without run(), which passes neither a current title nor article lines.
  RecordNode* current = title;
  select_members(&net_, &current, lines, MemberMenuMode::REPLY_TO_AUTHOR);
  EXPECT_EQ(term_script_pending(), 0);

  std::ifstream ids(dir + "/ruko001.id", std::ios::binary);
  std::stringstream got;
  got << ids.rdbuf();
  // One ID, ended by CR LF, shows that no other member was addressed.
  EXPECT_EQ(got.str(), "ID007\r\n");
  EXPECT_TRUE(marked().empty());

  while (tail) tail = drop_line_node(tail);
  while (title_list.tail) title_list.tail = drop_title_node(title_list.tail);
  title_list.head = nullptr;
  // The path is global and must not lead later tests to this test's directory.
  temp_directory[0] = '\0';
}

TEST_F(MemberMenuTest, EmptyTableOffersNothingToChoose) {
  // With no member to mark, RETURN does not end the menu; the BS after it is still read and gives
  // BACK.
  EXPECT_EQ(run(MemberMenuMode::CHANGE_RECIPIENTS, {KEY_TAB, KEY_DOWN, KEY_RETURN, KEY_BS}), MenuResult::BACK);
  for (int y = 2; y <= 21; ++y) EXPECT_TRUE(blank_from(1, y)) << y;
}

}  // namespace
