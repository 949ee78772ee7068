// Nodes of the placed lists (nets, members, titles), handed out from
// blocks of many nodes instead of one heap allocation each.
//
// A block is 16 KB, aligned to its size, so that a node finds its block
// by rounding its address down.  The block counts its live nodes and
// how many of its slots were ever handed out; a freed node is given back
// at once when it was the last one handed out (a list freed from its
// tail gives all its slots back in turn), and a block whose last live
// node goes is freed (or, the block still being filled, started again).
// A title list of 64,000 nodes therefore costs 126 allocations, and no
// node carries a heap block's header.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/ends.h"
#include "store/node_pool.h"
#include "store/store.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

struct NodeBlock {
  uint32_t live;  // nodes handed out and not yet freed
  uint32_t used;  // slots handed out so far (the first `used` slots)
};

constexpr size_t SLOT = sizeof(RecordNode);
// The header takes the first slot; the rest are nodes.
constexpr size_t FIRST_SLOT = (sizeof(NodeBlock) + SLOT - 1) / SLOT * SLOT;
constexpr uint32_t SLOTS = (uint32_t)((NODE_BLOCK_BYTES - FIRST_SLOT) / SLOT);
static_assert(NODE_BLOCK_BYTES % SLOT == 0, "nodes tile the block");

NodeBlock* filling = nullptr;  // the block new nodes come from
long blocks_held = 0;

RecordNode* slot_at(NodeBlock* b, uint32_t i) {
  return reinterpret_cast<RecordNode*>(reinterpret_cast<uint8_t*>(b) + FIRST_SLOT + i * SLOT);
}

NodeBlock* block_of(RecordNode* node) {
  return reinterpret_cast<NodeBlock*>(reinterpret_cast<uintptr_t>(node) &
                                      ~(uintptr_t)(NODE_BLOCK_BYTES - 1));
}

}  // namespace

/* A zero-filled node; ends the program through out_of_memory when no
 * block can be had. */
RecordNode* pool_node_alloc() {
  if (!filling || filling->used == SLOTS) {
    void* p = std::aligned_alloc(NODE_BLOCK_BYTES, NODE_BLOCK_BYTES);
    if (!p) out_of_memory();
    filling = static_cast<NodeBlock*>(p);
    filling->live = 0;
    filling->used = 0;
    blocks_held++;
    POOL_POISON(slot_at(filling, 0), SLOTS * SLOT);
  }
  RecordNode* node = slot_at(filling, filling->used++);
  filling->live++;
  POOL_UNPOISON(node, SLOT);
  std::memset(node, 0, SLOT);
  return node;
}

/* Gives a node back to its block (see above); none is ignored. */
void pool_node_free(RecordNode* node) {
  if (!node) return;
  NodeBlock* b = block_of(node);
  POOL_POISON(node, SLOT);
  if (node == slot_at(b, b->used - 1)) b->used--;
  if (--b->live == 0) {
    if (b == filling) {
      b->used = 0;
    } else {
      std::free(b);
      blocks_held--;
    }
  }
}

long pool_blocks_held() { return blocks_held; }
