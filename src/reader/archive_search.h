// Searching the archive index of a net: every indexed log, entry by
// entry, with the matching of the title-list search.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "logimport/archive.h"
#include "reader/search_match.h"

// true when the entry holds the query within the scope; `text` is the
// entry's text in its article file (needed for ALL only).
bool entry_matches(const SearchQuery& q, SearchScope scope, const ArchiveEntry& e,
                   const char* text, size_t length);

// Calls found(log, entry) for every entry of every indexed log that
// holds the query, log by log (oldest first), each entry at most once.
// Returns the number of logs whose files could not be read.
using ArchiveHitFn = std::function<void(size_t log, const ArchiveEntry& entry)>;
int search_archive(const ArchiveIndex& index, const SearchQuery& q, SearchScope scope,
                   const ArchiveHitFn& found);

// One row of the hit list.
struct ArchiveHit {
  uint32_t log;       // in ArchiveIndex::logs
  ArchiveEntry entry;
};
// The hit list holds at most this many hits, the newest.
constexpr size_t HIT_LIST_MAX = 10000;
struct HitList {
  std::vector<ArchiveHit> hits;  // newest first by date, then log
  size_t total = 0;              // every hit found
  int unreadable = 0;            // logs whose index files could not be read
};
// The hits of a search, newest first, at most HIT_LIST_MAX of them.
void collect_hits(const ArchiveIndex& index, const SearchQuery& q, SearchScope scope,
                  HitList& list);
