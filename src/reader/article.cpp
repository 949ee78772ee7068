// The article screen: shows the current title's text and acts on the
// keys that scroll it, move between articles, mark titles and start the
// writings that refer to the article.
#include <cstring>
#include <strings.h>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/text.h"
#include "logimport/members.h"
#include "logimport/titlefile.h"
#include "reader/actions.h"
#include "reader/article.h"
#include "compose/outbox.h"
#include "reader/boardmenu.h"
#include "reader/membermenu.h"
#include "reader/netmenu.h"
#include "reader/search_titles.h"
#include "reader/titlelist.h"

// What follows a key.
enum class Then { NOTHING, BODY, FULL, RELOAD, LEAVE };

constexpr int BODY_FIRST_LINE = 6;
// The sender field of header line 2 starts at byte 10.
constexpr int SENDER_FIELD = 10;

namespace {

// The current title's type code (-1 without a title).
int current_type(const ArticleView& v) {
  return v.cursor->current ? title_of(v.cursor->current)->type_code : -1;
}

// The current title's board number.
int current_board(const ArticleView& v) {
  return v.cursor->current ? v.cursor->current->board : 0;
}

// The sender field of header line 2 (empty when the line is shorter).
const char* sender_field(const ArticleView& v) {
  RecordNode* l = nth_article_line(v.lines, 2);
  if (!l) return "";
  const char* text = line_of(l)->text;
  return std::strlen(text) > SENDER_FIELD ? text + SENDER_FIELD : "";
}

// An ID character: the byte after a matching ID must not be one, so that
// ID "ABC" does not stand for the sender "ABC123".
bool id_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// true when the field begins with the whole ID (case-blind if asked).
bool field_starts_with_id(const char* field, const char* id, bool blind) {
  size_t n = std::strlen(id);
  if (n == 0 || std::strlen(field) < n) return false;
  int differ = blind ? strncasecmp(field, id, n) : std::strncmp(field, id, n);
  return differ == 0 && !id_char(field[n]);
}

// The member table's first record whose ID is the article's sender.
RecordNode* find_sender_member(const ArticleView& v) {
  const char* field = sender_field(v);
  for (RecordNode* m = member_table_head; m; m = m->next)
    if (field_starts_with_id(field, member_of(m)->id, false)) return m;
  return nullptr;
}

// Frees the lines and reads the current title's text again.
void reload(ArticleView& v) {
  free_article_lines(v.lines);
  v.lines = load_article(v.cursor->current);
  v.body_top = nullptr;
}

// Scrolls the window one line down when a line is hidden below.
bool scroll_down(ArticleView& v) {
  if (!v.body_top || !article_following_line(v)) return false;
  v.body_top = v.body_top->next;
  v.body_top_number++;
  return true;
}

// Scrolls the window one line up when a body line is hidden above.
bool scroll_up(ArticleView& v) {
  if (!v.body_top || v.body_top_number <= BODY_FIRST_LINE) return false;
  v.body_top = v.body_top->prev;
  v.body_top_number--;
  return true;
}

// Puts the article's last line on row LINE - 2.
void scroll_to_end(ArticleView& v) {
  if (!v.body_top || !article_following_line(v)) return;
  RecordNode* last = v.body_top;
  int number = v.body_top_number;
  while (last->next) {
    last = last->next;
    number++;
  }
  int top = number - (settings.LINE - 8);
  if (top < BODY_FIRST_LINE) top = BODY_FIRST_LINE;
  v.body_top = nth_article_line(v.lines, top);
  v.body_top_number = top;
}

// TAB: selects or unselects the current title (plain and selected codes
// only) and shows it in the log name bar.
void toggle_selection(ArticleView& v) {
  TitleRecord* t = title_of(v.cursor->current);
  bool select = title_is_plain(t->type_code);
  if (!set_title_selected(*t, select)) return;
  t->title_text[0] = select ? '*' : ' ';
  v.cursor->marked_count += select ? 1 : -1;
  draw_article_log_name(v);
}

// D: withdraws an own writing or restores a withdrawn one.
bool toggle_withdrawal(ArticleView& v) {
  TitleRecord* t = title_of(v.cursor->current);
  int type = t->type_code;
  if (!title_is_own_writing(title_kind(type)) || title_is_selected(type)) return false;
  bool withdraw = title_is_plain(type);
  set_title_withdrawn(*t, withdraw);
  t->title_text[0] = withdraw ? '@' : ' ';
  return true;
}

// R on a mail: the sender is preselected as recipient while the mail
// is composed.
void reply_by_mail(ArticleView& v) {
  ems_map(0);
  RecordNode* sender = find_sender_member(v);
  if (sender) member_of(sender)->mark = '*';
  compose_mail(v.net, v.cursor->current, v.lines, MailMode::REPLY_TO_MAIL);
  ems_map(0);
  if (sender) member_of(sender)->mark = ' ';
  if (v.cursor->current) ems_map(v.cursor->current->page);
}

// The board number an own writing names in header line 2 (bytes 39 to
// 41, after the "#").
int board_of_writing(const ArticleView& v) {
  RecordNode* l = nth_article_line(v.lines, 2);
  if (!l) return 0;
  std::string_view field = text_field(line_of(l)->text, 39, 3);
  if (field.empty() || field[0] < '0' || field[0] > '9') return 0;
  return static_cast<int>(read_decimal(field));
}

// K: a deletion request, for the member's own board articles only.
Then request_deletion(ArticleView& v) {
  if (current_type(v) == TITLE_BOARD_ARTICLE &&
      field_starts_with_id(sender_field(v), v.net ? v.net->USERID : "", true)) {
    request_article_deletion(v.lines, current_board(v));
    return Then::BODY;
  }
  draw_box(19, 23);
  put_text(14, 21, "自分の書き込みではないので、削除の対象とはなりません", ATTR_NORMAL);
  wait_any_key();
  return Then::FULL;
}

// C: cuts the marked titles, or the article on screen when none is
// marked (it is selected for the cut alone).
void cut_here(ArticleView& v) {
  TitleRecord* t = title_of(v.cursor->current);
  bool alone = v.cursor->marked_count == 0 && set_title_selected(*t, true);
  cut_articles(v.net);
  t = title_of(v.cursor->current);
  if (alone) set_title_selected(*t, false);
  v.cursor->marked_count = 0;
}

// E: edits an own writing in the way of its kind.
bool edit_writing(ArticleView& v) {
  RecordNode* cur = v.cursor->current;
  switch (current_type(v)) {
    case TITLE_NEW_POST:
      compose_board_writing(v.net, cur, v.lines, board_of_writing(v), nullptr,
                            BoardWritingMode::EDIT_POST);
      return true;
    case TITLE_PLAIN_REPLY:
      compose_board_writing(v.net, cur, v.lines, board_of_writing(v), nullptr,
                            BoardWritingMode::EDIT_PLAIN_REPLY);
      return true;
    case TITLE_REPLY:
      compose_board_writing(v.net, cur, v.lines, board_of_writing(v), nullptr,
                            BoardWritingMode::EDIT_REPLY);
      return true;
    case TITLE_OUTGOING_MAIL:
      compose_mail(v.net, cur, v.lines, MailMode::EDIT_MAIL);
      return true;
    case TITLE_PROFILE_ENTRY:
      submit_profile(cur, v.lines, ProfileMode::EDIT);
      return true;
    case TITLE_HANDLE_ENTRY:
      submit_handle_or_memo(cur, v.lines, HandleMemoMode::EDIT_HANDLE);
      return true;
    case TITLE_MEMO_ENTRY:
      submit_handle_or_memo(cur, v.lines, HandleMemoMode::EDIT_MEMO);
      return true;
    case TITLE_PLAZA_ENTRY:
      submit_plaza_entry(cur, v.lines, PlazaMode::EDIT);
      return true;
    default:
      return false;
  }
}

// W: a new writing of the title's kind.
bool new_writing(ArticleView& v) {
  switch (current_type(v)) {
    case TITLE_BOARD_ARTICLE:
      compose_board_writing(v.net, v.cursor->current, v.lines, current_board(v),
                            nullptr, BoardWritingMode::POST_FROM_ARTICLE);
      return true;
    case TITLE_MAIL:
      select_members(v.net, &v.cursor->current, nullptr, MemberMenuMode::NEW_MAIL);
      return true;
    case TITLE_PLAZA_LISTING:
      submit_plaza_entry(v.cursor->current, v.lines, PlazaMode::FROM_ROSTER);
      return true;
    default:
      return false;
  }
}

// 0 or R: a reply to the article.
bool reply(ArticleView& v) {
  switch (current_type(v)) {
    case TITLE_BOARD_ARTICLE:
      compose_board_writing(v.net, v.cursor->current, v.lines, current_board(v),
                            nullptr, BoardWritingMode::REPLY);
      return true;
    case TITLE_MAIL:
      reply_by_mail(v);
      return true;
    default:
      return false;
  }
}

// Own board writings: new posts and both kinds of reply.
bool is_board_writing(int type) {
  return type == TITLE_NEW_POST || type == TITLE_PLAIN_REPLY || type == TITLE_REPLY;
}

// A TAB mark is a selection, not another kind of entry: the keys that
// act by the title's kind (R, W, M, E, K, D) see a marked title as its
// unmarked kind.  The mark is laid aside while such a key's work runs
// and put back afterwards, unless the work cleared the marks itself.
// Lowers the current title's TAB mark; true when it had one.
bool lay_mark_aside(ArticleView& v) {
  if (!v.cursor->current) return false;
  TitleRecord* t = title_of(v.cursor->current);
  return set_title_selected(*t, false);
}

// Raises the mark of `node` again when its kind still takes one.
void put_mark_back(RecordNode* node) {
  if (!node) return;
  ems_map(node->page);
  TitleRecord* t = title_of(node);
  if (set_title_selected(*t, true)) t->title_text[0] = '*';
}

// Drops the current title's TAB mark for good (the board menu clears
// every mark anyway, and a withdrawn writing carries no selection).
void drop_mark(ArticleView& v) {
  if (!lay_mark_aside(v)) return;
  title_of(v.cursor->current)->title_text[0] = ' ';
  if (v.cursor->marked_count > 0) v.cursor->marked_count--;
}

Then side_key_by_kind(ArticleView& v, uint16_t key);

// Keys that start something else; the calls may change the list.
Then side_key(ArticleView& v, uint16_t key) {
  switch (key) {
    case 'w': case '0': case 'r': case 'e': case 'k': {
      RecordNode* node = v.cursor->current;
      bool marked = lay_mark_aside(v);
      Then then = side_key_by_kind(v, key);
      if (marked && v.cursor->current == node) put_mark_back(node);
      else if (marked && v.cursor->marked_count > 0) v.cursor->marked_count--;
      if (v.cursor->current) ems_map(v.cursor->current->page);
      return then;
    }
    case 'm':
      if (title_is_selected(current_type(v)) && title_kind(current_type(v)) == TITLE_BOARD_ARTICLE)
        drop_mark(v);
      return side_key_by_kind(v, key);
    default:
      return side_key_by_kind(v, key);
  }
}

Then side_key_by_kind(ArticleView& v, uint16_t key) {
  TitleCursor& c = *v.cursor;
  switch (key) {
    case 'w':
      return new_writing(v) ? Then::FULL : Then::NOTHING;
    case '0': case 'r':
      return reply(v) ? Then::FULL : Then::NOTHING;
    case 'b':
      select_board(v.net, &c.current, nullptr, BoardMenuMode::NEW_POST);
      c.marked_count = 0;
      return Then::FULL;
    case 'm':
      if (current_type(v) != TITLE_BOARD_ARTICLE) return Then::NOTHING;
      select_board(v.net, &c.current, v.lines, BoardMenuMode::REPLY_ELSEWHERE);
      c.marked_count = 0;
      return Then::FULL;
    case 'i':
      if (c.marked_count == 0) return Then::NOTHING;
      select_board(v.net, &c.current, v.lines, BoardMenuMode::BULK_REPLY);
      c.marked_count = 0;
      return Then::FULL;
    case 'c':
      cut_here(v);
      return Then::FULL;
    case 'k':
      return request_deletion(v);
    case 'u':
      if (current_type(v) != TITLE_OUTGOING_MAIL) return Then::NOTHING;
      change_mail_recipients(v.net, c.current, v.lines, choose_new_recipients);
      return Then::FULL;
    case 'e':
      return edit_writing(v) ? Then::RELOAD : Then::NOTHING;
    case 'n':
      if (!is_board_writing(current_type(v))) return Then::NOTHING;
      select_board(v.net, &c.current, v.lines, BoardMenuMode::MOVE);
      c.marked_count = 0;
      return Then::RELOAD;
    case 'h':
      member_data_menu(&c.current);
      return Then::RELOAD;
    case 'x':
      run_shell(c.current->page);
      return Then::FULL;
    default:
      return Then::NOTHING;
  }
}

// Acts on one key.
Then article_key(ArticleView& v, uint16_t key, MenuResult& result) {
  TitleCursor& c = *v.cursor;
  switch (key) {
    case KEY_DOWN: case '2':
      return scroll_down(v) ? Then::BODY : Then::NOTHING;
    case KEY_UP: case '8':
      return scroll_up(v) ? Then::BODY : Then::NOTHING;
    case KEY_SHIFT_DOWN: case '3': {
      bool moved = false;
      for (int i = 0; i < 3 && scroll_down(v); i++) moved = true;
      return moved ? Then::BODY : Then::NOTHING;
    }
    case KEY_SHIFT_UP: case '9': {
      bool moved = false;
      for (int i = 0; i < 3 && scroll_up(v); i++) moved = true;
      return moved ? Then::BODY : Then::NOTHING;
    }
    case KEY_ROLL_UP: case '7':
      if (v.body_top && v.body_top_number > BODY_FIRST_LINE) {
        v.body_top = nth_article_line(v.lines, BODY_FIRST_LINE);
        v.body_top_number = BODY_FIRST_LINE;
      }
      return Then::BODY;
    case KEY_ROLL_DOWN: case '1':
      scroll_to_end(v);
      return Then::BODY;
    case KEY_RETURN: case '6': case KEY_RIGHT:
      if (!c.current->next) return Then::NOTHING;
      cursor_down(c);
      return Then::RELOAD;
    case '4': case KEY_LEFT:
      if (!c.current->prev) return Then::NOTHING;
      cursor_up(c);
      return Then::RELOAD;
    case KEY_TAB:
      toggle_selection(v);
      return Then::NOTHING;
    case KEY_SPACE:
      show_help(HelpPage::ARTICLE);
      return Then::BODY;
    case KEY_ESC: case KEY_BS: case '5':
      result = MenuResult::BACK;
      return Then::LEAVE;
    case 'q':
      if (ask_yes_no(Question::EXIT) != Answer::YES) return Then::BODY;
      result = MenuResult::QUIT;
      return Then::LEAVE;
    case 'd': {
      // A marked own writing is withdrawn too; it loses its selection.
      int type = current_type(v);
      if (title_is_selected(type)) {
        if (!title_is_own_writing(title_kind(type))) return Then::NOTHING;
        drop_mark(v);
      }
      return toggle_withdrawal(v) ? Then::FULL : Then::NOTHING;
    }
    case '/':
      search_in_article(v);
      return Then::NOTHING;
    default: {
      Then then = side_key(v, key);
      if (then != Then::NOTHING) cursor_resync(c);
      if (!c.current) {
        result = MenuResult::BACK;
        return Then::LEAVE;
      }
      return then;
    }
  }
}

}  // namespace

// Shows the current title's article until the member goes back or
// quits.  The cursor follows the next and previous article
// keys, so the title list comes back on the last article read.
MenuResult view_article(NetDefinition* net, TitleCursor& cursor, char* log_name) {
  if (!cursor.current) return MenuResult::BACK;
  ArticleView v{net, &cursor, log_name, nullptr, nullptr, BODY_FIRST_LINE};
  MenuResult result = MenuResult::BACK;
  reload(v);
  draw_article_full(v);
  if (scroll_to_first_match(v)) draw_article_body(v);
  for (;;) {
    park_cursor();
    uint16_t key = get_key(0);
    clear_search_message();
    Then then = article_key(v, key, result);
    outbox_sync();  // a writing may have been made, edited or withdrawn
    if (then == Then::LEAVE) break;
    if (then == Then::RELOAD) reload(v);
    if (then == Then::RELOAD || then == Then::FULL) draw_article_full(v);
    if (then == Then::BODY) draw_article_body(v);
  }
  free_article_lines(v.lines);
  return result;
}
