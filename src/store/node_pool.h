// Blocks of list nodes: what the placed lists' nodes are allocated from.
#pragma once
#include <cstddef>

struct RecordNode;

// Size (and alignment) of one block of nodes.
constexpr size_t NODE_BLOCK_BYTES = 16384;

RecordNode* pool_node_alloc();
void pool_node_free(RecordNode* node);
// Blocks allocated and not yet freed (for tests).
long pool_blocks_held();
