// Drawing the article screen: the header rows, the rules with the
// version, counter and log name, and the scrolling body.
#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "logimport/titlefile.h"
#include "reader/article.h"
#include "reader/search_titles.h"
#include "reader/titlelist.h"

constexpr int BODY_FIRST_LINE = 6;

// The n-th display line (from 1), none past the end.
RecordNode* nth_article_line(RecordNode* lines, int n) {
  RecordNode* l = lines;
  for (int i = 1; l && i < n; i++) l = l->next;
  return n >= 1 ? l : nullptr;
}

namespace {

// Rows 6 to LINE - 2 hold the body.
int body_rows() { return settings.LINE - 7; }

}  // namespace

// The first line below the window.
RecordNode* article_following_line(const ArticleView& v) {
  RecordNode* l = v.body_top;
  for (int i = 0; l && i < body_rows(); i++) l = l->next;
  return l;
}

// Compares the line's beginning with every quote mark up to the first
// empty one.
bool is_quote_line(const char* text) {
  for (int i = 0; i < 10; i++) {
    const char* mark = settings.Q_MARK[i];
    size_t n = strnlen(mark, sizeof settings.Q_MARK[i]);
    if (n == 0) return false;
    if (std::strncmp(text, mark, n) == 0) return true;
  }
  return false;
}

// The log name sits in the gap of the bottom rule (columns 34 to 47).
void draw_article_log_name(const ArticleView& v) {
  char name[16];
  sjis_clip(name, v.log_name ? v.log_name : "", 13);
  int type = v.cursor->current ? title_of(v.cursor->current)->type_code : 0;
  bool marked = title_is_selected(type);
  show_bar(34, settings.LINE - 1, 14, name, marked ? ATTR_REVERSE : ATTR_NORMAL);
}

// The body window from the body top, quoted lines reversed, and the
// marks that tell whether lines are hidden above or below.
void draw_article_body(const ArticleView& v) {
  RecordNode* l = v.body_top;
  int number = v.body_top_number;
  for (int row = 6; row <= settings.LINE - 2; row++) {
    clear_span(1, 80, row);
    if (l) {
      const char* text = line_of(l)->text;
      int attr = is_quote_line(text) ? ATTR_REVERSE : ATTR_NORMAL;
      put_text(1, row, text, attr);
      draw_line_matches(v, l, number++, row, attr);
      l = l->next;
    }
  }
  if (v.body_top && v.body_top_number > BODY_FIRST_LINE)
    put_text(78, 5, "▲", ATTR_REVERSE);
  else
    put_text(78, 5, rule_mark, ATTR_NORMAL);
  if (article_following_line(v))
    put_text(78, settings.LINE - 1, "▼", ATTR_REVERSE);
  else
    put_text(78, settings.LINE - 1, rule_mark, ATTR_NORMAL);
}

// Everything: header rows (reverse for a withdrawn writing), version,
// rules, log name, counter, and the body from line 6.
void draw_article_header_rows(const ArticleView& v) {
  int type = v.cursor->current ? title_of(v.cursor->current)->type_code : 0;
  int attr = title_is_withdrawn(type) ? ATTR_REVERSE : ATTR_NORMAL;
  for (int row = 1; row <= 4; row++) {
    clear_span(1, 80, row);
    RecordNode* l = nth_article_line(v.lines, row);
    if (l) {
      put_text(1, row, line_of(l)->text, attr);
      draw_line_matches(v, l, row, row, attr);
    }
  }
  put_text(67, 2, " RUKO Ver1.11 ", ATTR_REVERSE);
  char counter[16];
  std::snprintf(counter, sizeof counter, "%5u/%5u",
                static_cast<unsigned>(v.cursor->index),
                static_cast<unsigned>(sequence_counter));
  put_text(70, 4, counter, ATTR_NORMAL);
}

void draw_article_full(ArticleView& v) {
  v.body_top = nth_article_line(v.lines, BODY_FIRST_LINE);
  v.body_top_number = BODY_FIRST_LINE;
  draw_article_header_rows(v);
  put_text(1, 5, rule_1, ATTR_NORMAL);
  put_text(1, settings.LINE - 1, " ヘルプ : [SPACE] ", ATTR_REVERSE);
  put_text(19, settings.LINE - 1, rule_2, ATTR_NORMAL);
  draw_article_log_name(v);
  draw_article_body(v);
}
