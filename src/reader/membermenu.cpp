// Member selection: choosing the recipients of a private mail.
//
// A recipient is a member record carrying the mark "*".  The menu shows
// three columns of LINE - 5 members per page; TAB marks (at most
// MAX_MAIL_RECIPIENTS at once), RETURN hands over to the mail
// composition.  Modes:
//   0 new mail, 1 mail reply to the article's author (no menu),
//   2 mail about the marked titles, 3 change the recipients of an own
//   mail (RETURN hands the marks back to the caller).
// Outside this menu and the mail composition no member stays marked.
#include "reader/membermenu.h"

#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/members.h"
#include "reader/starts.h"
#include "reader/article.h"
#include "reader/netmenu.h"

namespace {

constexpr int COLUMN_STEP = 26;  // bar columns 1, 27, 53
constexpr int LAST_BAR_COLUMN = 1 + 2 * COLUMN_STEP;
constexpr int BAR_WIDTH = 26;

struct MemberMenu {
  RecordNode* highlight;
  RecordNode* page_top;
  RecordNode* next_top;  // member after the page (none at the end)
  int column;            // bar column 1, 27 or 53
  int row;               // 2 .. LINE - 4
  int selected;          // marked members
};

int column_rows() { return settings.LINE - 5; }
int page_size() { return 3 * column_rows(); }

/* "%-9s %s": the mark and the ID as one string, then the handle.  The
 * fields are bounded so that a record without its zero cannot overrun. */
void format_member(char* out, int size, MemberRecord* m) {
  char mark_id[1 + sizeof m->id + 1];
  mark_id[0] = m->mark;
  size_t n = strnlen(m->id, sizeof m->id);
  std::memcpy(mark_id + 1, m->id, n);
  mark_id[1 + n] = '\0';
  std::snprintf(out, size, "%-9s %.*s", mark_id,
                static_cast<int>(strnlen(m->handle, sizeof m->handle)),
                m->handle);
}

/* Removes every member's mark (page set 0 mapped first). */
void clear_member_marks() {
  ems_map(0);
  for (RecordNode* n = member_table.head; n; n = n->next)
    member_of(n)->mark = ' ';
}

RecordNode* back_members(RecordNode* node, int count) {
  while (count-- > 0 && node->prev) node = node->prev;
  return node;
}

/* True when at least count members follow (or precede) node. */
bool members_follow(RecordNode* node, int count) {
  for (; count > 0; --count) {
    node = node->next;
    if (!node) return false;
  }
  return true;
}
bool members_precede(RecordNode* node, int count) {
  for (; count > 0; --count) {
    node = node->prev;
    if (!node) return false;
  }
  return true;
}
RecordNode* forward_members(RecordNode* node, int count) {
  while (count-- > 0 && node->next) node = node->next;
  return node;
}

/* Draws one page: down text column 2, then 28, then 54, rows 2 to
 * LINE - 4.  A page that ends within its first column blanks the rest
 * of that column's rows across the screen. */
void draw_member_page(MemberMenu& m) {
  const int last_row = settings.LINE - 4;
  RecordNode* node = m.page_top;
  int column = 0;
  int row = 2;
  for (column = 0; column < 3 && node; ++column) {
    for (row = 2; row <= last_row && node; ++row) {
      int x = 2 + column * COLUMN_STEP;
      char text[40];
      format_member(text, sizeof text, member_of(node));
      clear_span(x, 80, row);
      put_text(x, row, text, ATTR_NORMAL);
      node = node->next;
    }
  }
  m.next_top = node;
  if (column <= 1) {
    if (column == 0) row = 2;
    for (; row <= last_row; ++row) clear_span(1, 80, row);
  }
}

void draw_member_bar(MemberMenu& m, int attr) {
  char text[40];
  format_member(text, sizeof text, member_of(m.highlight));
  show_bar(m.column, m.row, BAR_WIDTH, text, attr);
}

void draw_selected_count(const MemberMenu& m) {
  char text[48];
  std::snprintf(text, sizeof text, "メール送付人数(MAX:%2d) : %2d",
                MAX_MAIL_RECIPIENTS, m.selected);
  put_text(1, settings.LINE - 2, text, ATTR_NORMAL);
}

/* ↓: next member; below the last row to the next column, past the
 * third column to a new page.  Returns whether the page changed. */
bool member_down(MemberMenu& m) {
  if (!m.highlight->next) return false;
  m.highlight = m.highlight->next;
  if (++m.row <= settings.LINE - 4) return false;
  m.row = 2;
  m.column += COLUMN_STEP;
  if (m.column <= LAST_BAR_COLUMN) return false;
  m.column = 1;
  m.page_top = m.highlight;
  return true;
}

bool member_up(MemberMenu& m) {
  if (!m.highlight->prev) return false;
  m.highlight = m.highlight->prev;
  if (--m.row >= 2) return false;
  m.row = settings.LINE - 4;
  m.column -= COLUMN_STEP;
  if (m.column >= 1) return false;
  m.column = LAST_BAR_COLUMN;
  m.page_top = back_members(m.highlight, page_size() - 1);
  return true;
}

/* The cursor keys of the menu (TAB and RETURN are handled apart).
 * Returns whether the page must be redrawn. */
bool move_member_bar(MemberMenu& m, uint16_t key) {
  switch (key) {
    case KEY_DOWN:
    case '2':
      return member_down(m);
    case KEY_UP:
    case '8':
      return member_up(m);
    case KEY_RIGHT:
    case '6':
      if (!members_follow(m.highlight, column_rows())) return false;
      m.highlight = forward_members(m.highlight, column_rows());
      m.column += COLUMN_STEP;
      if (m.column <= LAST_BAR_COLUMN) return false;
      m.column = 1;
      m.page_top = m.next_top;
      return true;
    case KEY_LEFT:
    case '4':
      if (!members_precede(m.highlight, column_rows())) return false;
      m.highlight = back_members(m.highlight, column_rows());
      m.column -= COLUMN_STEP;
      if (m.column >= 1) return false;
      m.column = LAST_BAR_COLUMN;
      m.page_top = back_members(m.page_top, page_size());
      return true;
    case KEY_SHIFT_RIGHT:
      if (!m.next_top) return false;
      m.page_top = m.highlight = m.next_top;
      m.column = 1;
      m.row = 2;
      return true;
    case KEY_SHIFT_LEFT:
      if (!m.page_top->prev) return false;
      m.page_top = m.highlight = back_members(m.page_top, page_size());
      m.column = 1;
      m.row = 2;
      return true;
    default:
      return false;
  }
}

/* TAB: toggles the highlighted member's mark within the limit, then
 * moves down as ↓ does.  At the limit an unmarked member is left alone
 * and the highlight stays.  Returns whether the page must be redrawn. */
bool toggle_member(MemberMenu& m) {
  MemberRecord* r = member_of(m.highlight);
  if (r->mark == '*') {
    r->mark = ' ';
    --m.selected;
  } else {
    if (m.selected >= MAX_MAIL_RECIPIENTS) return false;
    r->mark = '*';
    ++m.selected;
  }
  draw_member_bar(m, ATTR_NORMAL);
  return member_down(m);
}

// What the member menu starts, by the mode it was opened with: RETURN
// on a member starts the mail (the article's lines going along or not);
// REPLY_TO_AUTHOR starts it at once, without the menu.  CHANGE_RECIPIENTS
// starts nothing.
struct MemberChoice {
  MemberMenuMode mode;
  Target target;
  bool with_lines;
};
const MemberChoice MEMBER_CHOICES[] = {
    {MemberMenuMode::NEW_MAIL, to(MailMode::NEW_MAIL), true},
    {MemberMenuMode::REPLY_TO_AUTHOR, to(MailMode::TO_AUTHOR), true},
    {MemberMenuMode::MAIL_ABOUT_MARKED, to(MailMode::ABOUT_MARKED), false},
};

const MemberChoice* member_choice(MemberMenuMode mode) {
  for (const MemberChoice& c : MEMBER_CHOICES)
    if (c.mode == mode) return &c;
  return nullptr;
}

/* REPLY_TO_AUTHOR: marks the first member whose ID begins the article's sender
 * field (line 2 from its 11th byte) and writes the mail to that author. */
void reply_to_author(NetDefinition* net, RecordNode* current,
                     RecordNode* lines) {
  ems_map(0);
  const char* sender = "";
  if (lines && lines->next) {
    const char* text = line_of(lines->next)->text;
    if (strnlen(text, sizeof line_of(lines->next)->text) >= 10)
      sender = text + 10;
  }
  for (RecordNode* n = member_table.head; n; n = n->next) {
    MemberRecord* r = member_of(n);
    size_t len = strnlen(r->id, sizeof r->id);
    if (len > 0 && std::strncmp(sender, r->id, len) == 0) {
      r->mark = '*';
      break;
    }
  }
  start(member_choice(MemberMenuMode::REPLY_TO_AUTHOR)->target, {net, &current, lines, -1, nullptr});
}

}  // namespace

/* The member menu (what it returns: see membermenu.h). */
MenuResult select_members(NetDefinition* net, RecordNode** current,
                          RecordNode* lines, MemberMenuMode mode) {
  if (mode == MemberMenuMode::REPLY_TO_AUTHOR) {
    reply_to_author(net, *current, lines);
    clear_member_marks();
    return MenuResult::BACK;
  }

  ems_map(0);
  MemberMenu m{};
  if (mode == MemberMenuMode::CHANGE_RECIPIENTS) {
    for (RecordNode* n = member_table.head; n; n = n->next)
      if (member_of(n)->mark == '*') ++m.selected;
  }
  m.highlight = m.page_top = member_table.head;
  m.column = 1;
  m.row = 2;

  clear_screen();
  draw_status_lines();
  draw_member_page(m);
  for (;;) {
    draw_selected_count(m);
    if (m.highlight) draw_member_bar(m, ATTR_REVERSE);
    uint16_t key = get_key(0);
    if (m.highlight) draw_member_bar(m, ATTR_NORMAL);
    if (key == KEY_ESC || key == KEY_BS || key == '5') break;
    if (key == KEY_SPACE) {
      start(to(HelpPage::MEMBER_MENU), {});
      draw_member_page(m);
      continue;
    }
    // With an empty member table there is nobody to choose: only the
    // help and the way back act.
    if (!m.highlight) continue;
    if (key == KEY_TAB) {
      if (toggle_member(m)) draw_member_page(m);
      continue;
    }
    if (key == KEY_RETURN) {
      if (m.selected == 0) member_of(m.highlight)->mark = '*';
      if (mode == MemberMenuMode::CHANGE_RECIPIENTS) return MenuResult::REDRAW;
      if (const MemberChoice* c = member_choice(mode))
        start(c->target, {net, current, c->with_lines ? lines : nullptr, -1, nullptr});
      break;
    }
    if (move_member_bar(m, key)) draw_member_page(m);
  }
  clear_member_marks();
  return MenuResult::BACK;
}

std::vector<ChoiceStart> member_menu_starts() {
  std::vector<ChoiceStart> starts;
  for (const MemberChoice& c : MEMBER_CHOICES)
    starts.push_back({static_cast<int>(c.mode), -1, -1, -1, c.target});
  return starts;
}

bool choose_new_recipients(NetDefinition* net, RecordNode* current) {
  return select_members(net, &current, nullptr, MemberMenuMode::CHANGE_RECIPIENTS) !=
         MenuResult::BACK;
}
