// Thread order.  A reply is a board article whose subject begins with
// the host's reply mark "Res [#n]" (n the article replied to, on the
// same board), or one of the member's own replies (which name board and
// article in their kind field).  Each article is followed by its
// replies; threads, and replies among themselves, stand in the order of
// the board sort (board, then article number, then index order).  A
// reply whose article is not in the list starts a thread of its own;
// mail, listings and writings stand where the board sort puts them.
#include "reader/threads.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "logimport/titlefile.h"
#include "reader/titlelist.h"

namespace {

constexpr int MAX_DEPTH = 4;
constexpr int SUBJECT_COLUMN = 42;        // board articles
constexpr int WRITING_TEXT_COLUMN = 17;   // own writings

bool threads_on = false;
// Depth of each title in thread view, by its sequence.
std::vector<uint8_t> depth_by_sequence;

// What a reorder moves between nodes (everything behind the links).
struct Header {
  void* record;
  int16_t page;
  uint16_t sequence;
  int16_t article_number;
  int16_t board;
};

std::vector<Header> gather_headers() {
  std::vector<Header> h;
  for (RecordNode* n = title_list.head; n; n = n->next)
    h.push_back({n->record, n->page, n->sequence, n->article_number, n->board});
  return h;
}

void store_headers(const std::vector<Header>& h) {
  size_t i = 0;
  for (RecordNode* n = title_list.head; n && i < h.size(); n = n->next, i++) {
    n->record = h[i].record;
    n->page = h[i].page;
    n->sequence = h[i].sequence;
    n->article_number = h[i].article_number;
    n->board = h[i].board;
  }
}

// A decimal number in text[from, from + width), blanks skipped; -1 when
// there are no digits.
long number_in(const char* text, size_t length, size_t from, size_t width) {
  long v = -1;
  for (size_t i = from; i < from + width && i < length; i++) {
    char c = text[i];
    if (c == ' ' && v < 0) continue;
    if (c < '0' || c > '9') break;
    v = (v < 0 ? 0 : v * 10) + (c - '0');
    if (v > 99999) return -1;
  }
  return v;
}

// The article a board article's subject replies to ("Res [#n]"), -1
// for none.
long reply_mark_target(const char* text, size_t length) {
  static const char MARK[] = "Res [#";
  size_t m = sizeof MARK - 1;
  if (length < SUBJECT_COLUMN + m + 2) return -1;
  if (std::memcmp(text + SUBJECT_COLUMN, MARK, m) != 0) return -1;
  size_t i = SUBJECT_COLUMN + m;
  long v = 0;
  size_t digits = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 6) {
    v = v * 10 + (text[i] - '0');
    i++;
    digits++;
  }
  if (digits == 0 || i >= length || text[i] != ']') return -1;
  return v;
}

uint32_t article_key(long board, long number) {
  return static_cast<uint32_t>(board & 0xFFFF) << 16 | static_cast<uint32_t>(number & 0xFFFF);
}

// The board sort's order, index order for equal keys.
bool board_sort_less(const Header& a, const Header& b) {
  if (a.board != b.board) return a.board < b.board;
  if (a.article_number != b.article_number) return a.article_number < b.article_number;
  return a.sequence < b.sequence;
}

bool index_less(const Header& a, const Header& b) { return a.sequence < b.sequence; }

}  // namespace

bool thread_view_shown() { return threads_on; }

// Index order first; then every title's parent; then the titles in
// board-sort order, each appended to its parent's replies or to the
// threads; then one walk through the threads gives the order and the
// depths.  Parents of host replies must have a smaller article number,
// so the links can never go round in a circle.
void build_thread_order() {
  std::vector<Header> h = gather_headers();
  std::sort(h.begin(), h.end(), index_less);
  size_t count = h.size();
  std::vector<int> parent(count, -1);
  std::unordered_map<uint32_t, int> articles;
  articles.reserve(count * 2);
  std::vector<int> type(count);
  RecordNode probe{};
  for (size_t i = 0; i < count; i++) {
    probe.record = h[i].record;
    probe.page = h[i].page;
    type[i] = title_kind(title_of(&probe)->type_code);
    if (type[i] == TITLE_BOARD_ARTICLE)
      articles.emplace(article_key(h[i].board, h[i].article_number), static_cast<int>(i));
  }
  for (size_t i = 0; i < count; i++) {
    probe.record = h[i].record;
    probe.page = h[i].page;
    const char* text = title_of(&probe)->title_text;
    size_t length = strnlen(text, sizeof title_of(&probe)->title_text);
    long board = -1, target = -1;
    if (type[i] == TITLE_BOARD_ARTICLE) {
      board = h[i].board;
      target = reply_mark_target(text, length);
      if (target >= h[i].article_number) target = -1;
    } else if (type[i] == TITLE_PLAIN_REPLY || type[i] == TITLE_REPLY) {
      board = number_in(text, length, 7, 2);
      target = number_in(text, length, 12, 4);
    }
    if (board < 0 || target < 0) continue;
    auto found = articles.find(article_key(board, target));
    if (found != articles.end() && found->second != static_cast<int>(i))
      parent[i] = found->second;
  }
  std::vector<int> order(count);
  for (size_t i = 0; i < count; i++) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&h](int a, int b) { return board_sort_less(h[a], h[b]); });
  // replies are chained last first, which is the order the walk below
  // puts them on its stack
  std::vector<int> first_child(count, -1), next_sibling(count, -1);
  std::vector<int> roots;
  for (int i : order) {
    int p = parent[i];
    if (p < 0) {
      roots.push_back(i);
    } else {
      next_sibling[i] = first_child[p];
      first_child[p] = i;
    }
  }
  std::vector<Header> shown;
  shown.reserve(count);
  uint16_t highest = 0;
  for (const Header& x : h) highest = std::max(highest, x.sequence);
  depth_by_sequence.assign(static_cast<size_t>(highest) + 1, 0);
  std::vector<std::pair<int, int>> stack;
  for (int r : roots) {
    stack.push_back({r, 0});
    while (!stack.empty()) {
      auto [i, depth] = stack.back();
      stack.pop_back();
      shown.push_back(h[i]);
      depth_by_sequence[h[i].sequence] = static_cast<uint8_t>(std::min(depth, MAX_DEPTH));
      for (int k = first_child[i]; k >= 0; k = next_sibling[k]) stack.push_back({k, depth + 1});
    }
  }
  store_headers(shown);
  threads_on = true;
}

void leave_thread_view() {
  if (!threads_on) return;
  std::vector<Header> h = gather_headers();
  std::stable_sort(h.begin(), h.end(), index_less);
  store_headers(h);
  threads_on = false;
  depth_by_sequence.clear();
}

// The title under the cursor is found again by its record after the
// reorder.
void toggle_thread_view(TitleCursor& c) {
  void* record = c.current ? c.current->record : nullptr;
  if (threads_on) leave_thread_view();
  else build_thread_order();
  for (RecordNode* n = title_list.head; n; n = n->next)
    if (n->record == record) {
      c.current = n;
      break;
    }
  cursor_resync(c);
}

// Inserts the indent where the subject begins: column 42 for a board
// article, 17 (after the kind field) for an own reply.  The line keeps
// to 79 bytes, a double-byte character at the cut left out whole.
const char* shown_title_text(RecordNode* n, char* buffer) {
  TitleRecord* t = title_of(n);
  if (!threads_on || n->sequence >= depth_by_sequence.size()) return t->title_text;
  int depth = depth_by_sequence[n->sequence];
  if (depth == 0) return t->title_text;
  int type = title_kind(t->type_code);
  size_t column = type == TITLE_BOARD_ARTICLE ? SUBJECT_COLUMN : WRITING_TEXT_COLUMN;
  size_t length = strnlen(t->title_text, sizeof t->title_text);
  if (column > length) column = length;
  std::string out(t->title_text, column);
  out.append(static_cast<size_t>(depth) * 2, ' ');
  for (size_t i = column; i < length;) {
    unsigned char b = static_cast<unsigned char>(t->title_text[i]);
    size_t w = (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < length) ? 2 : 1;
    if (out.size() + w > 79) break;
    out.append(t->title_text + i, w);
    i += w;
  }
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return buffer;
}
