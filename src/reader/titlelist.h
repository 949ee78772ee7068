// The title list.
#pragma once
#include <cstdint>

#include "console/widgets.h"
#include "logimport/titlefile.h"
#include "store/store.h"

struct NetDefinition;

struct TitleCursor {
  RecordNode* current;
  RecordNode* page_top;
  int16_t row;           // 2 .. LINE - 2
  uint16_t index;        // from 1
  int16_t marked_count;
};

// The net whose title list is open (none outside the title list): what
// a lost terminal must still save.
extern NetDefinition* title_list_net;
// Hang-up hook: writes the open title list's writings into the upload
// file, as leaving the title list would.
void save_writings_on_hangup();

// open_offset >= 0: the cursor starts on the title whose text begins
// there in the import's article file, and that article is shown first.
MenuResult browse_titles(NetDefinition* net, char* log_name, int found_logs,
                         long open_offset = -1);
void sort_titles(int order);

// Cursor movements shared by the title list and the article screen.  The
// list is shown in fixed pages of LINE - 3 titles whose tops lie at
// positions 1, 1 + (LINE - 3), ...; every movement keeps that.  Each
// returns true when the page on screen changed (the list must be redrawn).
int title_page_size();
// Number of records in the title list.
int count_titles();
void cursor_to_first(TitleCursor& c);
bool cursor_down(TitleCursor& c);
bool cursor_up(TitleCursor& c);
bool cursor_next_page(TitleCursor& c);
bool cursor_previous_page(TitleCursor& c);
bool cursor_home(TitleCursor& c);
bool cursor_end(TitleCursor& c);
// Rebuilds page top, row and index from the current title after a call
// that may have changed the list (writings appended, current moved);
// an unknown current falls back to the first title.
void cursor_resync(TitleCursor& c);
