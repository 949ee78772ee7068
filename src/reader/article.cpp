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
#include "reader/starts.h"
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
  for (RecordNode* m = member_table.head; m; m = m->next)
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
void reply_by_mail(ArticleView& v, const Target& target) {
  ems_map(0);
  RecordNode* sender = find_sender_member(v);
  if (sender) member_of(sender)->mark = '*';
  start(target, {v.net, &v.cursor->current, v.lines, -1, nullptr});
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
Then request_deletion(ArticleView& v, const Target& target) {
  if (current_type(v) == TITLE_BOARD_ARTICLE &&
      field_starts_with_id(sender_field(v), v.net ? v.net->USERID : "", true)) {
    start(target, {v.net, &v.cursor->current, v.lines, current_board(v), nullptr});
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

// ---- what the keys do ------------------------------------------------------

Then line_down(ArticleView& v, const Target&, MenuResult&) {
  return scroll_down(v) ? Then::BODY : Then::NOTHING;
}
Then line_up(ArticleView& v, const Target&, MenuResult&) {
  return scroll_up(v) ? Then::BODY : Then::NOTHING;
}
Then three_lines_down(ArticleView& v, const Target&, MenuResult&) {
  bool moved = false;
  for (int i = 0; i < 3 && scroll_down(v); i++) moved = true;
  return moved ? Then::BODY : Then::NOTHING;
}
Then three_lines_up(ArticleView& v, const Target&, MenuResult&) {
  bool moved = false;
  for (int i = 0; i < 3 && scroll_up(v); i++) moved = true;
  return moved ? Then::BODY : Then::NOTHING;
}
Then to_top(ArticleView& v, const Target&, MenuResult&) {
  if (v.body_top && v.body_top_number > BODY_FIRST_LINE) {
    v.body_top = nth_article_line(v.lines, BODY_FIRST_LINE);
    v.body_top_number = BODY_FIRST_LINE;
  }
  return Then::BODY;
}
Then to_end(ArticleView& v, const Target&, MenuResult&) {
  scroll_to_end(v);
  return Then::BODY;
}
Then next_article(ArticleView& v, const Target&, MenuResult&) {
  if (!v.cursor->current->next) return Then::NOTHING;
  cursor_down(*v.cursor);
  return Then::RELOAD;
}
Then previous_article(ArticleView& v, const Target&, MenuResult&) {
  if (!v.cursor->current->prev) return Then::NOTHING;
  cursor_up(*v.cursor);
  return Then::RELOAD;
}
Then select_here(ArticleView& v, const Target&, MenuResult&) {
  toggle_selection(v);
  return Then::NOTHING;
}
Then help(ArticleView&, const Target& target, MenuResult&) {
  start(target, {});
  return Then::BODY;
}
Then back(ArticleView&, const Target&, MenuResult& result) {
  result = MenuResult::BACK;
  return Then::LEAVE;
}
Then quit(ArticleView&, const Target&, MenuResult& result) {
  if (ask_yes_no(Question::EXIT) != Answer::YES) return Then::BODY;
  result = MenuResult::QUIT;
  return Then::LEAVE;
}
Then withdraw(ArticleView& v, const Target&, MenuResult&) {
  // A marked own writing is withdrawn too; it loses its selection.
  int type = current_type(v);
  if (title_is_selected(type)) {
    if (!title_is_own_writing(title_kind(type))) return Then::NOTHING;
    drop_mark(v);
  }
  return toggle_withdrawal(v) ? Then::FULL : Then::NOTHING;
}
Then search_here(ArticleView& v, const Target&, MenuResult&) {
  search_in_article(v);
  return Then::NOTHING;
}
// A writing about the article on screen, for the title's board.
Then start_here(ArticleView& v, const Target& target, MenuResult&) {
  start(target, {v.net, &v.cursor->current, v.lines, current_board(v), nullptr});
  return Then::FULL;
}
// A writing that does not take the article's lines.
Then start_blank(ArticleView& v, const Target& target, MenuResult&) {
  start(target, {v.net, &v.cursor->current, nullptr, current_board(v), nullptr});
  return Then::FULL;
}
Then reply_mail(ArticleView& v, const Target& target, MenuResult&) {
  reply_by_mail(v, target);
  return Then::FULL;
}
// An own writing rewritten, for the board its file names.
Then edit_here(ArticleView& v, const Target& target, MenuResult&) {
  start(target, {v.net, &v.cursor->current, v.lines, board_of_writing(v), nullptr});
  return Then::RELOAD;
}
// The board menu, which clears every mark.
Then board_menu(ArticleView& v, const Target& target, MenuResult&) {
  start(target, {v.net, &v.cursor->current, nullptr, -1, nullptr});
  v.cursor->marked_count = 0;
  return Then::FULL;
}
Then board_menu_on_article(ArticleView& v, const Target& target, MenuResult&) {
  start(target, {v.net, &v.cursor->current, v.lines, -1, nullptr});
  v.cursor->marked_count = 0;
  return Then::FULL;
}
Then board_menu_on_marks(ArticleView& v, const Target& target, MenuResult& result) {
  if (v.cursor->marked_count == 0) return Then::NOTHING;
  return board_menu_on_article(v, target, result);
}
Then move_here(ArticleView& v, const Target& target, MenuResult& result) {
  board_menu_on_article(v, target, result);
  return Then::RELOAD;
}
Then ask_deletion(ArticleView& v, const Target& target, MenuResult&) {
  return request_deletion(v, target);
}
Then cut(ArticleView& v, const Target&, MenuResult&) {
  cut_here(v);
  return Then::FULL;
}
Then change_recipients(ArticleView& v, const Target&, MenuResult&) {
  change_mail_recipients(v.net, v.cursor->current, v.lines, choose_new_recipients);
  return Then::FULL;
}
Then data_menu(ArticleView& v, const Target&, MenuResult&) {
  member_data_menu(&v.cursor->current);
  return Then::RELOAD;
}
Then shell(ArticleView& v, const Target&, MenuResult&) {
  run_shell(v.cursor->current->page);
  return Then::FULL;
}

// ---- the key table ---------------------------------------------------------

// How a key treats a TAB mark on the title (see lay_mark_aside).
enum class Mark {
  KEEP,        // the key sees the code as it stands
  LAY_ASIDE,   // laid aside while the key works, then put back
  DROP_ON_ARTICLE,  // a marked board article loses its mark (the board menu clears it)
};

constexpr int ANY_KIND = -1;

// One key of the article screen, for titles of one kind (ANY_KIND: of
// every kind).  A key may start something else, which may change the
// title list (`side`): the cursor is then brought back in step.
struct ArticleKey {
  uint16_t key;
  int kind;
  Mark mark;
  bool side;
  Then (*act)(ArticleView& v, const Target& target, MenuResult& result);
  Target target;
};

const ArticleKey ARTICLE_KEYS[] = {
    {KEY_DOWN, ANY_KIND, Mark::KEEP, false, line_down, NO_TARGET},
    {'2', ANY_KIND, Mark::KEEP, false, line_down, NO_TARGET},
    {KEY_UP, ANY_KIND, Mark::KEEP, false, line_up, NO_TARGET},
    {'8', ANY_KIND, Mark::KEEP, false, line_up, NO_TARGET},
    {KEY_SHIFT_DOWN, ANY_KIND, Mark::KEEP, false, three_lines_down, NO_TARGET},
    {'3', ANY_KIND, Mark::KEEP, false, three_lines_down, NO_TARGET},
    {KEY_SHIFT_UP, ANY_KIND, Mark::KEEP, false, three_lines_up, NO_TARGET},
    {'9', ANY_KIND, Mark::KEEP, false, three_lines_up, NO_TARGET},
    {KEY_ROLL_UP, ANY_KIND, Mark::KEEP, false, to_top, NO_TARGET},
    {'7', ANY_KIND, Mark::KEEP, false, to_top, NO_TARGET},
    {KEY_ROLL_DOWN, ANY_KIND, Mark::KEEP, false, to_end, NO_TARGET},
    {'1', ANY_KIND, Mark::KEEP, false, to_end, NO_TARGET},
    {KEY_RETURN, ANY_KIND, Mark::KEEP, false, next_article, NO_TARGET},
    {'6', ANY_KIND, Mark::KEEP, false, next_article, NO_TARGET},
    {KEY_RIGHT, ANY_KIND, Mark::KEEP, false, next_article, NO_TARGET},
    {'4', ANY_KIND, Mark::KEEP, false, previous_article, NO_TARGET},
    {KEY_LEFT, ANY_KIND, Mark::KEEP, false, previous_article, NO_TARGET},
    {KEY_TAB, ANY_KIND, Mark::KEEP, false, select_here, NO_TARGET},
    {KEY_SPACE, ANY_KIND, Mark::KEEP, false, help, to(HelpPage::ARTICLE)},
    {KEY_ESC, ANY_KIND, Mark::KEEP, false, back, NO_TARGET},
    {KEY_BS, ANY_KIND, Mark::KEEP, false, back, NO_TARGET},
    {'5', ANY_KIND, Mark::KEEP, false, back, NO_TARGET},
    {'q', ANY_KIND, Mark::KEEP, false, quit, NO_TARGET},
    {'d', ANY_KIND, Mark::KEEP, false, withdraw, NO_TARGET},
    {'/', ANY_KIND, Mark::KEEP, false, search_here, NO_TARGET},
    // New writings and replies about the title on screen.
    {'w', TITLE_BOARD_ARTICLE, Mark::LAY_ASIDE, true, start_here,
     to(BoardWritingMode::POST_FROM_ARTICLE)},
    {'w', TITLE_MAIL, Mark::LAY_ASIDE, true, start_blank, to(MemberMenuMode::NEW_MAIL)},
    {'w', TITLE_PLAZA_LISTING, Mark::LAY_ASIDE, true, start_here, to(PlazaMode::FROM_ROSTER)},
    {'0', TITLE_BOARD_ARTICLE, Mark::LAY_ASIDE, true, start_here, to(BoardWritingMode::REPLY)},
    {'0', TITLE_MAIL, Mark::LAY_ASIDE, true, reply_mail, to(MailMode::REPLY_TO_MAIL)},
    {'r', TITLE_BOARD_ARTICLE, Mark::LAY_ASIDE, true, start_here, to(BoardWritingMode::REPLY)},
    {'r', TITLE_MAIL, Mark::LAY_ASIDE, true, reply_mail, to(MailMode::REPLY_TO_MAIL)},
    {'k', ANY_KIND, Mark::LAY_ASIDE, true, ask_deletion, DELETION_REQUEST_TARGET},
    // The board menu.
    {'b', ANY_KIND, Mark::KEEP, true, board_menu, to(BoardMenuMode::NEW_POST)},
    {'m', TITLE_BOARD_ARTICLE, Mark::DROP_ON_ARTICLE, true, board_menu_on_article,
     to(BoardMenuMode::REPLY_ELSEWHERE)},
    {'i', ANY_KIND, Mark::KEEP, true, board_menu_on_marks, to(BoardMenuMode::BULK_REPLY)},
    {'n', TITLE_NEW_POST, Mark::KEEP, true, move_here, to(BoardMenuMode::MOVE)},
    {'n', TITLE_PLAIN_REPLY, Mark::KEEP, true, move_here, to(BoardMenuMode::MOVE)},
    {'n', TITLE_REPLY, Mark::KEEP, true, move_here, to(BoardMenuMode::MOVE)},
    // Own writings rewritten.
    {'e', TITLE_NEW_POST, Mark::LAY_ASIDE, true, edit_here, to(BoardWritingMode::EDIT_POST)},
    {'e', TITLE_PLAIN_REPLY, Mark::LAY_ASIDE, true, edit_here,
     to(BoardWritingMode::EDIT_PLAIN_REPLY)},
    {'e', TITLE_REPLY, Mark::LAY_ASIDE, true, edit_here, to(BoardWritingMode::EDIT_REPLY)},
    {'e', TITLE_OUTGOING_MAIL, Mark::LAY_ASIDE, true, edit_here, to(MailMode::EDIT_MAIL)},
    {'e', TITLE_PROFILE_ENTRY, Mark::LAY_ASIDE, true, edit_here, to(ProfileMode::EDIT)},
    {'e', TITLE_HANDLE_ENTRY, Mark::LAY_ASIDE, true, edit_here,
     to(HandleMemoMode::EDIT_HANDLE)},
    {'e', TITLE_MEMO_ENTRY, Mark::LAY_ASIDE, true, edit_here, to(HandleMemoMode::EDIT_MEMO)},
    {'e', TITLE_PLAZA_ENTRY, Mark::LAY_ASIDE, true, edit_here, to(PlazaMode::EDIT)},
    // The rest of the keys that start something else.
    {'u', TITLE_OUTGOING_MAIL, Mark::KEEP, true, change_recipients, NO_TARGET},
    {'c', ANY_KIND, Mark::KEEP, true, cut, NO_TARGET},
    {'h', ANY_KIND, Mark::KEEP, true, data_menu, NO_TARGET},
    {'x', ANY_KIND, Mark::KEEP, true, shell, NO_TARGET},
};

// The row of the key for a title of code `type`: the one of its kind,
// or the one for every kind; none when the key does nothing on it.
const ArticleKey* article_key_row(uint16_t key, int type) {
  const ArticleKey* any = nullptr;
  for (const ArticleKey& k : ARTICLE_KEYS) {
    if (k.key != key) continue;
    if (k.kind == type) return &k;
    if (k.kind == ANY_KIND && !any) any = &k;
  }
  return any;
}

// The mark rule of a key (the same in all its rows).
Mark mark_rule(uint16_t key) {
  for (const ArticleKey& k : ARTICLE_KEYS)
    if (k.key == key) return k.mark;
  return Mark::KEEP;
}

// Acts on one key.
Then article_key(ArticleView& v, uint16_t key, MenuResult& result) {
  TitleCursor& c = *v.cursor;
  RecordNode* node = c.current;
  Mark rule = mark_rule(key);
  bool marked = false;
  if (rule == Mark::LAY_ASIDE) {
    marked = lay_mark_aside(v);
  } else if (rule == Mark::DROP_ON_ARTICLE && title_is_selected(current_type(v)) &&
             title_kind(current_type(v)) == TITLE_BOARD_ARTICLE) {
    drop_mark(v);
  }
  const ArticleKey* row = article_key_row(key, current_type(v));
  Then then = row ? row->act(v, row->target, result) : Then::NOTHING;
  if (rule == Mark::LAY_ASIDE) {
    if (marked && c.current == node) put_mark_back(node);
    else if (marked && c.marked_count > 0) c.marked_count--;
    if (c.current) ems_map(c.current->page);
  }
  if (!row || row->side) {
    if (then != Then::NOTHING) cursor_resync(c);
    if (!c.current) {
      result = MenuResult::BACK;
      return Then::LEAVE;
    }
  }
  return then;
}

}  // namespace

std::vector<KeyStart> article_key_starts() {
  std::vector<KeyStart> starts;
  for (const ArticleKey& k : ARTICLE_KEYS)
    if (k.target.callee != Callee::NONE) starts.push_back({k.key, k.kind, k.target});
  return starts;
}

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
