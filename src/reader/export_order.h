// The entries of an export in date order, oldest first, whatever the
// archive's size: a record an entry (a small key and its line of the
// entry list), sorted a run at a time in memory, the runs kept in a work
// file and merged back, so that memory holds one run and a buffer a run,
// never every entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the order and the threading of replies need of an entry, and
// where its text lies in its index file.
struct OrderKey {
  uint32_t seconds = 0;   // its date (as seconds_of gives it)
  uint32_t log = 0;       // its log, counted over every net's logs in order
  uint32_t entry = 0;     // its place in the log's entry list
  uint32_t kind = 0;      // EntryKind
  int32_t board = 0, number = 0, reply_to = -1;
  uint32_t line_length = 0;  // its line of the entry list, carried with it
  int64_t line_at = 0;       // (where the sorting keeps that line)
  int64_t text_offset = 0, text_end = 0;
};

// Oldest first; entries of one time in log order, then list order.
bool key_before(const OrderKey& a, const OrderKey& b);

// One run read back from the work file a buffer at a time.
struct RunReader {
  uint64_t at = 0, end = 0;   // the run's bytes in the file not yet read
  std::string bytes;          // read, from `next` on not yet handed out
  size_t next = 0;
  OrderKey key;               // the record at hand
  std::string_view line;
};

struct KeySorter {
  std::string path;                    // the runs' work file (made when the first run is full)
  int fd = -1;
  size_t run_keys = 1 << 14;           // records sorted in memory at a time
  size_t run_bytes = 4 << 20;          // and their lines' bytes at most
  std::vector<OrderKey> keys;          // the run being gathered, or the only one
  std::string lines;                   // their lines
  uint64_t file_bytes = 0;
  std::vector<std::pair<uint64_t, uint64_t>> runs;  // each run's bytes in the file
  std::vector<RunReader> readers;      // a run each, while merging
  std::vector<size_t> heap;            // readers by their record at hand, the oldest on top
  size_t served = 0;                   // of `keys`, when it is the only run
  std::string current;                 // the line handed out last
  bool failed = false;
  std::string error;                   // what failed, with the work file's path
};

// `path` is where the runs go should there be more than one.
void sorter_open(KeySorter& s, const std::string& path);
// False (s.error says why) when a full run cannot be written.
bool sorter_add(KeySorter& s, const OrderKey& key, std::string_view line);
// After the last record: the runs ready to be merged.
bool sorter_finish(KeySorter& s);
// The next record in order (its line valid until the next call); false
// at the end, or when a run cannot be read back (s.failed).
bool sorter_next(KeySorter& s, OrderKey& key, std::string_view& line);
// The work file removed.
void sorter_close(KeySorter& s);
