// The archive search from the log menu: the "検索:" prompt, the index
// brought up to date with a progress line that ESC stops, and the hit
// list, from which RETURN reads a log (listed in the log menu or not)
// and opens the article.
#include "reader/hitlist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "logimport/archive.h"
#include "logimport/logfind.h"
#include "logimport/parser.h"
#include "reader/archive_search.h"
#include "reader/netmenu.h"
#include "reader/search_prompt.h"
#include "reader/search_titles.h"
#include "reader/titlelist.h"

namespace {

const char* const PROMPT_HELP = "[RET]検索 [ESC]取消 [TAB]範囲";
constexpr int FIRST_ROW = 3;

// Rows of hits on one page.
int page_rows() { return settings.LINE - 1 - FIRST_ROW > 1 ? settings.LINE - 1 - FIRST_ROW : 1; }

// text cut to `width` columns (never half a character) and padded.
std::string column(const std::string& text, int width) {
  char out[96];
  int w = width < 90 ? width : 90;
  sjis_clip(out, text.c_str(), w);
  std::string s = out;
  while (static_cast<int>(s.size()) < width) s += ' ';
  return s;
}

// One row: log name (12), date (8), board or メール (10), number (5),
// handle (8), subject (the rest), a blank between each.
std::string hit_row(const ArchiveIndex& index, const ArchiveHit& h) {
  const ArchiveEntry& e = h.entry;
  std::string row = column(index.logs[h.log].name, 12) + ' ';
  char date[16] = "        ";
  if (e.date.year != 0)
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", e.date.year % 100, e.date.month, e.date.day);
  row += column(date, 8) + ' ';
  row += column(e.board_name, 10) + ' ';
  char number[16] = "";
  if (e.article_number > 0) std::snprintf(number, sizeof number, "%5d", e.article_number);
  row += column(number, 5) + ' ';
  row += column(e.handle, 8) + ' ';
  row += column(e.subject, 79 - static_cast<int>(row.size()));
  return row;
}

// Saying what the index left out, as one line.
std::string index_note(const ArchiveIndex& index, int unreadable) {
  std::string note;
  if (unreadable > 0) note += "  読めないログ " + std::to_string(unreadable);
  if (index.left_out > 0) note += "  未索引 " + std::to_string(index.left_out);
  if (index.changing > 0) note += "  書き込み中 " + std::to_string(index.changing);
  if (index.interrupted) note += "  (中断: 索引済みのログのみ)";
  if (index.busy) note += "  (更新中: 索引済みのログのみ)";
  return note;
}

struct HitScreen {
  NetDefinition* net;
  char* log_name;
  int log_count;
  const ArchiveIndex* index;
  HitList* list;
  const SearchQuery* query;
  SearchScope scope;
  int at;    // current hit (from 0)
  int top;   // first hit of the page
};

void draw_rows(const HitScreen& s) {
  for (int i = 0; i < page_rows(); i++) {
    int row = FIRST_ROW + i;
    clear_span(1, 80, row);
    size_t k = static_cast<size_t>(s.top + i);
    if (k < s.list->hits.size())
      put_text(2, row, hit_row(*s.index, s.list->hits[k]).c_str(), ATTR_NORMAL);
  }
}

void draw_screen(const HitScreen& s) {
  clear_screen();
  put_text(1, 1, BANNER, ATTR_REVERSE);
  std::string head = s.list->total > HIT_LIST_MAX ? std::to_string(HIT_LIST_MAX) + " 件以上"
                                                  : std::to_string(s.list->total) + " 件";
  head += index_note(*s.index, s.list->unreadable + s.index->unreadable);
  char shown[96];
  sjis_clip(shown, head.c_str(), 78);
  put_text(2, 2, shown, ATTR_NORMAL);
  put_text(1, settings.LINE - 1, " [RET]読む  [ESC]戻る ", ATTR_REVERSE);
  draw_rows(s);
}

void draw_bar(const HitScreen& s, int attr) {
  if (s.list->hits.empty()) return;
  show_bar(1, FIRST_ROW + s.at - s.top, 80,
           hit_row(*s.index, s.list->hits[static_cast<size_t>(s.at)]).c_str(), attr);
}

// Moves to hit `to`, paging as the title list does; true when the page
// changed.
bool move_to(HitScreen& s, int to) {
  int count = static_cast<int>(s.list->hits.size());
  if (count == 0) return false;
  if (to < 0) to = 0;
  if (to >= count) to = count - 1;
  s.at = to;
  int top = to / page_rows() * page_rows();
  if (top == s.top) return false;
  s.top = top;
  return true;
}

// Reads the hit's log as the log menu reads a log, with only that log
// marked (a log the menu does not list is added for the import and
// taken away again), and shows the article; the marks of the menu are
// as before afterwards.  The net's child program does not run.
MenuResult read_hit(HitScreen& s) {
  const ArchiveHit& hit = s.list->hits[static_cast<size_t>(s.at)];
  const std::string& name = s.index->logs[hit.log].name;
  std::vector<char> marks;
  RecordNode* target = nullptr;
  for (RecordNode* n = log_list.head; n; n = n->next) {
    marks.push_back(log_of(n)->mark);
    log_of(n)->mark = ' ';
    if (!target && name == log_of(n)->name) target = n;
  }
  bool added = false;
  if (!target && name.size() <= DOS_NAME_MAX) {
    target = append_log(name.c_str(), ' ');
    added = true;
  }
  MenuResult result = MenuResult::REDRAW;
  if (target && send_left_writings(s.net)) {
    log_of(target)->mark = '*';
    // The import draws its progress and its questions into the log
    // menu's box, as when the log was chosen there.
    draw_log_menu(s.net, s.log_count);
    parse_logs(s.net, s.log_name, ImportFrom::HIT_LIST);
    // The article opens at the match, shown reversed.
    set_last_search(*s.query, s.scope);
    if (browse_titles(s.net, s.log_name, s.log_count, static_cast<long>(hit.entry.text_offset)) ==
        MenuResult::QUIT)
      result = MenuResult::QUIT;
  }
  if (added) {
    log_list.tail = drop_log_node(target);
    if (!log_list.tail) log_list.head = nullptr;
  }
  size_t i = 0;
  for (RecordNode* n = log_list.head; n && i < marks.size(); n = n->next) log_of(n)->mark = marks[i++];
  ems_map(0);
  return result;
}

MenuResult run_hit_list(HitScreen& s) {
  draw_screen(s);
  for (;;) {
    draw_bar(s, ATTR_REVERSE);
    park_cursor();
    uint16_t key = get_key(0);
    draw_bar(s, ATTR_NORMAL);
    int page = page_rows();
    int last = static_cast<int>(s.list->hits.size()) - 1;
    bool moved = false;
    switch (key) {
      case KEY_DOWN: case '2':
        moved = move_to(s, s.at + 1);
        break;
      case KEY_UP: case '8':
        moved = move_to(s, s.at - 1);
        break;
      case KEY_SHIFT_DOWN: case '3':
        if (s.top + page <= last) moved = move_to(s, s.top + page);
        break;
      case KEY_SHIFT_UP: case '9':
        if (s.top > 0) moved = move_to(s, s.top - page);
        break;
      case KEY_ROLL_UP: case '7':
        moved = move_to(s, 0);
        break;
      case KEY_ROLL_DOWN: case '1':
        moved = move_to(s, last);
        break;
      case KEY_RETURN:
        if (s.list->hits.empty()) break;
        if (read_hit(s) == MenuResult::QUIT) return MenuResult::QUIT;
        draw_screen(s);
        break;
      case KEY_ESC: case KEY_BS: case '5':
        return MenuResult::BACK;
      case 'q':
        if (ask_yes_no(Question::EXIT) == Answer::YES) return MenuResult::QUIT;
        draw_screen(s);
        break;
      default:  // SPACE too: the hit list has no help page
        break;
    }
    if (moved) draw_rows(s);
  }
}

// The progress line while logs are indexed; ESC stops.
bool show_index_progress(const ArchiveProgress& p) {
  if (p.logs_total == 0) return false;
  char text[96];
  std::snprintf(text, sizeof text, "索引を作成中  %d / %d ログ  %lld / %lld MB  [ESC]中断",
                p.logs_done, p.logs_total, static_cast<long long>(p.bytes_done >> 20),
                static_cast<long long>(p.bytes_total >> 20));
  int row = settings.LINE - 1;
  clear_span(1, 80, row);
  put_text(1, row, text, ATTR_NORMAL);
  park_cursor();
  return escape_pressed();
}

}  // namespace

MenuResult search_archive_from_log_menu(NetDefinition* net, char* log_name, int log_count) {
  static SearchScope scope = SearchScope::ALL;
  char text[SEARCH_TEXT_MAX + 1];
  SearchAnswer answer = read_search_text(text, PROMPT_HELP, scope);
  clear_span(1, 80, settings.LINE - 1);
  draw_status_lines();
  SearchQuery q;
  if (answer != SEARCH_NEW || !make_search_query(text, q)) return MenuResult::NONE;
  ArchiveIndex index;
  if (!archive_update(*net, index, show_index_progress) && index.logs.empty()) {
    clear_span(1, 80, settings.LINE - 1);
    put_text(1, settings.LINE - 1, index.error.c_str(), ATTR_NORMAL);
    wait_any_key();
    return MenuResult::REDRAW;
  }
  HitList list;
  collect_hits(index, q, scope, list);
  HitScreen s{net, log_name, log_count, &index, &list, &q, scope, 0, 0};
  MenuResult result = run_hit_list(s);
  return result == MenuResult::QUIT ? MenuResult::QUIT : MenuResult::REDRAW;
}
