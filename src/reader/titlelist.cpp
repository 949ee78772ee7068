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
  for (RecordNode* n = title_list_head; n; n = n->next) {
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

// W: a new writing of the current title's kind.
After new_writing_here(NetDefinition* net, TitleCursor& c) {
  // A TAB-marked title is of its unmarked kind.
  int type = title_unselected(current_type(c));
  switch (type) {
    case TITLE_BOARD_ARTICLE:
      select_board(net, &c.current, nullptr, BoardMenuMode::OWN_BOARD);
      break;
    case TITLE_MAIL:
      select_members(net, &c.current, nullptr, MemberMenuMode::NEW_MAIL);
      break;
    case TITLE_PLAZA_LISTING:
      submit_plaza_entry(c.current, nullptr, PlazaMode::NEW);
      break;
    default:
      return After::NOTHING;
  }
  cursor_resync(c);
  return After::FULL;
}

// Acts on one key of the title list.  An empty list takes only the keys
// that need no title: back, Q, help, B, H and X.
After title_key(TitleScreen& s, uint16_t key) {
  NetDefinition* net = s.net;
  TitleCursor& c = s.c;
  bool any = c.current != nullptr;
  switch (key) {
    case KEY_DOWN: case '2':
      return any && cursor_down(c) ? After::LIST : After::NOTHING;
    case KEY_UP: case '8':
      return any && cursor_up(c) ? After::LIST : After::NOTHING;
    case KEY_SHIFT_DOWN: case '3':
      return any && cursor_next_page(c) ? After::LIST : After::NOTHING;
    case KEY_SHIFT_UP: case '9':
      return any && cursor_previous_page(c) ? After::LIST : After::NOTHING;
    case KEY_ROLL_UP: case '7':
      return any && cursor_home(c) ? After::LIST : After::NOTHING;
    case KEY_ROLL_DOWN: case '1':
      return any && cursor_end(c) ? After::LIST : After::NOTHING;
    case KEY_RETURN:
      if (!any) return After::NOTHING;
      if (view_article(net, c, s.log_name) == MenuResult::QUIT) {
        s.result = MenuResult::QUIT;
        return After::LEAVE;
      }
      cursor_resync(c);
      return After::FULL;
    case 's':
      if (!any) return After::NOTHING;
      if (thread_view_shown()) {  // board order is sorted from index order
        leave_thread_view();
        s.sort_order = 0;
      }
      sort_titles(s.sort_order);
      s.sort_order = s.sort_order == 0 ? 1 : 0;
      cursor_to_first(c);
      return After::LIST;
    case 't':
      if (!any) return After::NOTHING;
      toggle_thread_view(c);
      s.sort_order = 0;  // S from either order sorts by board next
      return After::LIST;
    case '/':
      return search_from_title_list(c) ? After::LIST : After::NOTHING;
    case 'w':
      return any ? new_writing_here(net, c) : After::NOTHING;
    case 'b':
      select_board(net, &c.current, nullptr, BoardMenuMode::NEW_POST);
      c.marked_count = 0;
      cursor_resync(c);
      return After::FULL;
    case 'h':
      member_data_menu(&c.current);
      cursor_resync(c);
      return After::FULL;
    case 'x':
      run_shell(c.current ? c.current->page : -1);
      return After::FULL;
    case KEY_SPACE:
      show_help(HelpPage::TITLE_LIST);
      return After::LIST;
    case KEY_ESC: case KEY_BS: case '5':
      if (net_list_head == net_list_tail && s.found_logs == 1) {
        if (!confirm_exit()) return After::LIST;
      }
      s.result = MenuResult::BACK;
      return After::LEAVE;
    case 'q':
      if (!confirm_exit()) return After::LIST;
      s.result = MenuResult::QUIT;
      return After::LEAVE;
    default:
      return After::NOTHING;
  }
}

}  // namespace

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
