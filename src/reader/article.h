// The article screen.
#pragma once
#include "store/store.h"

struct NetDefinition;
struct TitleCursor;

struct ArticleLine {
  char text[84];
};

inline ArticleLine* line_of(RecordNode* n) {
  return static_cast<ArticleLine*>(n->record);
}

int view_article(NetDefinition* net, TitleCursor& cursor, char* log_name);
// Returns the head of the article's display lines (none when the file
// cannot be opened).
RecordNode* load_article(RecordNode* title);
void free_article_lines(RecordNode* head);
