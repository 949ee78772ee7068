// Searching the archive index: each log's article file is read in large
// pieces made of whole entries and scanned by the title-list search's
// matcher; a match names the entry it lies in, and the scan goes on
// after that entry (one hit per entry).  Memory stays that of one piece
// and of the hits kept, whatever the archive's size.
#include "reader/archive_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// A piece read at once: entries are added while it stays below this.
constexpr size_t PIECE_BYTES = 1 << 20;

bool holds(const SearchQuery& q, const std::string& text) {
  return find_match(q, text.data(), text.size(), 0) >= 0;
}

bool read_range(int fd, std::string& buffer, int64_t from, int64_t to) {
  size_t want = static_cast<size_t>(to - from);
  // Sixty-four bytes of slack: the matcher may look past the end.
  buffer.resize(want + 64);
  size_t done = 0;
  while (done < want) {
    ssize_t n = pread(fd, buffer.data() + done, want - done, static_cast<off_t>(from) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  std::fill(buffer.begin() + static_cast<long>(want), buffer.end(), '\0');
  buffer.resize(want);
  return true;
}

// The entries of one log that hold the query in their text: pieces of
// whole entries are read and scanned; after a match the scan goes on at
// the next entry.
bool scan_log_text(const ArchiveIndex& index, size_t log, const std::vector<ArchiveEntry>& entries,
                   const SearchQuery& q, const ArchiveHitFn& found) {
  std::string path = archive_article_path(index, log);
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string piece;
  bool ok = true;
  for (size_t first = 0; first < entries.size() && ok;) {
    size_t last = first;
    int64_t from = entries[first].text_offset;
    while (last + 1 < entries.size() &&
           static_cast<size_t>(entries[last + 1].text_end - from) <= PIECE_BYTES)
      last++;
    int64_t to = entries[last].text_end;
    if (!read_range(fd, piece, from, to)) {
      ok = false;
      break;
    }
    size_t k = first;
    size_t at = 0;
    while (k <= last && at < piece.size()) {
      long m = find_match(q, piece.data(), piece.size(), at);
      if (m < 0) break;
      int64_t where = from + m;
      while (k <= last && entries[k].text_end <= where) k++;
      if (k > last) break;
      if (entries[k].text_offset > where) {  // text of no entry
        at = static_cast<size_t>(entries[k].text_offset - from);
        continue;
      }
      found(log, entries[k]);
      at = static_cast<size_t>(entries[k].text_end - from);
      k++;
    }
    first = last + 1;
  }
  close(fd);
  return ok;
}

}  // namespace

bool entry_matches(const SearchQuery& q, SearchScope scope, const ArchiveEntry& e,
                   const char* text, size_t length) {
  switch (scope) {
    case SearchScope::SUBJECT:
      return holds(q, e.subject);
    case SearchScope::SENDER:
      return holds(q, e.member_id) || holds(q, e.handle);
    default:
      return find_match(q, text, length, 0) >= 0;
  }
}

int search_archive(const ArchiveIndex& index, const SearchQuery& q, SearchScope scope,
                   const ArchiveHitFn& found) {
  int unreadable = 0;
  std::vector<ArchiveEntry> entries;
  for (size_t log = 0; log < index.logs.size(); log++) {
    if (!archive_read_entries(index, log, entries)) {
      unreadable++;
      continue;
    }
    if (scope == SearchScope::ALL) {
      if (!scan_log_text(index, log, entries, q, found)) unreadable++;
      continue;
    }
    for (const ArchiveEntry& e : entries)
      if (entry_matches(q, scope, e, nullptr, 0)) found(log, e);
  }
  return unreadable;
}

namespace {

// Newest first by the article's date, then the newer log, then the
// later entry of the log.
bool newer(const ArchiveHit& a, const ArchiveHit& b) {
  int64_t ka = archive_date_key(a.entry.date), kb = archive_date_key(b.entry.date);
  if (ka != kb) return ka > kb;
  if (a.log != b.log) return a.log > b.log;
  return a.entry.text_offset > b.entry.text_offset;
}

// Keeps the newest HIT_LIST_MAX hits.
void trim(std::vector<ArchiveHit>& hits) {
  if (hits.size() <= HIT_LIST_MAX) return;
  std::nth_element(hits.begin(), hits.begin() + HIT_LIST_MAX, hits.end(), newer);
  hits.resize(HIT_LIST_MAX);
}

}  // namespace

void collect_hits(const ArchiveIndex& index, const SearchQuery& q, SearchScope scope,
                  HitList& list) {
  list = HitList{};
  list.unreadable = search_archive(index, q, scope, [&](size_t log, const ArchiveEntry& e) {
    list.total++;
    list.hits.push_back(ArchiveHit{static_cast<uint32_t>(log), e});
    if (list.hits.size() >= HIT_LIST_MAX + HIT_LIST_MAX / 2) trim(list.hits);
  });
  trim(list.hits);
  std::sort(list.hits.begin(), list.hits.end(), newer);
}
