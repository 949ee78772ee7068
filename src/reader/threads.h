// The thread view of the title list: every board article followed by
// its replies, indented by depth.
#pragma once
#include "store/store.h"

struct TitleCursor;

// true while the title list is shown as threads.
bool thread_view_shown();
// T: puts the list into thread order, or back into index order; the
// cursor stays on the same title.
void toggle_thread_view(TitleCursor& c);
// Rearranges the whole title list into thread order (no drawing).
void build_thread_order();
// Back to index order without drawing anything, when threads are shown.
void leave_thread_view();
// The title text as the list shows it: in thread view a reply's subject
// is indented two blanks per level (at most 4 levels).  buffer holds 80
// bytes; the result is either the record's text or buffer.
const char* shown_title_text(RecordNode* n, char* buffer);
