// The board list the import learns from the host's unread tour: the
// board numbers and names the board menu and the reload show.
#include <cstring>

#include "core/sjis.h"
#include "logimport/parser.h"
#include "logimport/parser_state.h"

RecordList board_list;

namespace {

// Length of text[0..length) without a double-byte character cut in two
// at its end.
int whole_characters(const char* text, int length) {
  int i = 0;
  while (i < length) {
    if (sjis_is_lead(static_cast<unsigned char>(text[i]))) {
      if (i + 1 >= length) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i < length ? i : length;
}

}  // namespace

// Appends {number, name} at the end of the board list.
void append_board(int number, const char* name) {
  board_list.tail = new_board_node(board_list.tail);
  if (!board_list.head) board_list.head = board_list.tail;
  BoardRecord* b = board_of(board_list.tail);
  b->number = static_cast<int16_t>(number);
  std::strncpy(b->name, name, sizeof b->name - 1);
  b->name[sizeof b->name - 1] = '\0';
}

namespace {

// The length of the board name at p: up to `width` bytes, ending before
// a zero byte and before the first " ･" (a blank and the half-width
// middle dot 0xA5) that starts inside it.  The dots are found with
// memchr; most names hold none, and the first one found is the leader.
// p[width] is still a byte of the line or its terminating zero.
int leader_cut(const char* p, int width) {
  const void* zero = std::memchr(p, '\0', static_cast<size_t>(width));
  int limit = zero ? static_cast<int>(static_cast<const char*>(zero) - p) : width;
  // A dot at k (1 <= k <= limit) after a blank cuts the name at k - 1;
  // p[limit] is the zero or the byte after the width.
  const char* from = p + 1;
  const char* end = p + limit + 1;
  while (from < end) {
    const void* dot = std::memchr(from, '\xA5', static_cast<size_t>(end - from));
    if (!dot) break;
    const char* d = static_cast<const char*>(dot);
    if (d[-1] == ' ') return static_cast<int>(d - 1 - p);
    from = d + 1;
  }
  return limit;
}

}  // namespace

// One line of the unread tour: "#", the board number, the name padded
// with " ･" leaders from byte 13, the search result from byte 48.  The
// name keeps the blank before it.  A board already known gets the newer
// name; the mail pseudo-board heads the list and is never matched.
void learn_board(const char* line, int length) {
  int number = length > 1 ? static_cast<int>(decimal_in(line + 1, static_cast<size_t>(length - 1), 999)) : 0;
  char name[35];
  int n = length > 13 ? leader_cut(line + 13, length - 13 < 34 ? length - 13 : 34) : 0;
  std::memcpy(name, line + 13, static_cast<size_t>(n));
  n = whole_characters(name, n);
  name[n] = '\0';
  RecordNode* node = board_list.head ? board_list.head->next : nullptr;
  for (; node; node = node->next) {
    BoardRecord* b = board_of(node);
    if (b->number == number) {
      std::memset(b->name, 0, sizeof b->name);
      std::memcpy(b->name, name, n);
      return;
    }
  }
  if (!board_list.head) append_board(0, " メール");
  append_board(number, name);
}

// Orders the list by number (signed, ascending) by insertion, the head
// (the mail pseudo-board) keeping its place and equal numbers their
// order.  Records exchange their contents, the nodes stay.
void sort_board_list() {
  if (!board_list.head || !board_list.head->next) return;
  for (RecordNode* n = board_list.head->next->next; n; n = n->next) {
    for (RecordNode* c = n; c->prev && c->prev != board_list.head; c = c->prev) {
      BoardRecord* before = board_of(c->prev);
      BoardRecord* here = board_of(c);
      if (before->number <= here->number) break;
      BoardRecord swap = *before;
      *before = *here;
      *here = swap;
    }
  }
}

// Releases the whole board list, from its tail.
void free_board_list() {
  while (board_list.tail) board_list.tail = drop_board_node(board_list.tail);
  board_list.head = nullptr;
}
