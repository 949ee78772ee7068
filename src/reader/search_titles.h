// Searching the title list: titles and their article text, and the
// prompt and screen hooks that the title list and the article screen
// call.
#pragma once
#include "reader/search_match.h"
#include "store/store.h"

struct TitleCursor;
struct ArticleView;

// The first title, going forward in list order from `first` and on from
// the first title after the last, whose title text or article text holds
// the query; at most `count` titles are tried.  None when none does.
// Under the subject scope only a title's subject is looked at, under the
// sender scope only its sender (the handle in the title, the member ID
// on the article's sender row).
RecordNode* find_title_with(const SearchQuery& q, RecordNode* first, int count,
                            SearchScope scope = SearchScope::ALL);

// Forgets the last search (the title list is left).
void forget_search();
// Makes q the last search, as if it had been typed: the archive search
// opens its article at the match, and RETURN on an empty prompt goes on
// from there.
void set_last_search(const SearchQuery& q, SearchScope scope);

// "/" in the title list: asks for a text and moves the cursor to the
// next title that holds it.  true when the list must be redrawn.
bool search_from_title_list(TitleCursor& c);
// "/" in the article screen: asks for a text, shows its next match
// (on in the following articles when this one holds no more).
void search_in_article(ArticleView& v);
// Called after an article has been drawn for the first time: scrolls to
// the first match of the last search.  true when the body was moved.
bool scroll_to_first_match(ArticleView& v);
// Draws the matches of the last search on one shown article line
// (number n from 1, on the row) in the other attribute than the line's.
void draw_line_matches(const ArticleView& v, RecordNode* line, int n, int row, int attr);
// Puts the status line back after a search message, before the next key.
void clear_search_message();
