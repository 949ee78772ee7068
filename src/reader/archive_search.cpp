// Searching the archive index: each log's article text is mapped in
// pieces of whole entries and scanned by the title-list search's
// matcher; a match names the entry it lies in, and the scan goes on
// after that entry (one hit per entry).  A few threads take the logs in
// turn; the hits are handed out in log order.  Memory stays that of a
// piece per thread and of the hits kept, whatever the archive's size.
#include "reader/archive_search.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace {

// A piece scanned at once: entries are added while it stays below this.
constexpr size_t PIECE_BYTES = 1 << 20;

bool holds(const SearchQuery& q, const std::string& text) {
  return find_match(q, text.data(), text.size(), 0) >= 0;
}

// The entries of one log that hold the query in their text: pieces of
// whole entries are read and scanned; after a match the scan goes on at
// the next entry.  found(k) gets each entry's number in the list.
template <typename Found>
bool scan_log_text(const ArchiveIndex& index, size_t log, const ArchiveEntryList& list,
                   const SearchQuery& q, const Found& found) {
  const std::vector<ArchiveEntrySpan>& spans = list.spans;
  std::string path = archive_article_path(index, log);
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The same file the list came from (an indexer beside this search puts
  // a new one in its place by a rename, never by writing into it), so
  // every piece lies inside it.
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_ino) != list.file_inode ||
      st.st_size != list.file_bytes) {
    close(fd);
    return false;
  }
  bool ok = true;
  static const long page = sysconf(_SC_PAGESIZE);
  for (size_t first = 0; first < spans.size() && ok;) {
    size_t last = first;
    int64_t from = spans[first].text_offset;
    while (last + 1 < spans.size() &&
           static_cast<size_t>(spans[last + 1].text_end - from) <= PIECE_BYTES)
      last++;
    int64_t to = spans[last].text_end;
    // The piece is mapped where it lies in the page cache, not copied,
    // and unmapped after its scan: only one piece is ever resident.
    int64_t base = from / page * page;
    size_t mapped = static_cast<size_t>(to - base);
    void* map = mapped > 0 ? mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, base) : nullptr;
    if (mapped > 0 && map == MAP_FAILED) {
      ok = false;
      break;
    }
    std::string_view piece(static_cast<const char*>(map) + (from - base),
                           static_cast<size_t>(to - from));
    struct Unmap {
      void* p;
      size_t n;
      ~Unmap() {
        if (p && n) munmap(p, n);
      }
    } unmap{map, mapped};
    size_t k = first;
    size_t at = 0;
    while (k <= last && at < piece.size()) {
      long m = find_match(q, piece.data(), piece.size(), at);
      if (m < 0) break;
      int64_t where = from + m;
      while (k <= last && spans[k].text_end <= where) k++;
      if (k > last) break;
      if (spans[k].text_offset > where) {  // text of no entry
        at = static_cast<size_t>(spans[k].text_offset - from);
        continue;
      }
      found(k);
      at = static_cast<size_t>(spans[k].text_end - from);
      k++;
    }
    first = last + 1;
  }
  close(fd);
  return ok;
}

bool holds_view(const SearchQuery& q, std::string_view text) {
  return !text.empty() && find_match(q, text.data(), text.size(), 0) >= 0;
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

namespace {

// One log's outcome: the entries that hold the query.
struct LogHits {
  std::vector<ArchiveEntry> hits;
  bool failed = false;
  bool done = false;
};

bool search_one_log(const ArchiveIndex& index, size_t log, const SearchQuery& q,
                    SearchScope scope, ArchiveEntryList& list, LogHits& out) {
  if (!archive_read_entry_list(index, log, list)) return false;
  bool ok = true;
  auto keep = [&](size_t k) {
    ArchiveEntry e;
    if (archive_parse_entry(list, k, e))
      out.hits.push_back(std::move(e));
    else
      ok = false;
  };
  if (scope == SearchScope::ALL) return scan_log_text(index, log, list, q, keep) && ok;
  for (size_t k = 0; k < list.spans.size(); k++) {
    std::string_view id, handle, subject;
    if (!archive_entry_fields(list, k, id, handle, subject)) return false;
    bool hit = scope == SearchScope::SUBJECT ? holds_view(q, subject)
                                             : holds_view(q, id) || holds_view(q, handle);
    if (hit) keep(k);
  }
  return ok;
}

// The logs are searched by a few threads at once, each taking the next
// log not yet taken; the hits are handed out in log order by the caller's
// thread.  A thread may run at most WINDOW logs ahead of the hand-out,
// so what waits to be handed out stays small whatever the archive's
// size.  (The matcher's tables are made before the threads start and
// only read by them.)
struct ParallelSearch {
  const ArchiveIndex* index;
  const SearchQuery* q;
  SearchScope scope;
  std::vector<LogHits> slots;  // log i in slot i % WINDOW
  size_t window;
  std::atomic<size_t> next{0};
  size_t handed = 0;  // logs handed out so far
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};

void* search_worker(void* arg) {
  ParallelSearch& p = *static_cast<ParallelSearch*>(arg);
  ArchiveEntryList entries;
  size_t count = p.index->logs.size();
  for (;;) {
    size_t log = p.next.fetch_add(1);
    if (log >= count) break;
    pthread_mutex_lock(&p.lock);
    while (log >= p.handed + p.window) pthread_cond_wait(&p.changed, &p.lock);
    pthread_mutex_unlock(&p.lock);
    LogHits result;
    result.failed = !search_one_log(*p.index, log, *p.q, p.scope, entries, result);
    result.done = true;
    pthread_mutex_lock(&p.lock);
    p.slots[log % p.window] = std::move(result);
    pthread_cond_broadcast(&p.changed);
    pthread_mutex_unlock(&p.lock);
  }
  return nullptr;
}

// As many threads as processors, at most six: beyond that the scan is
// bound by memory, and each thread holds a mapped piece and a list.
int search_threads(size_t logs) {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  long n = cpus > 1 ? cpus : 1;
  if (n > 6) n = 6;
  if (static_cast<size_t>(n) > logs) n = static_cast<long>(logs);
  return static_cast<int>(n);
}

}  // namespace

namespace {

int search_alone(const ArchiveIndex& index, const SearchQuery& q, SearchScope scope,
                 const ArchiveHitFn& found) {
  int unreadable = 0;
  ArchiveEntryList entries;
  for (size_t log = 0; log < index.logs.size(); log++) {
    LogHits result;
    if (!search_one_log(index, log, q, scope, entries, result)) unreadable++;
    for (const ArchiveEntry& e : result.hits) found(log, e);
  }
  return unreadable;
}

}  // namespace

int search_archive(const ArchiveIndex& index, const SearchQuery& q, SearchScope scope,
                   const ArchiveHitFn& found) {
  int unreadable = 0;
  size_t count = index.logs.size();
  int threads = search_threads(count);
  if (threads <= 1) return search_alone(index, q, scope, found);
  ParallelSearch p;
  p.index = &index;
  p.q = &q;
  p.scope = scope;
  p.window = static_cast<size_t>(threads) * 2;
  p.slots.resize(p.window);
  std::vector<pthread_t> ids(static_cast<size_t>(threads));
  int started = 0;
  for (pthread_t& id : ids)
    if (pthread_create(&id, nullptr, search_worker, &p) == 0) started++;
  if (started == 0) return search_alone(index, q, scope, found);  // no thread to be had
  for (size_t log = 0; log < count; log++) {
    LogHits result;
    pthread_mutex_lock(&p.lock);
    while (!p.slots[log % p.window].done) pthread_cond_wait(&p.changed, &p.lock);
    result = std::move(p.slots[log % p.window]);
    p.slots[log % p.window] = LogHits{};
    p.handed = log + 1;
    pthread_cond_broadcast(&p.changed);
    pthread_mutex_unlock(&p.lock);
    if (result.failed) unreadable++;
    for (const ArchiveEntry& e : result.hits) found(log, e);
  }
  for (int i = 0; i < started; i++) pthread_join(ids[static_cast<size_t>(i)], nullptr);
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
