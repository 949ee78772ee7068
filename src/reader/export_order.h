// The entries of an export in date order, oldest first, whatever the
// archive's size: a small key an entry, sorted a run at a time in
// memory, the runs kept in a work file and merged back, so that memory
// holds one run and a buffer a run, never every entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the order and the threading of replies need of an entry, and
// where its line in the entry list and its text lie in its index file.
struct OrderKey {
  uint32_t seconds = 0;   // its date (as seconds_of gives it)
  uint32_t log = 0;       // its log, counted over every net's logs in order
  uint32_t entry = 0;     // its place in the log's entry list
  uint32_t kind = 0;      // EntryKind
  int32_t board = 0, number = 0, reply_to = -1;
  uint32_t line_length = 0;
  int64_t line_at = 0;
  int64_t text_offset = 0, text_end = 0;
};

// Oldest first; entries of one time in log order, then list order.
bool key_before(const OrderKey& a, const OrderKey& b);

struct KeyReader {
  uint64_t at = 0, left = 0;  // the next key of the run in the file, keys left after the buffer
  std::vector<OrderKey> keys;
  size_t next = 0;
};

struct KeySorter {
  std::string path;                    // the runs' work file (made when the first run is full)
  int fd = -1;
  size_t run_keys = 1 << 16;           // keys sorted in memory at a time
  std::vector<OrderKey> buffer;        // the run being gathered, or the only one
  std::vector<std::pair<uint64_t, uint64_t>> runs;  // each run's first key and count in the file
  std::vector<KeyReader> readers;      // a run each, while merging
  std::vector<size_t> heap;            // readers by their next key, the oldest on top
  size_t served = 0;                   // of `buffer`, when it is the only run
  bool failed = false;
  std::string error;                   // what failed, with the work file's path
};

// `path` is where the runs go should there be more than one.
void sorter_open(KeySorter& s, const std::string& path);
// False (s.error says why) when a full run cannot be written.
bool sorter_add(KeySorter& s, const OrderKey& key);
// After the last key: the runs ready to be merged.
bool sorter_finish(KeySorter& s);
// The next key in order; false at the end, or when a run cannot be read
// back (s.failed).
bool sorter_next(KeySorter& s, OrderKey& key);
// The work file removed.
void sorter_close(KeySorter& s);
