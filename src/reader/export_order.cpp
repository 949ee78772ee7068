// Date order for an export: runs of records sorted in memory, written
// to a private work file (each record its key, then its line), merged
// back with a heap.
#include "reader/export_order.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dosfile.h"

namespace {

constexpr size_t READ_BYTES = 32 << 10;  // a run read back at a time
constexpr size_t WRITE_BYTES = 1 << 20;

bool fail(KeySorter& s) {
  s.failed = true;
  s.error = s.path + ": " + std::strerror(errno);
  return false;
}

bool write_at(KeySorter& s, const std::string& data, uint64_t at) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(s.fd, data.data() + done, data.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return fail(s);
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The gathered run sorted and put after the others in the work file.
bool spill_run(KeySorter& s) {
  if (s.keys.empty()) return true;
  if (s.fd < 0) {
    s.fd = open(s.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (s.fd < 0) return fail(s);
  }
  std::sort(s.keys.begin(), s.keys.end(), key_before);
  uint64_t first = s.file_bytes;
  std::string out;
  out.reserve(WRITE_BYTES + 4096);
  for (const OrderKey& k : s.keys) {
    out.append(reinterpret_cast<const char*>(&k), sizeof k);
    out.append(s.lines, static_cast<size_t>(k.line_at), k.line_length);
    if (out.size() >= WRITE_BYTES) {
      if (!write_at(s, out, s.file_bytes)) return false;
      s.file_bytes += out.size();
      out.clear();
    }
  }
  if (!write_at(s, out, s.file_bytes)) return false;
  s.file_bytes += out.size();
  s.runs.emplace_back(first, s.file_bytes);
  s.keys.clear();
  s.lines.clear();
  return true;
}

// At least `want` bytes of the run at hand in the buffer (fewer only at
// the run's end); false when the file cannot be read.
bool fill(KeySorter& s, RunReader& r, size_t want) {
  if (r.bytes.size() - r.next >= want) return true;
  r.bytes.erase(0, r.next);
  r.next = 0;
  size_t have = r.bytes.size();
  size_t room = std::max(want, READ_BYTES);
  uint64_t n = std::min<uint64_t>(room - have, r.end - r.at);
  r.bytes.resize(have + static_cast<size_t>(n));
  if (!dos_read_at(s.fd, r.bytes.data() + have, static_cast<size_t>(n), static_cast<int64_t>(r.at))) {
    if (errno == 0) errno = EIO;
    return fail(s);
  }
  r.at += n;
  return true;
}

// The run's next record made the one at hand; false at its end (or on
// a failure, s.failed).
bool advance(KeySorter& s, RunReader& r) {
  if (!fill(s, r, sizeof(OrderKey))) return false;
  if (r.bytes.size() - r.next < sizeof(OrderKey)) return false;
  std::memcpy(&r.key, r.bytes.data() + r.next, sizeof r.key);
  if (!fill(s, r, sizeof(OrderKey) + r.key.line_length)) return false;
  if (r.bytes.size() - r.next < sizeof(OrderKey) + r.key.line_length) {
    errno = EIO;
    return fail(s);
  }
  r.line = std::string_view(r.bytes).substr(r.next + sizeof(OrderKey), r.key.line_length);
  r.next += sizeof(OrderKey) + r.key.line_length;
  return true;
}

}  // namespace

bool key_before(const OrderKey& a, const OrderKey& b) {
  if (a.seconds != b.seconds) return a.seconds < b.seconds;
  if (a.log != b.log) return a.log < b.log;
  return a.entry < b.entry;
}

void sorter_open(KeySorter& s, const std::string& path) {
  size_t run_keys = s.run_keys, run_bytes = s.run_bytes;
  s = KeySorter{};
  s.run_keys = run_keys;
  s.run_bytes = run_bytes;
  s.path = path;
}

bool sorter_add(KeySorter& s, const OrderKey& key, std::string_view line) {
  if (s.failed) return false;
  OrderKey k = key;
  k.line_at = static_cast<int64_t>(s.lines.size());
  k.line_length = static_cast<uint32_t>(line.size());
  s.lines.append(line);
  s.keys.push_back(k);
  return (s.keys.size() < s.run_keys && s.lines.size() < s.run_bytes) || spill_run(s);
}

namespace {

struct Later {
  const KeySorter* s;
  bool operator()(size_t a, size_t b) const { return key_before(s->readers[b].key, s->readers[a].key); }
};

}  // namespace

bool sorter_finish(KeySorter& s) {
  if (s.failed) return false;
  if (s.runs.empty()) {
    // One run: it stays in memory, sorted.
    std::sort(s.keys.begin(), s.keys.end(), key_before);
    s.served = 0;
    return true;
  }
  if (!spill_run(s)) return false;
  std::vector<OrderKey>().swap(s.keys);
  std::string().swap(s.lines);
  s.readers.resize(s.runs.size());
  for (size_t i = 0; i < s.runs.size(); i++) {
    s.readers[i].at = s.runs[i].first;
    s.readers[i].end = s.runs[i].second;
    if (advance(s, s.readers[i])) s.heap.push_back(i);
    if (s.failed) return false;
  }
  std::make_heap(s.heap.begin(), s.heap.end(), Later{&s});
  return true;
}

bool sorter_next(KeySorter& s, OrderKey& key, std::string_view& line) {
  if (s.failed) return false;
  if (s.runs.empty()) {
    if (s.served >= s.keys.size()) return false;
    key = s.keys[s.served++];
    line = std::string_view(s.lines).substr(static_cast<size_t>(key.line_at), key.line_length);
    return true;
  }
  if (s.heap.empty()) return false;
  std::pop_heap(s.heap.begin(), s.heap.end(), Later{&s});
  RunReader& r = s.readers[s.heap.back()];
  key = r.key;
  s.current.assign(r.line);
  line = s.current;
  if (advance(s, r))
    std::push_heap(s.heap.begin(), s.heap.end(), Later{&s});
  else
    s.heap.pop_back();
  return !s.failed;
}

void sorter_close(KeySorter& s) {
  if (s.fd >= 0) {
    close(s.fd);
    s.fd = -1;
    unlink(s.path.c_str());
  }
}
