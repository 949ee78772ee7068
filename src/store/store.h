// Expanded memory and the record lists every in-memory table is built on.
#pragma once
#include <cstdint>

#include "core/record_list.h"
#include "core/settings.h"

// One node of any list.  Inline nodes carry their record in the same
// block (record points just behind the node); placed nodes point at a
// heap block or into the expanded-memory page frame, page telling which
// window (-1: heap).  The three words are used by title nodes only.
struct RecordNode {
  RecordNode* prev;
  RecordNode* next;
  void* record;
  int16_t page;
  uint16_t sequence;        // ordinal, 1, 2, 3 ... in list order
  int16_t article_number;
  int16_t board;
};

// Expanded memory.
extern int16_t ems_handle;
extern uint8_t* ems_frame;
extern uint16_t ems_mapped;
int ems_open();
// Maps the window starting at logical page `page`; the window already
// mapped, the heap (-1) and a closed manager cost one comparison here,
// before every record access.
void ems_map_window(int page);
inline void ems_map(int page) {
  if (page == ems_mapped || page == -1 || ems_handle == -1) return;
  ems_map_window(page);
}
int ems_resize(int pages);
void ems_close();
void ems_forget_mapping();

// Placement state.
extern uint16_t next_member_offset;
extern uint16_t next_title_offset;

// The size of the record each list's nodes hold; every record type
// asserts that it has this size.
// (NET_RECORD_SIZE: core/settings.h, beside NetDefinition.)
constexpr int LOG_RECORD_SIZE = 264;
constexpr int BOARD_RECORD_SIZE = 38;
constexpr int MEMBER_RECORD_SIZE = 18;
constexpr int TITLE_RECORD_SIZE = 102;
constexpr int LINE_RECORD_SIZE = 84;
constexpr uint16_t MEMBER_AREA_START = 29920;

RecordNode* new_net_node(RecordNode* tail);
RecordNode* drop_last_net_node(RecordNode* node);
void* alloc_net_record();

RecordNode* new_log_node(RecordNode* tail);
RecordNode* drop_log_node(RecordNode* node);
RecordNode* new_board_node(RecordNode* tail);
RecordNode* drop_board_node(RecordNode* node);
// Where a member-shaped list lives: from window 0 on (the member
// table), or on the heap alone (change lists, stand-alone records).
enum class MemberPlacement { WINDOW_FIRST, HEAP_ONLY };
RecordNode* new_member_node(RecordNode* tail, MemberPlacement placement);
// Counts every member-shaped node ever dropped, so that an index over
// such a list can tell that it may hold a freed node.
extern uint32_t member_nodes_dropped;
RecordNode* drop_member_node(RecordNode* node);
RecordNode* new_title_node(RecordNode* tail);
// new_title_node without the zero fill of a record in the frame (a heap
// record still comes zeroed), its window mapped: for a caller that
// writes every byte of the record at once, before anything reads it.
RecordNode* place_title_node(RecordNode* tail);
// Zero-fills a title record (what new_title_node does after placing).
void zero_title_record(void* record);
RecordNode* drop_title_node(RecordNode* node);
RecordNode* new_line_node(RecordNode* tail);
RecordNode* drop_line_node(RecordNode* node);

// A net node's record (window 0 when it lies in the frame).
struct NetDefinition;
inline NetDefinition* net_of(RecordNode* n) {
  if (n->page != -1) ems_map(0);
  return static_cast<NetDefinition*>(n->record);
}
