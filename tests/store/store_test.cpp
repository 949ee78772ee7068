/*
 * Checks where list records are placed: in windows of expanded memory seen through ems_frame, or
 * on the heap, which a page of -1 marks. The Ems tests compare emm_calls before and after a step
 * to tell a real mapping from one that was skipped. The Records tests grow a list by handing its
 * tail to the next allocation, then look at page and offset. The manager is shared state, so tests
 * that depend on it first call open_manager or ems_close.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/emm.h"
#include "store/store.h"

namespace {

// Starts a test with a fresh manager of the given kind.
void open_manager(bool installed, int version, int pages) {
  // The old manager is closed before its settings change. Mapping window 0 at the end gives each
  // test a known starting point, which AForgottenMappingMapsForReal depends on.
  ems_close();
  emm_configure(installed, version, pages);
  ems_open();
  ems_map(0);
}

// Meaningful only for a record in expanded memory; for one with page -1 the difference has no
// sense.
size_t offset_of(RecordNode* n) { return (size_t)(static_cast<uint8_t*>(n->record) - ems_frame); }

// Each drop function passed here returns the new tail, and null after the last node, which ends
// the loop.
template <typename Drop>
void free_list(RecordNode* tail, Drop drop) {
  while (tail) tail = drop(tail);
}

}  // namespace

// The handle is -1 whenever opening fails: for version 0x32, for no manager at all, or for too few
// pages.
TEST(Ems, OpensVersionFourOnly) {
  open_manager(true, 0x40, 64);
  EXPECT_NE(ems_handle, -1);
  open_manager(true, 0x32, 64);
  EXPECT_EQ(ems_handle, -1);
  open_manager(false, 0x40, 64);
  EXPECT_EQ(ems_handle, -1);
  open_manager(true, 0x40, 2);  // no room for the first window
  EXPECT_EQ(ems_handle, -1);
}

// A manager is configured but ems_open is not called, so mapping and resizing must return without
// reaching it.
TEST(Ems, WithoutItNothingIsCalled) {
  ems_close();
  emm_configure(true, 0x40, 64);
  long before = emm_calls();
  ems_map(0);
  ems_map(4);
  EXPECT_EQ(ems_resize(8), -1);
  ems_close();
  EXPECT_EQ(emm_calls(), before);
}

TEST(Ems, AForgottenMappingMapsForReal) {
  open_manager(true, 0x40, 64);
  long before = emm_calls();
  ems_map(0);
  EXPECT_EQ(emm_calls(), before);  // already mapped
  ems_forget_mapping();
  ems_map(0);
  EXPECT_EQ(emm_calls(), before + 1);
}

TEST(Ems, DataIsOnlyWhereTheMappingSaysItIs) {
  open_manager(true, 0x40, 64);
  // Twelve pages give windows of four pages starting at 0, 4 and 8; the test uses the last two.
  ASSERT_EQ(ems_resize(12), 0);
  ems_map(4);
  strcpy(reinterpret_cast<char*>(ems_frame), "window 4");
  ems_map(8);
  EXPECT_STRNE(reinterpret_cast<char*>(ems_frame), "window 4");
  strcpy(reinterpret_cast<char*>(ems_frame), "window 8");
  ems_map(4);
  EXPECT_STREQ(reinterpret_cast<char*>(ems_frame), "window 4");
}

// Shrinking to 8 pages takes away pages 8 to 11. Growing back must not revive the remembered
// mapping, so asking for window 8 again costs one real call.
TEST(Ems, AShrunkWindowIsMappedAgainAfterGrowing) {
  open_manager(true, 0x40, 64);
  ASSERT_EQ(ems_resize(12), 0);
  ems_map(8);
  ASSERT_EQ(ems_resize(8), 0);
  ASSERT_EQ(ems_resize(12), 0);
  long before = emm_calls();
  ems_map(8);
  EXPECT_EQ(emm_calls(), before + 1);
}

// Window 0 holds 1978 member records from MEMBER_AREA_START on; numbers 1979 and 1980 go to the
// heap. The list itself stays one chain across the change.
TEST(Records, MemberPlacementWithExpandedMemory) {
  open_manager(true, 0x40, 64);
  RecordNode* head = nullptr;
  RecordNode* tail = nullptr;
  for (int i = 1; i <= 1980; i++) {
    tail = new_member_node(tail, MemberPlacement::WINDOW_FIRST);
    if (!head) head = tail;
    EXPECT_EQ(static_cast<char*>(tail->record)[0], ' ');
    if (i == 1) {
      EXPECT_EQ(tail->page, 0);
      EXPECT_EQ(offset_of(tail), MEMBER_AREA_START);
    }
    if (i == 1978) {
      EXPECT_EQ(tail->page, 0);
      EXPECT_EQ(offset_of(tail), MEMBER_AREA_START + MEMBER_RECORD_SIZE * 1977u);
    }
    if (i >= 1979) { EXPECT_EQ(tail->page, -1) << i; }
  }
  int n = 0;
  for (RecordNode* p = head; p; p = p->next) n++;
  EXPECT_EQ(n, 1980);  // one chain from head to tail
  free_list(tail, drop_member_node);

  // Placement follows the list: after a heap record, even WINDOW_FIRST stays on the heap, although
  // window 0 has just been emptied.
  RecordNode* heap_list = new_member_node(nullptr, MemberPlacement::HEAP_ONLY);
  EXPECT_EQ(heap_list->page, -1);
  RecordNode* second = new_member_node(heap_list, MemberPlacement::WINDOW_FIRST);
  EXPECT_EQ(second->page, -1);
  free_list(second, drop_member_node);
}

// A window is four pages of 16 KB, 65536 bytes. 642 titles of 102 bytes take 65484, and one more
// would need 65586, so number 643 opens the window at page 8.
TEST(Records, TitlePlacementWindowAfterWindow) {
  open_manager(true, 0x40, 64);
  RecordNode* tail = nullptr;
  for (int i = 1; i <= 643; i++) {
    tail = new_title_node(tail);
    tail->sequence = (uint16_t)i;
    if (i == 1) { EXPECT_EQ(offset_of(tail), 0u); }
    if (i <= 642) { EXPECT_EQ(tail->page, 4) << i; }
    if (i == 642) { EXPECT_EQ(offset_of(tail), 641u * 102); }
  }
  EXPECT_EQ(tail->page, 8);
  EXPECT_EQ(offset_of(tail), 0u);
  // Dropping the last title gives its slot back to the next one.
  RecordNode* before = tail->prev;
  // The predecessor was saved beforehand because the dropped node may no longer be read.
  tail = drop_title_node(tail);
  EXPECT_EQ(tail, before);
  tail = new_title_node(tail);
  EXPECT_EQ(tail->page, 8);
  EXPECT_EQ(offset_of(tail), 0u);
  free_list(tail, drop_title_node);
}

// With 8 pages, title 643 needs a window that cannot be added. Numbers 644 and 645 show that the
// list then stays on the heap.
TEST(Records, AFailedResizeSendsTheRestToTheHeap) {
  open_manager(true, 0x40, 8);  // room for window 0 and one title window
  RecordNode* tail = nullptr;
  for (int i = 1; i <= 645; i++) {
    tail = new_title_node(tail);
    tail->sequence = (uint16_t)i;
    if (i == 642) { EXPECT_EQ(tail->page, 4); }
    if (i >= 643) { EXPECT_EQ(tail->page, -1) << i; }
  }
  free_list(tail, drop_title_node);

  open_manager(true, 0x40, 4);  // not even the first title window
  tail = new_title_node(nullptr);
  EXPECT_EQ(tail->page, -1);
  free_list(tail, drop_title_node);
}

TEST(Records, WithoutExpandedMemoryEverythingIsOnTheHeap) {
  ems_close();
  RecordNode* t = new_title_node(nullptr);
  RecordNode* m = new_member_node(nullptr, MemberPlacement::WINDOW_FIRST);
  RecordNode* n = new_net_node(nullptr);
  EXPECT_EQ(t->page, -1);
  EXPECT_EQ(m->page, -1);
  EXPECT_EQ(n->page, -1);
  drop_title_node(t);
  drop_member_node(m);
  drop_last_net_node(n);
}

// Net records lie 1360 bytes apart. After the second is dropped, the next one takes the same
// offset again.
TEST(Records, NetRecordsFollowTheLastOne) {
  open_manager(true, 0x40, 64);
  RecordNode* a = new_net_node(nullptr);
  RecordNode* b = new_net_node(a);
  EXPECT_EQ(offset_of(a), 0u);
  EXPECT_EQ(offset_of(b), 1360u);
  // A dropped net frees its slot for the next one.
  EXPECT_EQ(drop_last_net_node(b), a);
  EXPECT_EQ(a->next, nullptr);
  RecordNode* c = new_net_node(a);
  EXPECT_EQ(offset_of(c), 1360u);
  free_list(c, drop_last_net_node);
}

// Dropping a node returns a neighbour: normally the one before it, but the one after it when the
// head of a log list goes. Dropping the only node, or a null board node, returns null.
TEST(Records, DroppingNodes) {
  EXPECT_EQ(drop_board_node(new_board_node(nullptr)), nullptr);
  EXPECT_EQ(drop_line_node(new_line_node(nullptr)), nullptr);
  EXPECT_EQ(drop_log_node(new_log_node(nullptr)), nullptr);
  EXPECT_EQ(drop_board_node(nullptr), nullptr);
  // The head of a log list: the second node becomes the head.
  RecordNode* a = new_log_node(nullptr);
  RecordNode* b = new_log_node(a);
  RecordNode* c = new_log_node(b);
  EXPECT_EQ(static_cast<char*>(a->record)[0], ' ');
  RecordNode* head = drop_log_node(a);
  EXPECT_EQ(head, b);
  // The new head must not keep a link to the node that was freed.
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(drop_log_node(c), b);
  EXPECT_EQ(b->next, nullptr);
  drop_log_node(b);
}
