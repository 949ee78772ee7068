// The search prompt on the status line.
#pragma once
#include "reader/search_match.h"

enum SearchAnswer { SEARCH_CANCELLED, SEARCH_NEW, SEARCH_REPEAT };

// Shows "検索:" on row LINE - 1 with what is searched and the key help
// and reads a text into out (SEARCH_TEXT_MAX + 1 bytes); TAB cycles
// scope (全文, 題名, 送信者).  SEARCH_NEW: a text was typed;
// SEARCH_REPEAT: RETURN on an empty line; SEARCH_CANCELLED: ESC.  The
// caller redraws the row.
SearchAnswer read_search_text(char* out, const char* help, SearchScope& scope);
