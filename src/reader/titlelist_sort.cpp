// Sorting the title list by board and article number, and back into
// index order.
#include <algorithm>
#include <memory>
#include <new>

#include "console/screen.h"
#include "console/widgets.h"
#include "core/ends.h"
#include "core/settings.h"
#include "reader/titlelist.h"

// What a sort moves between nodes: everything behind the links.  The
// payloads stay where they are, so no expanded-memory window is mapped.
struct TitleHeader {
  void* record;
  int16_t page;
  uint16_t sequence;
  int16_t article_number;
  int16_t board;
};

namespace {

// Order 0: board, then article number (signed).  Order 1: the sequence,
// which is index order.
bool header_less(const TitleHeader& a, const TitleHeader& b, int order) {
  if (order == 0) {
    if (a.board != b.board) return a.board < b.board;
    return a.article_number < b.article_number;
  }
  return a.sequence < b.sequence;
}

// Writes the progress mark after each record: every tenth record one
// mark at column n / 10 + 33 of row 15; after 240 records the marks start
// again at the left in the other character ("." then "o").
void show_progress(int& n, char& mark) {
  n++;
  if (n % 10 == 0) {
    char text[2] = {mark, '\0'};
    put_text(n / 10 + 33, 15, text, ATTR_NORMAL);
  }
  if (n >= 240) {
    n = 0;
    mark = mark == '.' ? 'o' : '.';
  }
}

}  // namespace

// Sorts the title list in place, stably: records with equal keys keep
// their order.  The headers are sorted in an array and written back into
// the nodes in list order; the links are not touched.
void sort_titles(int order) {
  draw_box(13, 16);
  put_text(22, 14, "ソート中です。しばらくお待ちください", ATTR_NORMAL);
  put_text(22, 15, "Now Sorting", ATTR_NORMAL);

  int count = count_titles();
  if (count < 1) return;
  std::unique_ptr<TitleHeader[]> headers(new (std::nothrow) TitleHeader[count]);
  if (!headers) out_of_memory();
  int i = 0;
  for (RecordNode* n = title_list.head; n && i < count; n = n->next, i++)
    headers[i] = {n->record, n->page, n->sequence, n->article_number, n->board};
  std::stable_sort(headers.get(), headers.get() + count,
                   [order](const TitleHeader& a, const TitleHeader& b) {
                     return header_less(a, b, order);
                   });
  int progress = 0;
  char mark = '.';
  i = 0;
  for (RecordNode* n = title_list.head; n && i < count; n = n->next, i++) {
    n->record = headers[i].record;
    n->page = headers[i].page;
    n->sequence = headers[i].sequence;
    n->article_number = headers[i].article_number;
    n->board = headers[i].board;
    show_progress(progress, mark);
  }
}
