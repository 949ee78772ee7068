// Search on the title list and the article screen: the "/" key, the
// repeat on an empty RETURN, the status messages, and the reverse marks
// on the matches of the shown article lines.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/titlefile.h"
#include "reader/article.h"
#include "reader/search_prompt.h"
#include "reader/search_titles.h"
#include "reader/titlelist.h"

namespace {

constexpr int BODY_FIRST_LINE = 6;
constexpr int MESSAGE_COLUMN = 20;

// The key help on the prompt line of each screen.
const char* const TITLE_LIST_HELP = "[RET]検索/次 [ESC]取消 [T]ｽﾚｯﾄﾞ";
const char* const ARTICLE_HELP = "[RET]検索/次 [ESC]取消";

enum MessageOn { NO_MESSAGE, ON_TITLE_LIST, ON_ARTICLE };

// The last search and where its last match in an article was.
struct SearchState {
  bool active;
  SearchQuery query;
  int hits;                    // matches found since the text was typed
  const void* match_record;    // the title whose article holds it
  long match_at;               // its byte in the article's text
  int match_length;
  MessageOn message;
  const ArticleView* view;     // the article screen showing the message
  SearchScope scope;           // what the prompt's TAB chose last
};
SearchState search = {};

// The article's display lines joined: their text and where each begins.
struct ArticleText {
  std::string bytes;
  std::vector<long> starts;
};

void join_lines(RecordNode* lines, ArticleText& out) {
  out.bytes.clear();
  out.starts.clear();
  for (RecordNode* l = lines; l; l = l->next) {
    out.starts.push_back(static_cast<long>(out.bytes.size()));
    const char* text = line_of(l)->text;
    out.bytes.append(text, strnlen(text, sizeof line_of(l)->text));
  }
}

// The display line (from 1) holding byte `at`.
int line_holding(const ArticleText& t, long at) {
  int n = 0;
  for (size_t i = 0; i < t.starts.size() && t.starts[i] <= at; i++) n = static_cast<int>(i) + 1;
  return n;
}

// The status line's message, until the next key.
void show_message(const char* text, MessageOn where, const ArticleView* view) {
  clear_search_message();
  put_text(MESSAGE_COLUMN, settings.LINE - 1, text, ATTR_NORMAL);
  park_cursor();
  search.message = where;
  search.view = view;
}

// The title list's status line as the screen draws it.
void restore_title_status() {
  clear_span(1, 80, settings.LINE - 1);
  draw_status_lines();
}

// The article screen's bottom rule as the screen draws it.
void restore_article_bottom(const ArticleView& v) {
  int row = settings.LINE - 1;
  clear_span(1, 80, row);
  put_text(1, row, " ヘルプ : [SPACE] ", ATTR_REVERSE);
  put_text(19, row, rule_2, ATTR_NORMAL);
  draw_article_log_name(v);
  if (article_following_line(v))
    put_text(78, row, "▼", ATTR_REVERSE);
  else
    put_text(78, row, rule_mark, ATTR_NORMAL);
  park_cursor();
}

// Reads the prompt; true when there is a text to look for (a new one
// resets the count and the place of the last match).
bool ask_text(const char* help) {
  char text[SEARCH_TEXT_MAX + 1];
  SearchAnswer answer = read_search_text(text, help, search.scope);
  if (answer == SEARCH_CANCELLED) return false;
  if (answer == SEARCH_REPEAT) return search.active;
  SearchQuery q;
  if (!make_search_query(text, q)) return false;
  search.query = q;
  search.active = true;
  search.hits = 0;
  search.match_record = nullptr;
  search.match_at = 0;
  search.match_length = 0;
  return true;
}

// "n 件目" after a find; after the search went on from the top of the
// list the count starts again, and the status line says so.
void show_hit_count(MessageOn where, const ArticleView* view, bool wrapped = false) {
  char text[48];
  if (wrapped) search.hits = 1;
  std::snprintf(text, sizeof text, "%s%d 件目", wrapped ? "先頭から " : "", search.hits);
  show_message(text, where, view);
}

// true when `found` lies after `from` in list order: the search reached
// it without going on from the list's head.
bool lies_after(RecordNode* from, RecordNode* found) {
  for (RecordNode* n = from ? from->next : nullptr; n; n = n->next)
    if (n == found) return true;
  return false;
}

// The part of an article's joined lines the scope looks at: the whole
// text, the subject row (line 4) or the sender row (line 2).
void scope_range(const ArticleText& t, long& lo, long& hi) {
  lo = 0;
  hi = static_cast<long>(t.bytes.size());
  int line = search.scope == SearchScope::SUBJECT ? 4 : search.scope == SearchScope::SENDER ? 2 : 0;
  if (line == 0) return;
  if (t.starts.size() < static_cast<size_t>(line)) {
    hi = 0;
    return;
  }
  lo = t.starts[static_cast<size_t>(line) - 1];
  hi = static_cast<size_t>(line) < t.starts.size() ? t.starts[static_cast<size_t>(line)] : hi;
}

// Moves the body window so that line n is shown (header lines are
// always shown); the window never goes past the last full page.
bool show_line(ArticleView& v, int n) {
  if (n < BODY_FIRST_LINE || !v.body_top) return false;
  int rows = settings.LINE - 7;
  if (n >= v.body_top_number && n < v.body_top_number + rows) return false;
  int last = 0;
  for (RecordNode* l = v.lines; l; l = l->next) last++;
  int top = n;
  int highest = last - (settings.LINE - 8);
  if (top > highest) top = highest;
  if (top < BODY_FIRST_LINE) top = BODY_FIRST_LINE;
  if (top == v.body_top_number) return false;
  v.body_top = nth_article_line(v.lines, top);
  v.body_top_number = top;
  return true;
}

// The first match in the current article at or after byte `from`; on a
// find it becomes the current match and is scrolled into view.
bool match_in_article(ArticleView& v, long from, bool& moved) {
  moved = false;
  ArticleText text;
  join_lines(v.lines, text);
  long lo, hi;
  scope_range(text, lo, hi);
  if (from < lo) from = lo;
  int length = 0;
  long at = from <= hi ? find_match(search.query, text.bytes.data(), static_cast<size_t>(hi),
                                    static_cast<size_t>(from), &length)
                       : -1;
  if (at < 0) return false;
  search.match_record = v.cursor->current->record;
  search.match_at = at;
  search.match_length = length;
  moved = show_line(v, line_holding(text, at));
  return true;
}

}  // namespace

void forget_search() { search = SearchState{}; }

void set_last_search(const SearchQuery& q, SearchScope scope) {
  search = SearchState{};
  search.query = q;
  search.active = true;
  search.scope = scope;
}

// "/" in the title list.  The search starts at the title after the
// cursor and goes on from the first title after the last, ending with
// the current title itself; the cursor moves as the list's pages go.
bool search_from_title_list(TitleCursor& c) {
  bool asked = ask_text(TITLE_LIST_HELP);
  restore_title_status();
  if (!asked || !c.current) return false;
  RecordNode* start = c.current->next ? c.current->next : title_list.head;
  RecordNode* found = find_title_with(search.query, start, count_titles(), search.scope);
  if (!found) {
    show_message("見つかりません", ON_TITLE_LIST, nullptr);
    return false;
  }
  bool wrapped = !lies_after(c.current, found);
  search.hits++;
  c.current = found;
  cursor_resync(c);
  show_hit_count(ON_TITLE_LIST, nullptr, wrapped);
  return true;
}

// "/" in the article screen.  The next match after the current one in
// this article; past its last, the next title of the list that holds
// the text (wrapping once, as in the title list) is shown at its first
// match.
void search_in_article(ArticleView& v) {
  bool asked = ask_text(ARTICLE_HELP);
  restore_article_bottom(v);
  if (!asked || !v.cursor->current) return;
  TitleCursor& c = *v.cursor;
  long from = 0;
  if (search.match_record == c.current->record) from = search.match_at + search.match_length;
  bool moved = false;
  if (match_in_article(v, from, moved)) {
    search.hits++;
    // The match may stand in a header row (subject, sender) as well as
    // in the body: both are drawn with the current match.
    draw_article_header_rows(v);
    draw_article_body(v);
    show_hit_count(ON_ARTICLE, &v);
    return;
  }
  RecordNode* start = c.current->next ? c.current->next : title_list.head;
  RecordNode* found = find_title_with(search.query, start, count_titles(), search.scope);
  if (!found) {
    show_message("見つかりません", ON_ARTICLE, &v);
    return;
  }
  bool wrapped = !lies_after(c.current, found);
  search.hits++;
  c.current = found;
  cursor_resync(c);
  free_article_lines(v.lines);
  v.lines = load_article(c.current);
  v.body_top = nullptr;
  draw_article_full(v);
  search.match_record = c.current->record;
  search.match_at = 0;
  search.match_length = 0;
  if (match_in_article(v, 0, moved) && moved) draw_article_body(v);
  show_hit_count(ON_ARTICLE, &v, wrapped);
}

// An article just opened from the title list shows the last search's
// first match.
bool scroll_to_first_match(ArticleView& v) {
  if (!search.active || !v.cursor->current) return false;
  bool moved = false;
  if (!match_in_article(v, 0, moved)) return false;
  return moved;
}

// The matches on one shown line.  A match may begin on the display line
// before (a text line longer than 80 columns continues on the next
// display line) or on the text line before (a match runs across a line
// end), and may go on past this line, so the text lines around it are
// searched together.  Under the subject or sender scope only that
// header row shows matches.
void draw_line_matches(const ArticleView&, RecordNode* line, int n, int row, int attr) {
  if (!search.active || !line) return;
  if (search.scope == SearchScope::SUBJECT && n != 4) return;
  if (search.scope == SearchScope::SENDER && n != 2) return;
  auto continued = [](RecordNode* l) {
    const char* t = line_of(l)->text;
    size_t k = strnlen(t, sizeof line_of(l)->text);
    return k > 0 && t[k - 1] != '\n';
  };
  // The start of this text line, then of the one before it.
  RecordNode* first = line;
  while (first->prev && continued(first->prev)) first = first->prev;
  if (search.scope == SearchScope::ALL && first->prev) {
    first = first->prev;
    while (first->prev && continued(first->prev)) first = first->prev;
  }
  std::string text;
  long line_start = 0;
  bool past = false;   // this display line has been added
  bool ended = false;  // and the end of its text line
  for (RecordNode* l = first; l; l = l->next) {
    if (l == line) {
      line_start = static_cast<long>(text.size());
      past = true;
    }
    const char* t = line_of(l)->text;
    text.append(t, strnlen(t, sizeof line_of(l)->text));
    if (past && !continued(l)) {
      // the next text line too, for a match that runs on into it
      if (ended || search.scope != SearchScope::ALL) break;
      ended = true;
    }
  }
  const char* shown = line_of(line)->text;
  long line_end = line_start + static_cast<long>(strnlen(shown, sizeof line_of(line)->text));
  int other = attr == ATTR_REVERSE ? ATTR_NORMAL : ATTR_REVERSE;
  size_t from = 0;
  int length = 0;
  for (;;) {
    long at = find_match(search.query, text.data(), text.size(), from, &length);
    if (at < 0 || at >= line_end) break;
    from = static_cast<size_t>(at + (length > 0 ? length : 1));
    long begin = at > line_start ? at : line_start;
    long end = at + length < line_end ? at + length : line_end;
    while (end > begin && (text[static_cast<size_t>(end - 1)] == '\n' ||
                           text[static_cast<size_t>(end - 1)] == '\r'))
      end--;
    if (end <= begin) continue;
    int column = 0;
    for (long i = line_start; i < begin; i++)
      column += text[static_cast<size_t>(i)] == '\t' ? 8 - column % 8 : 1;
    std::string piece = text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
    put_text(1 + column, row, piece.c_str(), other);
  }
}

// Before the next key: the message goes, the row is drawn as before.
void clear_search_message() {
  MessageOn where = search.message;
  search.message = NO_MESSAGE;
  if (where == ON_TITLE_LIST) restore_title_status();
  if (where == ON_ARTICLE && search.view) restore_article_bottom(*search.view);
}
