// How the screens are wired to the writings: which key, on which screen,
// with which kind of entry under the cursor, reaches which composition,
// menu or help page in which mode.  The calls are caught by the wiring
// seam, so nothing is written; a mode or help page swapped at any call
// shows up here, and every row of the screens' key tables that starts
// something must have its row here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "core/call_seam.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "reader/actions.h"
#include "reader/article.h"
#include "reader/boardmenu.h"
#include "reader/membermenu.h"
#include "reader/starts.h"
#include "reader/titlelist.h"
#include "reader_fixture.h"
#include "startup/config.h"

namespace {

// Picks the function run() calls for a row. TITLE_LIST and ARTICLE go through the screen's own key
// loop; the three menus are entered directly, the board and member menus with the row's menu_mode.
enum class Screen { TITLE_LIST, ARTICLE, BOARD_MENU, MEMBER_MENU, DATA_MENU };

// Turns the different scoped mode enums into plain int, so that one field of the table can hold
// them and be compared with RecordedCall::mode. Modes of different enums may share a number, so a
// mode says something only together with its callee.
template <class Mode>
constexpr int as_int(Mode m) {
  return static_cast<int>(m);
}

// The rows are filled by position, so a new or moved field means touching the whole table. The
// three tests share it: the first plays the rows, the other two search them.
struct Wiring {
  const char* what;
  Screen screen;
  // Also decides how one_entry() builds the article: codes from TITLE_NEW_POST up get the second
  // line of an own writing.
  int entry_type;  // type code of the title under the cursor
  // For the board menu this is also put into the current title before the call, so it is the board
  // the row's RETURN is meant for.
  int entry_board;
  // Cast back to BoardMenuMode or MemberMenuMode in run(), so it has to match the row's screen;
  // NONE on the other screens, where it is not used to enter anything.
  int menu_mode;   // the mode the board or member menu is entered with
  // Pressed in this order. Empty means the menu must start the composition without reading a key.
  // run() adds the leaving key for the title list and the article; menu rows bring their own, as
  // in {KEY_SPACE, KEY_BS}.
  std::vector<uint16_t> keys;
  Callee callee;   // what must be reached ...
  // Compared in each played row, unlike board: NONE here demands a recorded mode of -1, as for the
  // deletion request.
  int mode;        // ... in which mode
  int board;       // and for which board (-1: not checked)
};

// Stands for "no menu mode" in menu_mode and "not checked" in board, but is a real expected value
// in mode.
constexpr int NONE = -1;
constexpr int MAIL = BOARD_MAIL;
constexpr int PLAZA = BOARD_PLAZA;
// The number also appears as literal text, "(#003)", in the article one_entry() writes; change
// both together.
constexpr int HOST_BOARD = 3;

// The two KeyTables tests take the first row that fits, so order matters where several rows share
// screen, key and kind.
const Wiring WIRING[] = {
    // The title list.
    {"title list W on a board article", Screen::TITLE_LIST, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'w'}, Callee::BOARD_MENU, as_int(BoardMenuMode::OWN_BOARD), NONE},
    {"title list W on a mail", Screen::TITLE_LIST, TITLE_MAIL, MAIL, NONE,
     {'w'}, Callee::MEMBER_MENU, as_int(MemberMenuMode::NEW_MAIL), NONE},
    {"title list W on the plaza listing", Screen::TITLE_LIST, TITLE_PLAZA_LISTING, PLAZA, NONE,
     {'w'}, Callee::PLAZA_ENTRY, as_int(PlazaMode::NEW), NONE},
    {"title list B", Screen::TITLE_LIST, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'b'}, Callee::BOARD_MENU, as_int(BoardMenuMode::NEW_POST), NONE},
    {"title list SPACE", Screen::TITLE_LIST, TITLE_MAIL, MAIL, NONE,
     {KEY_SPACE}, Callee::HELP, as_int(HelpPage::TITLE_LIST), NONE},

    // The article screen: new writings and replies.
    {"article W on a board article", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'w'}, Callee::BOARD_WRITING, as_int(BoardWritingMode::POST_FROM_ARTICLE), HOST_BOARD},
    {"article W on a mail", Screen::ARTICLE, TITLE_MAIL, MAIL, NONE,
     {'w'}, Callee::MEMBER_MENU, as_int(MemberMenuMode::NEW_MAIL), NONE},
    {"article W on the plaza listing", Screen::ARTICLE, TITLE_PLAZA_LISTING, PLAZA, NONE,
     {'w'}, Callee::PLAZA_ENTRY, as_int(PlazaMode::FROM_ROSTER), NONE},
    {"article R on a board article", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'r'}, Callee::BOARD_WRITING, as_int(BoardWritingMode::REPLY), HOST_BOARD},
    {"article 0 on a board article", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'0'}, Callee::BOARD_WRITING, as_int(BoardWritingMode::REPLY), HOST_BOARD},
    {"article R on a mail", Screen::ARTICLE, TITLE_MAIL, MAIL, NONE,
     {'r'}, Callee::MAIL, as_int(MailMode::REPLY_TO_MAIL), NONE},
    {"article 0 on a mail", Screen::ARTICLE, TITLE_MAIL, MAIL, NONE,
     {'0'}, Callee::MAIL, as_int(MailMode::REPLY_TO_MAIL), NONE},
    {"article SPACE", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {KEY_SPACE}, Callee::HELP, as_int(HelpPage::ARTICLE), NONE},
    {"article B", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'b'}, Callee::BOARD_MENU, as_int(BoardMenuMode::NEW_POST), NONE},
    {"article M on a board article", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'m'}, Callee::BOARD_MENU, as_int(BoardMenuMode::REPLY_ELSEWHERE), NONE},
    {"article TAB I", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {KEY_TAB, 'i'}, Callee::BOARD_MENU, as_int(BoardMenuMode::BULK_REPLY), NONE},
    {"article K on an own board article", Screen::ARTICLE, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {'k'}, Callee::DELETION_REQUEST, NONE, HOST_BOARD},

    // The article screen: own writings.
    {"article N on an own post", Screen::ARTICLE, TITLE_NEW_POST, BOARD_WRITING, NONE,
     {'n'}, Callee::BOARD_MENU, as_int(BoardMenuMode::MOVE), NONE},
    {"article N on an own plain reply", Screen::ARTICLE, TITLE_PLAIN_REPLY, BOARD_WRITING, NONE,
     {'n'}, Callee::BOARD_MENU, as_int(BoardMenuMode::MOVE), NONE},
    {"article N on an own reply", Screen::ARTICLE, TITLE_REPLY, BOARD_WRITING, NONE,
     {'n'}, Callee::BOARD_MENU, as_int(BoardMenuMode::MOVE), NONE},
    {"article E on an own post", Screen::ARTICLE, TITLE_NEW_POST, BOARD_WRITING, NONE,
     {'e'}, Callee::BOARD_WRITING, as_int(BoardWritingMode::EDIT_POST), HOST_BOARD},
    {"article E on an own plain reply", Screen::ARTICLE, TITLE_PLAIN_REPLY, BOARD_WRITING, NONE,
     {'e'}, Callee::BOARD_WRITING, as_int(BoardWritingMode::EDIT_PLAIN_REPLY), HOST_BOARD},
    {"article E on an own reply", Screen::ARTICLE, TITLE_REPLY, BOARD_WRITING, NONE,
     {'e'}, Callee::BOARD_WRITING, as_int(BoardWritingMode::EDIT_REPLY), HOST_BOARD},
    {"article E on an own mail", Screen::ARTICLE, TITLE_OUTGOING_MAIL, BOARD_WRITING, NONE,
     {'e'}, Callee::MAIL, as_int(MailMode::EDIT_MAIL), NONE},
    {"article E on an own profile", Screen::ARTICLE, TITLE_PROFILE_ENTRY, BOARD_WRITING, NONE,
     {'e'}, Callee::PROFILE, as_int(ProfileMode::EDIT), NONE},
    {"article E on an own handle change", Screen::ARTICLE, TITLE_HANDLE_ENTRY, BOARD_WRITING,
     NONE, {'e'}, Callee::HANDLE_OR_MEMO, as_int(HandleMemoMode::EDIT_HANDLE), NONE},
    {"article E on an own memo", Screen::ARTICLE, TITLE_MEMO_ENTRY, BOARD_WRITING, NONE,
     {'e'}, Callee::HANDLE_OR_MEMO, as_int(HandleMemoMode::EDIT_MEMO), NONE},
    {"article E on an own plaza entry", Screen::ARTICLE, TITLE_PLAZA_ENTRY, BOARD_WRITING, NONE,
     {'e'}, Callee::PLAZA_ENTRY, as_int(PlazaMode::EDIT), NONE},

    // The board menu: RETURN on the board under the bar.
    {"board menu new post on a host board", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD,
     as_int(BoardMenuMode::NEW_POST), {KEY_RETURN}, Callee::BOARD_WRITING,
     as_int(BoardWritingMode::NEW_POST), HOST_BOARD},
    {"board menu new post on the plaza", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, PLAZA,
     as_int(BoardMenuMode::NEW_POST), {KEY_RETURN}, Callee::PLAZA_ENTRY, as_int(PlazaMode::NEW),
     NONE},
    {"board menu new post on the mail board", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, MAIL,
     as_int(BoardMenuMode::NEW_POST), {KEY_RETURN}, Callee::MEMBER_MENU,
     as_int(MemberMenuMode::NEW_MAIL), NONE},
    {"board menu quoting post", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD,
     as_int(BoardMenuMode::REPLY_ELSEWHERE), {KEY_RETURN}, Callee::BOARD_WRITING,
     as_int(BoardWritingMode::QUOTING_POST), HOST_BOARD},
    {"board menu quoting mail", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, MAIL,
     as_int(BoardMenuMode::REPLY_ELSEWHERE), {KEY_RETURN}, Callee::MEMBER_MENU,
     as_int(MemberMenuMode::REPLY_TO_AUTHOR), NONE},
    {"board menu bulk post", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD,
     as_int(BoardMenuMode::BULK_REPLY), {KEY_RETURN}, Callee::BOARD_WRITING,
     as_int(BoardWritingMode::BULK_POST), HOST_BOARD},
    {"board menu bulk mail", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, MAIL,
     as_int(BoardMenuMode::BULK_REPLY), {KEY_RETURN}, Callee::MEMBER_MENU,
     as_int(MemberMenuMode::MAIL_ABOUT_MARKED), NONE},
    {"board menu moves an own post", Screen::BOARD_MENU, TITLE_NEW_POST, HOST_BOARD,
     as_int(BoardMenuMode::MOVE), {KEY_RETURN}, Callee::BOARD_WRITING,
     as_int(BoardWritingMode::MOVE_POST), HOST_BOARD},
    {"board menu moves an own plain reply", Screen::BOARD_MENU, TITLE_PLAIN_REPLY, HOST_BOARD,
     as_int(BoardMenuMode::MOVE), {KEY_RETURN}, Callee::BOARD_WRITING,
     as_int(BoardWritingMode::MOVE_PLAIN_REPLY), HOST_BOARD},
    {"board menu moves an own reply", Screen::BOARD_MENU, TITLE_REPLY, HOST_BOARD,
     as_int(BoardMenuMode::MOVE), {KEY_RETURN}, Callee::BOARD_WRITING,
     as_int(BoardWritingMode::MOVE_REPLY), HOST_BOARD},
    {"board menu on the article's own board", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE,
     HOST_BOARD, as_int(BoardMenuMode::OWN_BOARD), {}, Callee::BOARD_WRITING,
     as_int(BoardWritingMode::NEW_POST), HOST_BOARD},

    {"board menu SPACE", Screen::BOARD_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD,
     as_int(BoardMenuMode::NEW_POST), {KEY_SPACE, KEY_BS}, Callee::HELP,
     as_int(HelpPage::BOARD_MENU), NONE},

    // The member menu: RETURN on a member (or no menu at all).
    {"member menu new mail", Screen::MEMBER_MENU, TITLE_MAIL, MAIL,
     as_int(MemberMenuMode::NEW_MAIL), {KEY_RETURN}, Callee::MAIL, as_int(MailMode::NEW_MAIL),
     NONE},
    {"member menu mail about the marked", Screen::MEMBER_MENU, TITLE_MAIL, MAIL,
     as_int(MemberMenuMode::MAIL_ABOUT_MARKED), {KEY_RETURN}, Callee::MAIL,
     as_int(MailMode::ABOUT_MARKED), NONE},
    {"member menu mail to the author", Screen::MEMBER_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD,
     as_int(MemberMenuMode::REPLY_TO_AUTHOR), {}, Callee::MAIL, as_int(MailMode::TO_AUTHOR),
     NONE},
    {"member menu SPACE", Screen::MEMBER_MENU, TITLE_MAIL, MAIL,
     as_int(MemberMenuMode::NEW_MAIL), {KEY_SPACE, KEY_BS}, Callee::HELP,
     as_int(HelpPage::MEMBER_MENU), NONE},

    // The member-data menu: RETURN on the first, second and third choice.
    {"data menu handle change", Screen::DATA_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {KEY_RETURN}, Callee::HANDLE_OR_MEMO, as_int(HandleMemoMode::NEW_HANDLE), NONE},
    {"data menu memo", Screen::DATA_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {KEY_RIGHT, KEY_RETURN}, Callee::HANDLE_OR_MEMO, as_int(HandleMemoMode::NEW_MEMO), NONE},
    {"data menu profile", Screen::DATA_MENU, TITLE_BOARD_ARTICLE, HOST_BOARD, NONE,
     {KEY_RIGHT, KEY_RIGHT, KEY_RETURN}, Callee::PROFILE, as_int(ProfileMode::NEW), NONE},
};

// The calls the seam caught (the menu under test is called directly,
// not through the seam, so it runs).
std::vector<RecordedCall> caught;

// Installed as call_recorder. It keeps a copy of the call for the test to look at afterwards; the
// true result reports the call as taken, so the composition or menu behind it does not run.
bool catch_call(const RecordedCall& call) {
  caught.push_back(call);
  return true;
}

// Gives failure messages words instead of enum numbers. The tests wrap one side of the comparison
// in std::string, because two const char* would be compared by address and not by text.
const char* callee_name(Callee c) {
  switch (c) {
    case Callee::BOARD_WRITING: return "board writing";
    case Callee::MAIL: return "mail";
    case Callee::PLAZA_ENTRY: return "plaza entry";
    case Callee::HANDLE_OR_MEMO: return "handle or memo";
    case Callee::PROFILE: return "profile";
    case Callee::DELETION_REQUEST: return "deletion request";
    case Callee::BOARD_MENU: return "board menu";
    case Callee::MEMBER_MENU: return "member menu";
    case Callee::HELP: return "help page";
    case Callee::NONE: return "nothing";
  }
  // Reached for a value outside the enumerators above. With no default label, a compiler that
  // warns about switches can point out a newly added callee.
  return "?";
}

// The fixture is set up once for the whole table, since a single test loops over the rows.
// Whatever one row may change for the next has to be renewed in run() or cleared in the loop.
class ScreenWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_reader_screen();
    std::memset(&net, 0, sizeof net);
    // The same id as the sender in one_entry(), which makes the entry the user's own; the row for
    // K on an own board article depends on that.
    std::strcpy(net.USERID, "ABC123");
    caught.clear();
    call_recorder = catch_call;
  }
  // The recorder and the key script outlive the fixture: a recorder left set would swallow the
  // calls of later tests, and leftover keys would be typed into them. The loop reads such keys
  // away, which matters when a row failed halfway.
  void TearDown() override {
    call_recorder = nullptr;
    free_tables();
    while (term_script_pending() > 0) get_key(0);
  }

  // Three boards and three members, made anew for each row (leaving the
  // title list frees the board list).
  void make_tables() {
    // Frees the previous row's nodes first; otherwise the new boards and members would be appended
    // to the old ones.
    free_tables();
    for (int b : {MAIL, HOST_BOARD, PLAZA}) {
      // Takes the old tail and yields the new one. For the first board the tail is null, and the
      // next line makes that node the head as well.
      board_list.tail = new_board_node(board_list.tail);
      if (!board_list.head) board_list.head = board_list.tail;
      board_of(board_list.tail)->number = static_cast<int16_t>(b);
      std::snprintf(board_of(board_list.tail)->name, sizeof board_of(board_list.tail)->name,
                    " board %d", b);
    }
    // Gives the ids ID001, ID002 and ID003, so that RETURN in the member menu has a member to act
    // on.
    for (int i = 1; i <= 3; ++i) {
      member_table.tail = new_member_node(member_table.tail, MemberPlacement::HEAP_ONLY);
      if (!member_table.head) member_table.head = member_table.tail;
      std::snprintf(member_of(member_table.tail)->id, sizeof member_of(member_table.tail)->id,
                    "ID%03d", i);
    }
  }
  // Takes the lists down from the tail: each drop yields the next tail until it is null. Empty
  // lists are fine, so it can run before the first row and again in TearDown.
  void free_tables() {
    free_title_list();
    while (board_list.tail) board_list.tail = drop_board_node(board_list.tail);
    // The head still points at a freed node here. make_tables() sets a head only when it is null,
    // so without this reset the next list would start at freed memory.
    board_list.head = nullptr;
    while (member_table.tail) member_table.tail = drop_member_node(member_table.tail);
    member_table.head = nullptr;
  }

  // One title of the row's kind: a host article with its header block,
  // or an own writing whose line 2 names the host board.
  void one_entry(WorkFiles& files, const Wiring& w) {
    files.open();
    char board_field[8];
    // Gives "#003" for board 3; with the closing zero that is 5 of the 8 bytes.
    std::snprintf(board_field, sizeof board_field, "#%03d", HOST_BOARD);
    std::string line2 = "送信者  : ABC123   [たろう]";
    // Relies on the numeric order of the title codes: own writings are those from TITLE_NEW_POST
    // up. A new code on the wrong side of it would get the wrong second line.
    if (w.entry_type >= TITLE_NEW_POST) {
      line2 = "送信者  : ABC123   [たろう]    No.   1  ";
      // Cuts or pads to exactly 38 bytes (bytes, not characters), so the board field begins at
      // offset 38 whatever the length of the text before it.
      line2.resize(38, ' ');
      line2 += board_field;
    }
    files.add(w.entry_type, w.entry_board, "    1 たろう             雑談",
              {"ｾｸｼｮﾝ名 : 雑談 (#003)", line2, "Date    : 98/01/02 03:04:05",
               "Subject : 件名", "", "本文"});
    files.finish();
    // Fills title_list from the finished files; run() then takes its head as the current title.
    load_titles();
  }

  // Plays one row from fresh tables to removed files. The order counts: the titles must be loaded
  // before the cursor and current are set, and the keys are scripted just before the screen that
  // reads them.
  void run(const Wiring& w) {
    make_tables();
    WorkFiles files;
    one_entry(files, w);
    TitleCursor cursor{};
    cursor_to_first(cursor);
    // A copy, because the table is const and two of the screens get a leaving key appended.
    std::vector<uint16_t> keys = w.keys;
    // Points into the loaded list, so it is stale once the TITLE_LIST case frees that list; that
    // case does not use it.
    RecordNode* current = title_list.head;
    switch (w.screen) {
      case Screen::TITLE_LIST:
        free_title_list();  // the title list loads the index itself
        // The caught call returns to the list, which then reads on; ESC ends it. {'w'} is thus
        // played as 'w', ESC.
        keys.push_back(KEY_ESC);
        term_script_keys(keys);
        browse_titles(&net, log_name, 2);
        break;
      case Screen::ARTICLE:
        // As with ESC in the title list, but the article is left with BS: {KEY_TAB, 'i'} becomes
        // TAB, 'i', BS.
        keys.push_back(KEY_BS);
        term_script_keys(keys);
        view_article(&net, cursor, log_name);
        break;
      case Screen::BOARD_MENU: {
        // The board rows press RETURN without moving the bar, so the board wanted has to come from
        // the current title.
        current->board = static_cast<int16_t>(w.entry_board);
        // The menu is handed the article's lines, which stay the caller's to free once it has
        // returned. view_article() above needs no such preparation.
        RecordNode* lines = load_article(current);
        term_script_keys(keys);
        // Called directly, so this menu really runs and what the recorder catches is the call it
        // makes in turn. In OWN_BOARD mode the script is empty and the writing must start by
        // itself.
        select_board(&net, &current, lines, static_cast<BoardMenuMode>(w.menu_mode));
        free_article_lines(lines);
        break;
      }
      case Screen::MEMBER_MENU: {
        RecordNode* lines = load_article(current);
        term_script_keys(keys);
        // REPLY_TO_AUTHOR has an empty script as well: the mail must be reached without a member
        // being chosen.
        select_members(&net, &current, lines, static_cast<MemberMenuMode>(w.menu_mode));
        free_article_lines(lines);
        break;
      }
      case Screen::DATA_MENU:
        term_script_keys(keys);
        member_data_menu(&current);
        break;
    }
    // A key left over means the screen ended before reading its whole script. This is an EXPECT,
    // so the clean-up below still happens.
    EXPECT_EQ(term_script_pending(), 0) << "keys left over";
    // The list may already be empty here, and free_tables() frees it once more before the next
    // row, so free_title_list() has to accept an empty list.
    free_title_list();
    files.remove();
  }

  NetDefinition net;
  char log_name[32] = "SOYO0102.LOG";
};

TEST_F(ScreenWiring, EveryKeyReachesItsCompositionInItsMode) {
  for (const Wiring& w : WIRING) {
    SCOPED_TRACE(w.what);
    // Without this the count below would include the calls of earlier rows.
    caught.clear();
    run(w);
    // Exactly one call: none means a dead key, two a key that started something twice. It also
    // guards caught[0], and being an ASSERT it ends the test at the first such row, leaving later
    // rows unplayed.
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(callee_name(caught[0].callee), std::string(callee_name(w.callee)));
    EXPECT_EQ(caught[0].mode, w.mode);
    // Most rows leave the board open; those reaching a board writing or the deletion request name
    // it.
    if (w.board != NONE) {
      EXPECT_EQ(caught[0].board, w.board);
    }
  }
}

// The key tables the article screen and the title list read: every row
// that starts something has a row above that drives it, and names the
// same callee and mode.
TEST(KeyTables, EveryRowThatStartsSomethingIsWired) {
  // No screen runs in this test; it compares two tables. The check goes one way, from key table to
  // WIRING, so a wiring row without a key row goes unnoticed here.
  struct Table {
    const char* name;
    Screen screen;
    std::vector<KeyStart> rows;
  } tables[] = {{"article screen", Screen::ARTICLE, article_key_starts()},
                {"title list", Screen::TITLE_LIST, title_key_starts()}};
  for (const Table& t : tables) {
    for (const KeyStart& k : t.rows) {
      SCOPED_TRACE(std::string(t.name) + " key " + std::to_string(k.key) + " kind " +
                   std::to_string(k.kind));
      const Wiring* found = nullptr;
      for (const Wiring& w : WIRING) {
        // Compares the last key, since earlier ones are a prefix: {KEY_TAB, 'i'} stands for 'i'.
        // The test for an empty list must come before back(), which is undefined on an empty
        // vector.
        if (w.screen != t.screen || w.keys.empty() || w.keys.back() != k.key) continue;
        // A kind of -1 fits any entry. Otherwise the entry's type code is mapped to its kind
        // first, which tells apart the three article rows for 'w': board article, mail and plaza
        // listing.
        if (k.kind != -1 && title_kind(w.entry_type) != k.kind) continue;
        found = &w;
        break;
      }
      // Has to stop the test, because the lines below read through found.
      ASSERT_NE(found, nullptr) << "no wiring row drives it";
      EXPECT_EQ(callee_name(k.target.callee), std::string(callee_name(found->callee))) << found->what;
      EXPECT_EQ(k.target.mode, found->mode) << found->what;
    }
  }
}

// The same for the choice tables of the board menu, the member menu and
// the member-data bar.
TEST(KeyTables, EveryChoiceThatStartsSomethingIsWired) {
  // Here a row is found by menu mode, board, kind and choice instead of by key.
  struct Table {
    const char* name;
    Screen screen;
    std::vector<ChoiceStart> rows;
  } tables[] = {{"board menu", Screen::BOARD_MENU, board_menu_starts()},
                {"member menu", Screen::MEMBER_MENU, member_menu_starts()},
                {"member-data bar", Screen::DATA_MENU, data_menu_starts()}};
  // Folds ordinary boards into one class: board 3 gives -1, while the mail board and the plaza
  // keep their numbers.
  auto board_class = [](int board) {
    return board == MAIL || board == PLAZA ? board : -1;
  };
  // The number of steps to the right is the choice's index: RIGHT, RIGHT, RETURN gives 2, a lone
  // RETURN gives 0.
  auto choice_of = [](const std::vector<uint16_t>& keys) {
    int rights = 0;
    for (uint16_t k : keys) rights += k == KEY_RIGHT;
    return rights;
  };
  for (const Table& t : tables) {
    for (const ChoiceStart& c : t.rows) {
      SCOPED_TRACE(std::string(t.name) + " mode " + std::to_string(c.menu_mode) + " board " +
                   std::to_string(c.board) + " kind " + std::to_string(c.kind) + " choice " +
                   std::to_string(c.choice));
      const Wiring* found = nullptr;
      for (const Wiring& w : WIRING) {
        // The SPACE rows share screen, mode and board with real choices, such as a new post on
        // board 3, so they must not be taken for one.
        if (w.screen != t.screen || w.callee == Callee::HELP) continue;
        if (c.menu_mode != -1 && w.menu_mode != c.menu_mode) continue;
        // Unlike the other fields, -1 is no wildcard here: it means an ordinary board and must
        // match exactly. On the other two menus the board is not compared.
        if (t.screen == Screen::BOARD_MENU && board_class(w.entry_board) != c.board) continue;
        // Compared with the type code itself, not with title_kind() as for the key tables. That
        // separates the MOVE rows, where a post, a plain reply and a reply each lead to a mode of
        // their own.
        if (c.kind != -1 && w.entry_type != c.kind) continue;
        // Needed for the member-data bar, whose three rows differ in nothing else that is
        // searched: screen, menu mode and entry type are the same.
        if (c.choice != -1 && choice_of(w.keys) != c.choice) continue;
        found = &w;
        break;
      }
      ASSERT_NE(found, nullptr) << "no wiring row drives it";
      EXPECT_EQ(callee_name(c.target.callee), std::string(callee_name(found->callee))) << found->what;
      EXPECT_EQ(c.target.mode, found->mode) << found->what;
    }
  }
}

}  // namespace
