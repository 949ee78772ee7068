// Board selection: the menu that chooses the board a writing goes to.
//
// The boards are the ones the import learned from the host's board
// listing (mail board 0 first, Common Plaza 100 last).  What RETURN does
// depends on the BoardMenuMode the caller opened the menu with: a new
// post (NEW_POST), a reply on another board (REPLY_ELSEWHERE), a bulk
// reply to the marked titles (BULK_REPLY), the move of an own writing
// (MOVE), or a new post on the current title's own board without
// showing the menu (OWN_BOARD).
// Every way out clears the title marks, except OWN_BOARD.
#include "reader/boardmenu.h"

#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/text.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "reader/membermenu.h"
#include "reader/starts.h"
#include "reader/titlelist.h"

namespace {

struct BoardMenu {
  RecordNode* highlight;  // board under the bar
  RecordNode* page_top;   // board on row 2
  RecordNode* next_top;   // board after the page (none at the end)
  int row;                // 2 .. LINE - 2
};

/* The board's name without its separator blank, as compositions want it. */
const char* bare_name(const BoardRecord* b) {
  return b->name[0] ? b->name + 1 : b->name;
}

/* Formats "%3d %s" (number, whole name) for the bar and its plain form;
 * the name field is bounded so that a broken record cannot overrun. */
void format_board(char* out, int size, const BoardRecord* b) {
  std::snprintf(out, size, "%3d %.*s", b->number,
                static_cast<int>(sizeof b->name) - 1, b->name);
}

/* Steps back up to count boards from node, never past the first. */
RecordNode* back_boards(RecordNode* node, int count) {
  while (count-- > 0 && node->prev) node = node->prev;
  return node;
}

/* Draws rows 2 .. LINE - 2 from the page top and remembers the board
 * that follows the page. */
void draw_board_page(BoardMenu& m) {
  const int last_row = settings.LINE - 2;
  RecordNode* node = m.page_top;
  for (int row = 2; row <= last_row; ++row) {
    clear_span(1, 80, row);
    if (!node) continue;
    const BoardRecord* b = board_of(node);
    char text[64];
    std::snprintf(text, sizeof text, " %3d %.*s", b->number,
                  static_cast<int>(sizeof b->name) - 1, b->name);
    put_text(1, row, text, ATTR_NORMAL);
    node = node->next;
  }
  m.next_top = node;
}

/* Shows the highlighted board as a bar (reverse) or plain again. */
void draw_board_bar(const BoardMenu& m, int attr) {
  char text[64];
  format_board(text, sizeof text, board_of(m.highlight));
  show_bar(1, m.row, 40, text, attr);
}

/* The opening walk: finds the current title's board and the page and row
 * it stands on.  Returns false when no board has that number; the menu
 * is then left on the last page the walk reached. */
bool find_title_board(BoardMenu& m, int board) {
  m.row = 2;
  m.page_top = board_list.head;
  for (RecordNode* node = board_list.head; node; node = node->next) {
    if (m.row == settings.LINE - 1) {
      m.row = 2;
      m.page_top = node;
    }
    if (board_of(node)->number == board) {
      m.highlight = node;
      return true;
    }
    ++m.row;
  }
  return false;
}

// The moves of an own board writing, by its kind.
struct Move {
  int kind;
  BoardWritingMode mode;
};
const Move MOVES[] = {
    {TITLE_NEW_POST, BoardWritingMode::MOVE_POST},
    {TITLE_PLAIN_REPLY, BoardWritingMode::MOVE_PLAIN_REPLY},
    {TITLE_REPLY, BoardWritingMode::MOVE_REPLY},
};

/* Moves an own writing to board b: the composition rewrites the writing
 * file, then the title's board field is set.  The title is changed only
 * when the writing file really names the new board, so that a move that
 * failed (no editor, temporary directory not writable) keeps the title
 * and the file in agreement. */
void move_writing(NetDefinition* net, RecordNode* current, RecordNode* lines,
                  const BoardRecord* b) {
  int type = title_of(current)->type_code;
  const Move* move = nullptr;
  for (const Move& m : MOVES)
    if (m.kind == type) move = &m;
  if (!move) return;
  start(to(move->mode), {net, &current, lines, b->number, bare_name(b)});
  TitleRecord* t = title_of(current);
  char file_name[sizeof t->file_name + 1] = {};
  std::memcpy(file_name, t->file_name, sizeof t->file_name);
  if (writing_file_board(file_name) == b->number)
    set_title_board_digits(title_of(current)->title_text, b->number);
}

enum class Outcome { stay, redraw, leave };

// The boards RETURN treats alike.
enum class BoardClass { MAIL, PLAZA, HOST };

BoardClass class_of(const BoardRecord* b) {
  return b->number == BOARD_MAIL ? BoardClass::MAIL
         : b->number == BOARD_PLAZA ? BoardClass::PLAZA
                                    : BoardClass::HOST;
}

// What RETURN on a board does, by the menu's mode and the board's class:
// a writing or the member menu started (the article's lines going along
// or not), or nothing and the menu stays or is drawn again.  A move has
// its own way (move_writing).
struct BoardChoice {
  BoardMenuMode mode;
  BoardClass board;
  Outcome outcome;
  Target target;  // NO_TARGET: nothing is started
  bool with_lines;
};
const BoardChoice BOARD_CHOICES[] = {
    {BoardMenuMode::NEW_POST, BoardClass::MAIL, Outcome::leave,
     to(MemberMenuMode::NEW_MAIL), true},
    {BoardMenuMode::NEW_POST, BoardClass::PLAZA, Outcome::leave, to(PlazaMode::NEW), false},
    {BoardMenuMode::NEW_POST, BoardClass::HOST, Outcome::leave,
     to(BoardWritingMode::NEW_POST), false},
    {BoardMenuMode::REPLY_ELSEWHERE, BoardClass::MAIL, Outcome::leave,
     to(MemberMenuMode::REPLY_TO_AUTHOR), true},
    {BoardMenuMode::REPLY_ELSEWHERE, BoardClass::PLAZA, Outcome::redraw, NO_TARGET, false},
    {BoardMenuMode::REPLY_ELSEWHERE, BoardClass::HOST, Outcome::leave,
     to(BoardWritingMode::QUOTING_POST), true},
    {BoardMenuMode::BULK_REPLY, BoardClass::MAIL, Outcome::leave,
     to(MemberMenuMode::MAIL_ABOUT_MARKED), true},
    {BoardMenuMode::BULK_REPLY, BoardClass::PLAZA, Outcome::redraw, NO_TARGET, false},
    {BoardMenuMode::BULK_REPLY, BoardClass::HOST, Outcome::leave,
     to(BoardWritingMode::BULK_POST), false},
    {BoardMenuMode::MOVE, BoardClass::MAIL, Outcome::stay, NO_TARGET, false},
    {BoardMenuMode::MOVE, BoardClass::PLAZA, Outcome::stay, NO_TARGET, false},
};

/* RETURN on board b, by mode. */
Outcome act_on_board(NetDefinition* net, RecordNode** here,
                     RecordNode* lines, BoardMenuMode mode, const BoardRecord* b) {
  BoardClass board = class_of(b);
  if (mode == BoardMenuMode::MOVE && board == BoardClass::HOST) {
    move_writing(net, *here, lines, b);
    return Outcome::leave;
  }
  for (const BoardChoice& c : BOARD_CHOICES) {
    if (c.mode != mode || c.board != board) continue;
    if (c.target.callee != Callee::NONE)
      start(c.target, {net, here, c.with_lines ? lines : nullptr, b->number, bare_name(b)});
    return c.outcome;
  }
  return Outcome::leave;
}

/* One key of the menu.  Returns whether the page must be redrawn. */
bool move_board_bar(BoardMenu& m, uint16_t key) {
  const int line = settings.LINE;
  switch (key) {
    case KEY_DOWN:
    case '2':
      if (!m.highlight->next) return false;
      m.highlight = m.highlight->next;
      if (++m.row == line - 1) {
        m.page_top = m.highlight;
        m.row = 2;
        return true;
      }
      return false;
    case KEY_UP:
    case '8':
      if (!m.highlight->prev) return false;
      m.highlight = m.highlight->prev;
      if (--m.row == 1) {
        m.page_top = back_boards(m.highlight, line - 4);
        m.row = line - 2;
        return true;
      }
      return false;
    case '3':
    case KEY_SHIFT_DOWN:
      if (!m.next_top) return false;
      m.page_top = m.highlight = m.next_top;
      m.row = 2;
      return true;
    case '9':
    case KEY_SHIFT_UP:
      if (!m.page_top->prev) return false;
      m.page_top = m.highlight = back_boards(m.page_top, line - 3);
      m.row = 2;
      return true;
    case '7':
    case KEY_ROLL_UP:
      if (!m.highlight->prev) return false;
      m.page_top = m.highlight = board_list.head;
      m.row = 2;
      return true;
    case '1':
    case KEY_ROLL_DOWN:
      if (!m.highlight->next) return false;
      while (m.highlight->next) {
        m.highlight = m.highlight->next;
        if (++m.row == line - 1) {
          m.row = 2;
          m.page_top = m.highlight;
        }
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

/* Sets the two characters after "BOARD<" in a board writing's title:
 * " 7" for board 7, "23" for board 23.  Only two digits fit; larger
 * numbers keep their last two digits. */
void set_title_board_digits(char* title_text, int board) {
  if (board < 0) board = 0;
  int tens = (board / 10) % 10;
  title_text[7] = board < 10 ? ' ' : static_cast<char>('0' + tens);
  title_text[8] = static_cast<char>('0' + board % 10);
}

/* Reads line 2 of a writing file in the temporary directory and returns
 * the board number after its last "#", or -1 when there is none. */
int writing_file_board(const char* file_name) {
  char path[PATH_BUFFER + 16];
  std::snprintf(path, sizeof path, "%s%s", temp_directory, file_name);
  DosFileGuard f(dos_open(path, "r"));
  if (!f.f) return -1;
  char line[512];
  if (!dos_gets(line, sizeof line, f.f) || !dos_gets(line, sizeof line, f.f))
    return -1;
  const char* hash = std::strrchr(line, '#');
  if (!hash || hash[1] < '0' || hash[1] > '9') return -1;
  return static_cast<int>(read_decimal(hash + 1, 99999));
}

std::vector<ChoiceStart> board_menu_starts() {
  std::vector<ChoiceStart> starts;
  for (const BoardChoice& c : BOARD_CHOICES) {
    if (c.target.callee == Callee::NONE) continue;
    int board = c.board == BoardClass::MAIL ? BOARD_MAIL : c.board == BoardClass::PLAZA ? BOARD_PLAZA : -1;
    starts.push_back({static_cast<int>(c.mode), board, -1, -1, c.target});
  }
  for (const Move& m : MOVES)
    starts.push_back({static_cast<int>(BoardMenuMode::MOVE), -1, m.kind, -1, to(m.mode)});
  return starts;
}

/* The board menu.  current is the title list's current title; lines the
 * article on screen (or none); mode as listed at the top of this file. */
void select_board(NetDefinition* net, RecordNode** current,
                  RecordNode* lines, BoardMenuMode mode) {
  if (!board_list.head) {
    draw_box(19, 23);
    put_text(27, 20, "ボードデータが存在しません", ATTR_NORMAL);
    put_text(12, 22, "ボード選択をする際は未読巡回したログを読み込ませて下さい",
             ATTR_NORMAL);
    wait_any_key();
    clear_title_marks();
    return;
  }

  BoardMenu m{};
  int title_board = *current ? (*current)->board : -1;
  bool found = find_title_board(m, title_board);

  if (mode == BoardMenuMode::OWN_BOARD) {
    // The import always lists the board of a board article; should it be
    // missing, the post still goes to the article's board, unnamed.
    if (found) {
      const BoardRecord* b = board_of(m.highlight);
      start(to(BoardWritingMode::NEW_POST), {net, current, nullptr, b->number, bare_name(b)});
    } else {
      start(to(BoardWritingMode::NEW_POST), {net, current, nullptr, title_board, ""});
    }
    return;
  }

  if (!found) {
    m.highlight = m.page_top = board_list.head;
    m.row = 2;
  }

  clear_screen();
  draw_status_lines();
  draw_board_page(m);
  for (;;) {
    draw_board_bar(m, ATTR_REVERSE);
    uint16_t key = get_key(0);
    draw_board_bar(m, ATTR_NORMAL);
    if (key == KEY_ESC || key == KEY_BS || key == '5') break;
    if (key == KEY_SPACE) {
      start(to(HelpPage::BOARD_MENU), {});
      draw_board_page(m);
      continue;
    }
    if (key == KEY_RETURN) {
      Outcome o = act_on_board(net, current, lines, mode,
                               board_of(m.highlight));
      if (o == Outcome::leave) break;
      if (o == Outcome::redraw) draw_board_page(m);
      continue;
    }
    if (move_board_bar(m, key)) draw_board_page(m);
  }
  clear_title_marks();
}
