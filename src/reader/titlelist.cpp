// The title list screen: one title per row, the keys that move through
// it, sort it, open articles and start writings.
#include "reader/titlelist.h"

#include <cstring>

#include "compose/compose.h"
#include "compose/outbox.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "reader/actions.h"
#include "reader/article.h"
#include "reader/boardmenu.h"
#include "reader/membermenu.h"
#include "reader/netmenu.h"
#include "reader/search_titles.h"
#include "reader/starts.h"
#include "reader/threads.h"

// What follows a key.
enum class After { NOTHING, LIST, FULL, LEAVE };

namespace {

// Blanks rows 2 to LINE - 2 and writes the titles of the page.
void draw_title_rows(const TitleCursor& c) {
  RecordNode* t = c.page_top;
  for (int row = 2; row <= settings.LINE - 2; row++) {
    clear_span(1, 80, row);
    if (t) {
      char shown[80];
      put_text(2, row, shown_title_text(t, shown), ATTR_NORMAL);
      t = t->next;
    }
  }
}

// Clears the screen, draws the status lines and the page.
void draw_title_screen(const TitleCursor& c) {
  clear_screen();
  draw_status_lines();
  draw_title_rows(c);
}

// The current title's bar, reverse while a key is awaited.
void draw_title_bar(const TitleCursor& c, int attr) {
  if (!c.current) return;
  char shown[80];
  show_bar(1, c.row, 80, shown_title_text(c.current, shown), attr);
}

// The title whose text begins at offset in the import's article file.
RecordNode* title_at_offset(long offset) {
  for (RecordNode* n = title_list.head; n; n = n->next) {
    TitleRecord* t = title_of(n);
    if (t->offset == offset && std::strncmp(t->file_name, ARTICLE_FILE_NAME, sizeof t->file_name) == 0)
      return n;
  }
  return nullptr;
}

// The exit question; true when the member said yes.
bool confirm_exit() { return ask_yes_no(Question::EXIT) == Answer::YES; }

// The current title's type code (none: -1).
int current_type(const TitleCursor& c) {
  return c.current ? title_of(c.current)->type_code : -1;
}

}  // namespace

// The state of one visit of the title list.
struct TitleScreen {
  NetDefinition* net;
  char* log_name;
  int found_logs;
  int sort_order;
  MenuResult result;
  TitleCursor c;
};

namespace {

// ---- what the keys do ------------------------------------------------------

After down(TitleScreen& s, const Target&) { return cursor_down(s.c) ? After::LIST : After::NOTHING; }
After up(TitleScreen& s, const Target&) { return cursor_up(s.c) ? After::LIST : After::NOTHING; }
After next_page(TitleScreen& s, const Target&) {
  return cursor_next_page(s.c) ? After::LIST : After::NOTHING;
}
After previous_page(TitleScreen& s, const Target&) {
  return cursor_previous_page(s.c) ? After::LIST : After::NOTHING;
}
After home(TitleScreen& s, const Target&) { return cursor_home(s.c) ? After::LIST : After::NOTHING; }
After end(TitleScreen& s, const Target&) { return cursor_end(s.c) ? After::LIST : After::NOTHING; }
After read_article(TitleScreen& s, const Target&) {
  if (view_article(s.net, s.c, s.log_name) == MenuResult::QUIT) {
    s.result = MenuResult::QUIT;
    return After::LEAVE;
  }
  cursor_resync(s.c);
  return After::FULL;
}
After sort(TitleScreen& s, const Target&) {
  if (thread_view_shown()) {  // board order is sorted from index order
    leave_thread_view();
    s.sort_order = 0;
  }
  sort_titles(s.sort_order);
  s.sort_order = s.sort_order == 0 ? 1 : 0;
  cursor_to_first(s.c);
  return After::LIST;
}
After threads(TitleScreen& s, const Target&) {
  toggle_thread_view(s.c);
  s.sort_order = 0;  // S from either order sorts by board next
  return After::LIST;
}
After search(TitleScreen& s, const Target&) {
  return search_from_title_list(s.c) ? After::LIST : After::NOTHING;
}
// A writing or a menu, without an article's lines.
After start_blank(TitleScreen& s, const Target& target) {
  start(target, {s.net, &s.c.current, nullptr, -1, nullptr});
  cursor_resync(s.c);
  return After::FULL;
}
// The board menu, which clears every mark.
After board_menu(TitleScreen& s, const Target& target) {
  start(target, {s.net, &s.c.current, nullptr, -1, nullptr});
  s.c.marked_count = 0;
  cursor_resync(s.c);
  return After::FULL;
}
After data_menu(TitleScreen& s, const Target&) {
  member_data_menu(&s.c.current);
  cursor_resync(s.c);
  return After::FULL;
}
After shell(TitleScreen& s, const Target&) {
  run_shell(s.c.current ? s.c.current->page : -1);
  return After::FULL;
}
After help(TitleScreen&, const Target& target) {
  start(target, {});
  return After::LIST;
}
After back(TitleScreen& s, const Target&) {
  if (net_list.head == net_list.tail && s.found_logs == 1) {
    if (!confirm_exit()) return After::LIST;
  }
  s.result = MenuResult::BACK;
  return After::LEAVE;
}
After quit(TitleScreen& s, const Target&) {
  if (!confirm_exit()) return After::LIST;
  s.result = MenuResult::QUIT;
  return After::LEAVE;
}

// ---- the key table ---------------------------------------------------------

constexpr int ANY_KIND = -1;

// One key of the title list, for titles of one kind (ANY_KIND: of every
// kind; a TAB-marked title is of its unmarked kind).  An empty list takes
// only the keys that need no title: back, Q, help, B, H, X and /.
struct TitleKey {
  uint16_t key;
  int kind;
  bool needs_title;
  After (*act)(TitleScreen& s, const Target& target);
  Target target;
};

const TitleKey TITLE_KEYS[] = {
    {KEY_DOWN, ANY_KIND, true, down, NO_TARGET},
    {'2', ANY_KIND, true, down, NO_TARGET},
    {KEY_UP, ANY_KIND, true, up, NO_TARGET},
    {'8', ANY_KIND, true, up, NO_TARGET},
    {KEY_SHIFT_DOWN, ANY_KIND, true, next_page, NO_TARGET},
    {'3', ANY_KIND, true, next_page, NO_TARGET},
    {KEY_SHIFT_UP, ANY_KIND, true, previous_page, NO_TARGET},
    {'9', ANY_KIND, true, previous_page, NO_TARGET},
    {KEY_ROLL_UP, ANY_KIND, true, home, NO_TARGET},
    {'7', ANY_KIND, true, home, NO_TARGET},
    {KEY_ROLL_DOWN, ANY_KIND, true, end, NO_TARGET},
    {'1', ANY_KIND, true, end, NO_TARGET},
    {KEY_RETURN, ANY_KIND, true, read_article, NO_TARGET},
    {'s', ANY_KIND, true, sort, NO_TARGET},
    {'t', ANY_KIND, true, threads, NO_TARGET},
    {'/', ANY_KIND, false, search, NO_TARGET},
    // W: a new writing of the current title's kind.
    {'w', TITLE_BOARD_ARTICLE, true, start_blank, to(BoardMenuMode::OWN_BOARD)},
    {'w', TITLE_MAIL, true, start_blank, to(MemberMenuMode::NEW_MAIL)},
    {'w', TITLE_PLAZA_LISTING, true, start_blank, to(PlazaMode::NEW)},
    {'b', ANY_KIND, false, board_menu, to(BoardMenuMode::NEW_POST)},
    {'h', ANY_KIND, false, data_menu, NO_TARGET},
    {'x', ANY_KIND, false, shell, NO_TARGET},
    {KEY_SPACE, ANY_KIND, false, help, to(HelpPage::TITLE_LIST)},
    {KEY_ESC, ANY_KIND, false, back, NO_TARGET},
    {KEY_BS, ANY_KIND, false, back, NO_TARGET},
    {'5', ANY_KIND, false, back, NO_TARGET},
    {'q', ANY_KIND, false, quit, NO_TARGET},
};

// Acts on one key of the title list: the row of the key for the
// current title's kind, or the one for every kind.
After title_key(TitleScreen& s, uint16_t key) {
  int kind = title_unselected(current_type(s.c));
  const TitleKey* row = nullptr;
  for (const TitleKey& k : TITLE_KEYS) {
    if (k.key != key) continue;
    if (k.kind == kind) {
      row = &k;
      break;
    }
    if (k.kind == ANY_KIND && !row) row = &k;
  }
  if (!row || (row->needs_title && !s.c.current)) return After::NOTHING;
  return row->act(s, row->target);
}

}  // namespace

std::vector<KeyStart> title_key_starts() {
  std::vector<KeyStart> starts;
  for (const TitleKey& k : TITLE_KEYS)
    if (k.target.callee != Callee::NONE) starts.push_back({k.key, k.kind, k.target});
  return starts;
}

// The title list: loads the index, shows it and acts on keys until the
// member goes back or quits.  Leaving always writes the
// upload file first, then frees the title and board lists.
MenuResult browse_titles(NetDefinition* net, char* log_name, int found_logs, long open_offset) {
  TitleScreen s{net, log_name, found_logs, 0, MenuResult::BACK, {}};
  s.c.marked_count = 0;
  title_list_net = net;
  load_titles();
  outbox_begin(net);
  cursor_to_first(s.c);
  draw_title_screen(s.c);
  // Opened at an article (from the archive search): the cursor goes to
  // it and it is shown, as RETURN on it would.
  if (RecordNode* at = open_offset >= 0 ? title_at_offset(open_offset) : nullptr) {
    s.c.current = at;
    cursor_resync(s.c);
    After after = title_key(s, KEY_RETURN);
    outbox_sync();
    if (after != After::LEAVE) draw_title_screen(s.c);
  }
  for (;;) {
    if (s.result == MenuResult::QUIT) break;
    draw_title_bar(s.c, ATTR_REVERSE);
    park_cursor();
    uint16_t key = get_key(0);
    clear_search_message();
    draw_title_bar(s.c, ATTR_NORMAL);
    After after = title_key(s, key);
    outbox_sync();  // a writing may have been made, edited or withdrawn
    if (after == After::LEAVE) break;
    if (after == After::LIST) draw_title_rows(s.c);
    if (after == After::FULL) draw_title_screen(s.c);
  }
  title_list_net = nullptr;
  leave_thread_view();  // writings go out in index order
  forget_search();
  write_upload_file(net);
  outbox_end();
  free_title_list();
  free_board_list();
  return s.result;
}
