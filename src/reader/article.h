// The article screen.
#pragma once
#include "console/widgets.h"
#include "logimport/titlefile.h"
#include "store/store.h"

struct NetDefinition;
struct TitleCursor;

MenuResult view_article(NetDefinition* net, TitleCursor& cursor, char* log_name);

// The state of the article screen while it is shown.  Lines 1 to 4 are
// the header, line 5 the separator, the body starts at line 6.
struct ArticleView {
  NetDefinition* net;
  TitleCursor* cursor;
  const char* log_name;
  RecordNode* lines;      // line 1, none for an empty article
  RecordNode* body_top;   // the line on row 6, none without a line 6
  int body_top_number;    // its line number (6 or more)
};

// The n-th display line (from 1), none past the end.
RecordNode* nth_article_line(RecordNode* lines, int n);
// The first line below the body window, none when the end is shown.
RecordNode* article_following_line(const ArticleView& v);
// true when the text begins with one of the configured quote marks.
bool is_quote_line(const char* text);
// Draws everything, the body from line 6 on.
void draw_article_full(ArticleView& v);
// Draws the header rows 1 to 4 with their matches, the version and the
// counter.
void draw_article_header_rows(const ArticleView& v);
// Draws rows 6 to LINE - 2 and the two arrow marks.
void draw_article_body(const ArticleView& v);
// The log name in the bottom rule, reverse while the title is TAB-marked.
void draw_article_log_name(const ArticleView& v);
