// Title cursor arithmetic: which title is current, which title tops the
// page, and on which row the current title stands.
//
// Pages hold LINE - 3 titles (rows 2 to LINE - 2) and always start at
// positions 1, 1 + (LINE - 3), 1 + 2 (LINE - 3) ...  The moves below keep
// that invariant; the page-back move relies on it.
#include "reader/titlelist.h"

#include "core/settings.h"

// Titles per page: rows 2 to LINE - 2.
int title_page_size() {
  return settings.LINE > 4 ? settings.LINE - 3 : 1;
}

// Counts the records of the title list (the list is the truth; the
// shared counter may lag behind a broken index).
int count_titles() {
  int n = 0;
  for (RecordNode* t = title_list.head; t; t = t->next) n++;
  return n;
}

namespace {

// Walks back at most steps titles from t (stops at the first title).
RecordNode* back_by(RecordNode* t, int steps) {
  while (t && steps > 0 && t->prev) {
    t = t->prev;
    steps--;
  }
  return t;
}

}  // namespace

// Cursor on the first title, page 1, row 2.
void cursor_to_first(TitleCursor& c) {
  c.current = title_list.head;
  c.page_top = title_list.head;
  c.row = 2;
  c.index = 1;
}

// One title down; past the page's last row the next page starts.
bool cursor_down(TitleCursor& c) {
  if (!c.current || !c.current->next) return false;
  c.current = c.current->next;
  c.row++;
  c.index++;
  if (c.row >= title_page_size() + 2) {
    c.page_top = c.current;
    c.row = 2;
    return true;
  }
  return false;
}

// One title up; above row 2 the previous page is shown with the current
// title on its last row.
bool cursor_up(TitleCursor& c) {
  if (!c.current || !c.current->prev) return false;
  c.current = c.current->prev;
  c.row--;
  c.index--;
  if (c.row <= 1) {
    c.page_top = back_by(c.current, title_page_size() - 1);
    c.row = title_page_size() + 1;
    return true;
  }
  return false;
}

// The page after this one, current title on its top (SHIFT+down).
bool cursor_next_page(TitleCursor& c) {
  if (!c.page_top || !c.current) return false;
  RecordNode* next_top = c.page_top;
  for (int i = 0; i < title_page_size() && next_top; i++) next_top = next_top->next;
  if (!next_top) return false;
  while (c.current != next_top && c.current->next) {
    c.current = c.current->next;
    c.index++;
  }
  c.page_top = next_top;
  c.row = 2;
  return true;
}

// The page before this one, current title on its top (SHIFT+up).
bool cursor_previous_page(TitleCursor& c) {
  if (!c.page_top || !c.page_top->prev || !c.current) return false;
  RecordNode* top = back_by(c.page_top, title_page_size());
  while (c.current != top && c.current->prev) {
    c.current = c.current->prev;
    c.index--;
  }
  c.page_top = top;
  c.row = 2;
  return true;
}

// The first title (ROLL UP).
bool cursor_home(TitleCursor& c) {
  if (!c.current || !c.current->prev) return false;
  cursor_to_first(c);
  return true;
}

// The last title, on the last page as the fixed paging puts it
// (ROLL DOWN).
bool cursor_end(TitleCursor& c) {
  if (!c.current || !c.current->next) return false;
  int count = count_titles();
  int size = title_page_size();
  int k = count % size;
  if (k == 0) k = size;
  c.current = title_list.tail;
  c.index = static_cast<uint16_t>(count);
  c.row = static_cast<int16_t>(k + 1);
  c.page_top = back_by(title_list.tail, k - 1);
  return true;
}

// Finds the current title's position again and rebuilds the rest.
void cursor_resync(TitleCursor& c) {
  int position = 0;
  RecordNode* found = nullptr;
  for (RecordNode* t = title_list.head; t; t = t->next) {
    position++;
    if (t == c.current) {
      found = t;
      break;
    }
  }
  if (!found) {
    cursor_to_first(c);
    return;
  }
  int size = title_page_size();
  int on_page = (position - 1) % size;
  c.index = static_cast<uint16_t>(position);
  c.row = static_cast<int16_t>(on_page + 2);
  c.page_top = back_by(found, on_page);
}
