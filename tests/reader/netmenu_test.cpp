// Net and log selection: the menu cursor, a log named on the command
// line, and the menus on screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "console/keyboard.h"
#include "core/call_seam.h"
#include "logimport/logfind.h"
#include "reader/netmenu.h"
#include "reader_fixture.h"
#include "platform/emm.h"
#include "store/store.h"

namespace {

// Checks how a net and its log are chosen, from the bare cursor arithmetic up to whole menus. The
// cursor test calls move_menu_highlight() directly. The others use a fixture that appends nets to
// the global net_list and creates logs in a scratch directory, then run apply_command_line_log(),
// select_net() or open_net(). Menu tests queue their keys first and afterwards compare screen rows
// and check that no key is left over. The list, the screen and the key script are shared, so the
// fixture sets them up and empties the list again around each test.
TEST(MenuCursor, MovesWithinAndAcrossColumns) {
  // Entries count from 0 in columns of eleven, so right and left add or take 11: with 22 entries,
  // 3 goes to 14 and back. With 13 entries, 1 can go right to 12, but 2 would need entry 13 and
  // stays.
  struct Case { int count, from; uint16_t key; int to; } cases[] = {
      {22, 0, KEY_UP, 0},        {22, 0, KEY_DOWN, 1},     {22, 10, KEY_DOWN, 11},
      {22, 11, KEY_UP, 10},      {22, 21, KEY_DOWN, 21},   {22, 3, KEY_RIGHT, 14},
      {22, 14, KEY_RIGHT, 14},   {22, 14, KEY_LEFT, 3},    {22, 3, KEY_LEFT, 3},
      {13, 2, KEY_RIGHT, 2},     {13, 1, '6', 12},         {13, 12, '4', 1},
      {13, 5, '2', 6},           {13, 5, '8', 4},          {33, 32, KEY_DOWN, 32},
      {33, 21, KEY_RIGHT, 32},   {33, 32, KEY_RIGHT, 32},  {1, 0, KEY_DOWN, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.count << " entries, from " << k.from << " key " << k.key);
    int at = k.from;
    // A movement key is reported as handled even when the highlight cannot move, as with UP on
    // entry 0.
    EXPECT_TRUE(move_menu_highlight(k.key, at, k.count));
    EXPECT_EQ(at, k.to);
  }
  int at = 4;
  // Any other result than false here would keep the caller from acting on RETURN itself; the
  // position must stay untouched as well.
  EXPECT_FALSE(move_menu_highlight(KEY_RETURN, at, 10));
  EXPECT_EQ(at, 4);
}

// Fixture with an empty net list and a scratch directory of its own. Nets refer to files below
// that directory, so tests do not meet each other's logs.
class NetMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_reader_screen();
    files.open();
    net_list.head = net_list.tail = nullptr;
  }
  void TearDown() override {
    while (net_list.tail) net_list.tail = drop_last_net_node(net_list.tail);
    // The loop shortens the list through tail alone, so head has to be cleared by hand.
    net_list.head = nullptr;
    files.remove();
  }

  // Appends a net at the tail, so nets stand in the menu in the order they were added. head is the
  // pattern a log's name is held against, and an empty one accepts any log.
  NetDefinition* add_net(const char* name, const char* head, const std::string& logfile) {
    RecordNode* n = new_net_node(net_list.tail);
    if (!net_list.head) net_list.head = n;
    net_list.tail = n;
    NetDefinition* net = net_of(n);
    std::snprintf(net->NETNAME, sizeof net->NETNAME, "%s", name);
    std::snprintf(net->LOGHEAD, sizeof net->LOGHEAD, "%s", head);
    std::snprintf(net->LOGFILE, sizeof net->LOGFILE, "%s", logfile.c_str());
    std::snprintf(net->MEMBER, sizeof net->MEMBER, "%sID.DAT", files.dir.c_str());
    std::snprintf(net->UPFILE, sizeof net->UPFILE, "%sUP.TXT", files.dir.c_str());
    return net;
  }

  // Creates an empty capture log with the given modification time.
  void make_log(const std::string& name, long when) {
    std::string path = files.dir + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("ATZ\r\n", f);
    std::fclose(f);
    // The time is set after the file is closed, because writing would replace it with the current
    // one. The menu's order rests on it.
    utimbuf t{when, when};
    utime(path.c_str(), &t);
  }

  static int count_nets() {
    int n = 0;
    for (RecordNode* t = net_list.head; t; t = t->next) n++;
    return n;
  }

  void run(std::vector<const char*> args) {
    // The program name goes in front because the arguments proper begin at index 1.
    args.insert(args.begin(), "ruko");
    apply_command_line_log(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }

  WorkFiles files;
};

TEST_F(NetMenu, CommandLineLogPicksTheNetByItsLogHead) {
  make_log("xyz0102.log", 1000);
  add_net("one", "ABC", "*.LOG");
  add_net("two", "XYZ", "*.LOG");
  add_net("three", "", "*.LOG");
  // The pattern is in capitals and the file on disk in small letters, so the match must ignore
  // case. Net three, with its empty LOGHEAD, would accept the log too, but two stands before it.
  std::string arg = files.dir + "XYZ*.LOG";
  run({"/ne", arg.c_str()});
  ASSERT_EQ(count_nets(), 1);
  NetDefinition* net = net_of(net_list.head);
  EXPECT_STREQ(net->NETNAME, "two");
  EXPECT_EQ(std::string(net->LOGFILE), arg);
  EXPECT_EQ(std::string(net->log_directory), files.dir);
  // The other nets are dropped, and both ends of the list must point at the one that is left.
  EXPECT_EQ(net_list.head, net_list.tail);
}

TEST_F(NetMenu, CommandLineLogWithoutItsNetGetsTheDefaultNet) {
  make_log("other.log", 1000);
  add_net("one", "ABC", "*.LOG");
  add_net("two", "XYZ", "*.LOG");
  // "other.log" begins with neither ABC nor XYZ, so both nets go and a single net with a name of
  // its own takes their place.
  run({"other.log"});  // in the current directory: no directory part
  ASSERT_EQ(count_nets(), 1);
  NetDefinition* net = net_of(net_list.head);
  EXPECT_STREQ(net->LOGFILE, "other.log");
  EXPECT_STREQ(net->log_directory, "");
  EXPECT_STRNE(net->NETNAME, "one");
  EXPECT_STRNE(net->NETNAME, "two");
}

TEST_F(NetMenu, EmptyLogHeadTakesAnyLogAndOptionsAreSkipped) {
  make_log("abc.log", 1000);
  add_net("one", "XYZ", "*.LOG");
  add_net("any", "", "*.LOG");
  std::string arg = files.dir + "abc.log";
  // The option is passed over, the path is taken as the log, and the argument after it has no
  // effect.
  run({"-ne", arg.c_str(), "ignored"});
  ASSERT_EQ(count_nets(), 1);
  EXPECT_STREQ(net_of(net_list.head)->NETNAME, "any");
  EXPECT_EQ(std::string(net_of(net_list.head)->LOGFILE), arg);  // an absolute path is no option
  run({"/ne"});  // no log named: nothing changes
  EXPECT_STREQ(net_of(net_list.head)->NETNAME, "any");
}

TEST_F(NetMenu, OverlongCommandLineLogIsNotUsed) {
  add_net("one", "", "*.LOG");
  add_net("two", "", "*.LOG");
  // Net one has an empty LOGHEAD and would take any log, so the length of the name is the only
  // ground for refusing it. Both nets and their LOGFILE stay as they were.
  std::string arg(120, 'a');
  run({arg.c_str()});
  EXPECT_EQ(count_nets(), 2);
  EXPECT_STREQ(net_of(net_list.head)->LOGFILE, "*.LOG");
}

TEST_F(NetMenu, NetsStandInTwoColumnsOfEleven) {
  for (int i = 1; i <= 22; i++) {
    char name[8];
    std::snprintf(name, sizeof name, "net%02d", i);
    add_net(name, "", files.dir + "none/*.LOG");
  }
  // Q asks before leaving and RETURN answers yes.
  term_script_keys({'q', KEY_RETURN});
  select_net(1, nullptr);
  EXPECT_EQ(row_from(4, 26, 28), "  ネットを選択してください  ");
  // Rows 5 to 15 hold eleven nets, so net12 starts the second column, 32 screen columns to the
  // right of the first.
  EXPECT_EQ(row_from(5, 14, 5), "net01");
  EXPECT_EQ(row_from(15, 14, 5), "net11");
  EXPECT_EQ(row_from(5, 46, 5), "net12");
  EXPECT_EQ(row_from(15, 46, 5), "net22");
  EXPECT_EQ(term_script_pending(), 0);
}

TEST_F(NetMenu, LogMenuListsOldestFirstInThreeColumns) {
  for (int i = 1; i <= 35; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "L%02d.LOG", i);
    // Times rise by 100 seconds with the number, so L01 is the oldest and the order by age is also
    // the order by name.
    make_log(name, 1000000 + i * 100);
  }
  add_net("ログ", "", files.dir + "*.LOG");
  // A second net is needed for the net menu to appear; a single one is opened at once.
  add_net("other", "", files.dir + "none/*.LOG");
  // RETURN on the first net, then Q answered yes in its log menu: the
  // net menu does not ask again.
  term_script_keys({KEY_RETURN, 'q', KEY_RETURN});
  select_net(1, nullptr);
  EXPECT_EQ(term_script_pending(), 0);
  // Lengths are in bytes, two for each full-width character: the brackets take 4 of the 24, and
  // the name is padded to the other 20.
  EXPECT_EQ(row_from(3, 28, 24), "【ログ                】");
  EXPECT_EQ(row_from(4, 24, 32), " ログファイルを選択してください ");
  // Three columns of eleven hold 33 of the 35 logs. L03 comes first, L14 heads the second column
  // and L35 ends the third.
  EXPECT_EQ(row_from(5, 11, 8), " L03.LOG");  // the two oldest are dropped
  EXPECT_EQ(row_from(15, 11, 8), " L13.LOG");
  EXPECT_EQ(row_from(5, 33, 8), " L14.LOG");
  EXPECT_EQ(row_from(15, 55, 8), " L35.LOG");
  EXPECT_EQ(log_list.head, nullptr);  // freed when the net is left
}

TEST_F(NetMenu, NetWithoutLogsShowsTheMessageAndKeepsTheMenu) {
  add_net("なし", "", files.dir + "none/*.LOG");
  add_net("other", "", files.dir + "none/*.LOG");
  // RETURN, any key for the message, then ESC and yes.
  term_script_keys({KEY_RETURN, 'x', KEY_ESC, 'y'});
  select_net(1, nullptr);
  EXPECT_EQ(term_script_pending(), 0);
  // The message area is blank again once a key has been pressed, and the net menu is still on
  // screen.
  EXPECT_EQ(row_from(20, 13, 55), std::string(55, ' '));
  EXPECT_EQ(row_from(5, 14, 4), "なし");
}

TEST_F(NetMenu, SingleNetWithoutLogsEndsAfterTheMessage) {
  add_net("なし", "", files.dir + "none/*.LOG");
  // One key is enough: it closes the message, and with no net menu to return to there is no
  // question about leaving.
  term_script_keys({'x'});
  select_net(1, nullptr);
  EXPECT_EQ(term_script_pending(), 0);
}

TEST_F(NetMenu, NetInExpandedMemoryGetsItsOwnDefinitionBack) {
  ems_close();
  // The memory is configured while closed and opened afterwards, so the nets added below are
  // placed in it.
  emm_configure(true, 0x40, 64);
  ems_open();
  ems_map(0);
  add_net("frame", "", files.dir + "none/*.LOG");
  add_net("other", "", files.dir + "none/*.LOG");
  RecordNode* node = net_list.head;
  // Without a record in expanded memory the checks below would prove nothing, so the test stops
  // here if the node is not on page 0.
  ASSERT_EQ(node->page, 0);
  void* record = node->record;
  term_script_keys({'x'});
  EXPECT_EQ(open_net(node), MenuResult::NONE);
  // Opening the net must leave the node with the same record and page as before, and the record
  // with its own contents.
  EXPECT_EQ(node->record, record);
  EXPECT_EQ(node->page, 0);
  EXPECT_STREQ(net_of(node)->NETNAME, "frame");
  while (net_list.tail) net_list.tail = drop_last_net_node(net_list.tail);
  net_list.head = nullptr;
  // Closed only after the nodes are dropped, since their records lie in this memory. The fixture's
  // TearDown() then finds an empty list.
  ems_close();
}

// SPACE opens each menu's own help page (caught by the wiring seam, so
// the page is not drawn and no key closes it).
std::vector<RecordedCall> help_calls;
// Returning true takes the place of the real help call, which is why the key script holds no key
// to close a page.
bool catch_help(const RecordedCall& call) {
  help_calls.push_back(call);
  return true;
}

TEST_F(NetMenu, SpaceOpensTheNetAndTheLogMenusOwnHelpPages) {
  make_log("A.LOG", 1000000);
  make_log("B.LOG", 1000100);
  add_net("ログ", "", files.dir + "*.LOG");
  add_net("other", "", files.dir + "none/*.LOG");
  help_calls.clear();
  call_recorder = catch_help;
  // SPACE in the net menu, RETURN on the first net, SPACE in its log
  // menu, then Q answered yes.
  term_script_keys({KEY_SPACE, KEY_RETURN, KEY_SPACE, 'q', KEY_RETURN});
  select_net(1, nullptr);
  // Unhooked before the checks, so that a failing ASSERT cannot leave the recorder in place for
  // later tests.
  call_recorder = nullptr;
  EXPECT_EQ(term_script_pending(), 0);
  // An ASSERT, because the lines below read both entries.
  ASSERT_EQ(help_calls.size(), 2u);
  EXPECT_EQ(help_calls[0].callee, Callee::HELP);
  EXPECT_EQ(help_calls[0].mode, static_cast<int>(HelpPage::NET_MENU));
  EXPECT_EQ(help_calls[1].callee, Callee::HELP);
  EXPECT_EQ(help_calls[1].mode, static_cast<int>(HelpPage::LOG_MENU));
}

}  // namespace
