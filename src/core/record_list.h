// The two ends of a record list, which the list's owner keeps (its
// nodes, RecordNode, are the record store's: store/store.h).
#pragma once

struct RecordNode;

struct RecordList {
  RecordNode* head = nullptr;
  RecordNode* tail = nullptr;
};
