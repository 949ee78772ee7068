#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/emm.h"
#include "store/node_pool.h"
#include "store/store.h"

namespace {

size_t offset_of(RecordNode* n) { return (size_t)(static_cast<uint8_t*>(n->record) - ems_frame); }

}  // namespace

// Nodes come zero-filled, apart, and each inside one block.
TEST(NodeBlocks, NodesAreZeroAndApart) {
  long before = pool_blocks_held();
  std::vector<RecordNode*> nodes;
  for (int i = 0; i < 2000; i++) {
    RecordNode* n = pool_node_alloc();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(n);
    for (size_t k = 0; k < sizeof(RecordNode); k++) ASSERT_EQ(b[k], 0) << i;
    uintptr_t a = reinterpret_cast<uintptr_t>(n);
    EXPECT_EQ(a / NODE_BLOCK_BYTES, (a + sizeof(RecordNode) - 1) / NODE_BLOCK_BYTES);
    n->prev = n;  // dirty it: the next user must still get zeros
    n->sequence = 0xFFFF;
    nodes.push_back(n);
  }
  for (size_t i = 1; i < nodes.size(); i++) EXPECT_NE(nodes[i], nodes[i - 1]);
  EXPECT_GT(pool_blocks_held(), before);
  while (!nodes.empty()) {
    pool_node_free(nodes.back());
    nodes.pop_back();
  }
  // At most the block being filled is kept.
  EXPECT_LE(pool_blocks_held(), before + 1);
  RecordNode* again = pool_node_alloc();
  EXPECT_EQ(again->prev, nullptr);
  EXPECT_EQ(again->sequence, 0);
  pool_node_free(again);
}

// Freed from the tail, a list gives its slots back for the next list;
// freed from the head (or in any order) its blocks still all go.
TEST(NodeBlocks, FreeingFromTheTailOrTheHead) {
  ems_close();
  RecordNode* tail = nullptr;
  for (int i = 0; i < 5000; i++) tail = new_member_node(tail, MemberPlacement::HEAP_ONLY);
  RecordNode* last = tail;
  long held = pool_blocks_held();
  RecordNode* t = drop_member_node(tail);
  RecordNode* refill = new_member_node(t, MemberPlacement::HEAP_ONLY);
  EXPECT_EQ(refill, last);  // the tail's slot is used again
  EXPECT_EQ(refill->prev, t);
  EXPECT_EQ(refill->next, nullptr);
  EXPECT_EQ(pool_blocks_held(), held);
  while (refill) refill = drop_member_node(refill);
  long after_tail = pool_blocks_held();

  std::vector<RecordNode*> nodes;
  for (int i = 0; i < 5000; i++) nodes.push_back(pool_node_alloc());
  EXPECT_GT(pool_blocks_held(), after_tail);
  for (RecordNode* n : nodes) pool_node_free(n);  // oldest first
  EXPECT_LE(pool_blocks_held(), after_tail);
  EXPECT_LE(pool_blocks_held(), 1);
}

// A title list on node blocks keeps the frame placement: 642 records
// a window from page 4, offsets in steps of 102, and a long list freed
// and read again lands on the same pages and offsets.
TEST(NodeBlocks, TitlePlacementUnchanged) {
  ems_close();
  emm_configure(true, 0x40, 1024);
  ems_open();
  ems_map(0);
  for (int round = 0; round < 2; round++) {
    RecordNode* head = nullptr;
    RecordNode* tail = nullptr;
    for (int i = 1; i <= 3000; i++) {
      tail = new_title_node(tail);
      if (!head) head = tail;
      tail->sequence = (uint16_t)i;
      EXPECT_EQ(tail->page, 4 + 4 * ((i - 1) / 642)) << i;
      EXPECT_EQ(offset_of(tail), (size_t)((i - 1) % 642) * 102) << i;
      // The record is written through its window and reads back later.
      static_cast<uint8_t*>(tail->record)[0] = (uint8_t)i;
    }
    int i = 1;
    for (RecordNode* n = head; n; n = n->next, i++) {
      ems_map(n->page);
      ASSERT_EQ(static_cast<uint8_t*>(n->record)[0], (uint8_t)i);
      ASSERT_EQ(static_cast<uint8_t*>(n->record)[1], 0);
    }
    EXPECT_EQ(i, 3001);
    while (tail) tail = drop_title_node(tail);
  }
  ems_close();
}
