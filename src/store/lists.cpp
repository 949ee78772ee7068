// The record lists and the rule that places their records.
//
// Inline nodes carry their record in the same heap block.  Placed nodes
// point at a heap block (page -1) or into the expanded-memory frame:
// nets and members share window 0 (nets from offset 0 in steps of 1360,
// members from 29920 in steps of 18), titles get windows of their own
// from page 4 on, 642 to a window.
#include <cstdlib>
#include <cstring>

#include "core/ends.h"
#include "core/settings.h"
#include "store/node_pool.h"
#include "store/store.h"


uint16_t next_member_offset = MEMBER_AREA_START;
uint16_t next_title_offset = 0;

namespace {

constexpr int TITLES_PER_WINDOW = 642;
constexpr uint16_t MEMBER_AREA_LAST = 65499;  // a tail at or past it ends the window

void* checked_calloc(size_t size) {
  void* p = calloc(1, size);
  if (!p) out_of_memory();
  return p;
}

/* A new node linked behind tail: inline nodes are one heap block with
 * their record; placed nodes (inline_size 0) come from the node blocks. */
RecordNode* new_node(RecordNode* tail, size_t inline_size) {
  auto* node = inline_size ? static_cast<RecordNode*>(checked_calloc(sizeof(RecordNode) + inline_size))
                           : pool_node_alloc();
  node->prev = tail;
  node->page = -1;
  if (inline_size) node->record = node + 1;
  if (tail) tail->next = node;
  return node;
}

/* Unlinks and frees the last node of a list; returns the new tail. */
RecordNode* drop_last(RecordNode* node, bool placed) {
  if (!node) return nullptr;
  RecordNode* prev = node->prev;
  if (prev) prev->next = nullptr;
  if (placed) {
    if (node->page == -1) free(node->record);
    pool_node_free(node);
  } else {
    free(node);
  }
  return prev;
}

}  // namespace

/* Zero-fills a title record. */
void zero_title_record(void* record) { memset(record, 0, TITLE_RECORD_SIZE); }

namespace {

size_t frame_offset(const void* record) {
  return (size_t)(static_cast<const uint8_t*>(record) - ems_frame);
}

}  // namespace

/* A net record goes to window 0 behind the last one (when expanded
 * memory is in use) or to the heap, and gets the defaults of a new net
 * block. */
RecordNode* new_net_node(RecordNode* tail) {
  RecordNode* node = new_node(tail, 0);
  size_t offset = 0;
  bool in_frame = ems_handle != -1;
  if (in_frame && tail) {
    if (tail->page != 0) {
      in_frame = false;
    } else {
      offset = frame_offset(tail->record) + NET_RECORD_SIZE;
      if (offset + NET_RECORD_SIZE > MEMBER_AREA_START) in_frame = false;
    }
  }
  if (in_frame) {
    ems_map(0);
    node->record = ems_frame + offset;
    node->page = 0;
    memset(node->record, 0, NET_RECORD_SIZE);
  } else {
    node->record = checked_calloc(NET_RECORD_SIZE);
    node->page = -1;
  }
  set_net_defaults(static_cast<NetDefinition*>(node->record));
  return node;
}

RecordNode* drop_last_net_node(RecordNode* node) { return drop_last(node, true); }

void* alloc_net_record() { return checked_calloc(NET_RECORD_SIZE); }

RecordNode* new_log_node(RecordNode* tail) {
  RecordNode* node = new_node(tail, LOG_RECORD_SIZE);
  static_cast<char*>(node->record)[0] = ' ';
  return node;
}

/* Removes a node of the log list: the head (its follower becomes the
 * head and is returned) or the last node (its predecessor is returned). */
RecordNode* drop_log_node(RecordNode* node) {
  if (!node) return nullptr;
  RecordNode* result;
  if (!node->prev) {
    result = node->next;
    if (result) result->prev = nullptr;
  } else {
    result = node->prev;
    result->next = nullptr;
  }
  free(node);
  return result;
}

RecordNode* new_board_node(RecordNode* tail) { return new_node(tail, BOARD_RECORD_SIZE); }
RecordNode* drop_board_node(RecordNode* node) { return drop_last(node, false); }
RecordNode* new_line_node(RecordNode* tail) { return new_node(tail, LINE_RECORD_SIZE); }
RecordNode* drop_line_node(RecordNode* node) { return drop_last(node, false); }

/* Member-shaped records: the member table starts in window 0 at 29920
 * and continues on the heap once the window is full; lists started
 * HEAP_ONLY stay on the heap. */
RecordNode* new_member_node(RecordNode* tail, MemberPlacement placement) {
  RecordNode* node = new_node(tail, 0);
  int page = -1;
  if (!tail) {
    if (ems_handle != -1 && placement == MemberPlacement::WINDOW_FIRST) {
      next_member_offset = MEMBER_AREA_START;
      page = 0;
    }
  } else if (tail->page == 0 && frame_offset(tail->record) < MEMBER_AREA_LAST) {
    next_member_offset = (uint16_t)(frame_offset(tail->record) + MEMBER_RECORD_SIZE);
    page = 0;
  }
  if (page == 0) {
    ems_map(0);
    node->record = ems_frame + next_member_offset;
    memset(node->record, 0, MEMBER_RECORD_SIZE);
  } else {
    node->record = checked_calloc(MEMBER_RECORD_SIZE);
  }
  node->page = (int16_t)page;
  static_cast<char*>(node->record)[0] = ' ';
  return node;
}

uint32_t member_nodes_dropped = 0;

RecordNode* drop_member_node(RecordNode* node) {
  if (node) member_nodes_dropped++;
  return drop_last(node, true);
}

/* Title records: window after window from page 4, each grown onto the
 * handle first; when the handle cannot grow, this record and every later
 * one of the list go to the heap.  The slot follows the tail's own slot,
 * so a dropped last title gives its place back and a list whose owner
 * numbers its titles oddly still never crosses a window's end.  Only
 * places the record (its window mapped); new_title_node zero-fills it. */
RecordNode* place_title_node(RecordNode* tail) {
  RecordNode* node = new_node(tail, 0);
  int page = -1;
  if (!tail) {
    if (ems_handle != -1 && ems_resize(8) == 0) {
      page = 4;
      next_title_offset = 0;
    }
  } else if (tail->page != -1) {
    page = tail->page;
    size_t slot = frame_offset(tail->record) / TITLE_RECORD_SIZE;
    if (slot + 1 >= TITLES_PER_WINDOW) {
      page += 4;
      if (ems_resize(page + 4) == 0) {
        next_title_offset = 0;
      } else {
        page = -1;
      }
    } else {
      next_title_offset = (uint16_t)((slot + 1) * TITLE_RECORD_SIZE);
    }
  }
  if (page != -1) {
    ems_map(page);
    node->record = ems_frame + next_title_offset;
  } else {
    node->record = checked_calloc(TITLE_RECORD_SIZE);
  }
  node->page = (int16_t)page;
  return node;
}

RecordNode* new_title_node(RecordNode* tail) {
  RecordNode* node = place_title_node(tail);
  if (node->page != -1) zero_title_record(node->record);  // a heap record came zeroed
  return node;
}

RecordNode* drop_title_node(RecordNode* node) { return drop_last(node, true); }
