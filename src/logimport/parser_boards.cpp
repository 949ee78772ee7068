// The board list the import learns from the host's unread tour: the
// board numbers and names the board menu and the reload show.
#include <cstring>

#include "core/sjis.h"
#include "logimport/parser.h"
#include "logimport/parser_state.h"

RecordNode* board_list_head = nullptr;
RecordNode* board_list_tail = nullptr;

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
  board_list_tail = new_board_node(board_list_tail);
  if (!board_list_head) board_list_head = board_list_tail;
  BoardRecord* b = board_of(board_list_tail);
  b->number = static_cast<int16_t>(number);
  std::strncpy(b->name, name, sizeof b->name - 1);
  b->name[sizeof b->name - 1] = '\0';
}

// One line of the unread tour: "#", the board number, the name padded
// with " ･" leaders from byte 13, the search result from byte 48.  The
// name keeps the blank before it.  A board already known gets the newer
// name; the mail pseudo-board heads the list and is never matched.
void learn_board(const char* line) {
  int number = static_cast<int>(read_decimal_text(line + 1, 999));
  char name[35];
  int n = 0;
  for (; n < 34 && line[13 + n]; ++n) {
    if (line[13 + n] == ' ' && line[13 + n + 1] == '\xA5') break;
    name[n] = line[13 + n];
  }
  n = whole_characters(name, n);
  name[n] = '\0';
  RecordNode* node = board_list_head ? board_list_head->next : nullptr;
  for (; node; node = node->next) {
    BoardRecord* b = board_of(node);
    if (b->number == number) {
      std::memset(b->name, 0, sizeof b->name);
      std::memcpy(b->name, name, n);
      return;
    }
  }
  if (!board_list_head) append_board(0, " メール");
  append_board(number, name);
}

// Orders the list by number (signed, ascending) by insertion, the head
// (the mail pseudo-board) keeping its place and equal numbers their
// order.  Records exchange their contents, the nodes stay.
void sort_board_list() {
  if (!board_list_head || !board_list_head->next) return;
  for (RecordNode* n = board_list_head->next->next; n; n = n->next) {
    for (RecordNode* c = n; c->prev && c->prev != board_list_head; c = c->prev) {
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
  while (board_list_tail) board_list_tail = drop_board_node(board_list_tail);
  board_list_head = nullptr;
}
