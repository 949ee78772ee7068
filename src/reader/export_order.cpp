// Date order for an export: runs of keys sorted in memory, written to a
// private work file, merged back with a heap.
#include "reader/export_order.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t READ_KEYS = 2048;  // a run's keys read back at a time

bool write_all(int fd, const void* data, size_t size, uint64_t at) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, p + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool fail(KeySorter& s) {
  s.failed = true;
  s.error = s.path + ": " + std::strerror(errno);
  return false;
}

// The gathered run sorted and put after the others in the work file.
bool spill_run(KeySorter& s) {
  if (s.buffer.empty()) return true;
  if (s.fd < 0) {
    s.fd = open(s.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (s.fd < 0) return fail(s);
  }
  std::sort(s.buffer.begin(), s.buffer.end(), key_before);
  uint64_t first = s.runs.empty() ? 0 : s.runs.back().first + s.runs.back().second;
  if (!write_all(s.fd, s.buffer.data(), s.buffer.size() * sizeof(OrderKey), first * sizeof(OrderKey)))
    return fail(s);
  s.runs.emplace_back(first, s.buffer.size());
  s.buffer.clear();
  return true;
}

// The reader's buffer refilled from its run; false at the run's end.
bool refill(KeySorter& s, KeyReader& r) {
  if (r.next < r.keys.size()) return true;
  if (r.left == 0) return false;
  size_t n = static_cast<size_t>(std::min<uint64_t>(r.left, READ_KEYS));
  r.keys.resize(n);
  size_t bytes = n * sizeof(OrderKey), done = 0;
  char* to = reinterpret_cast<char*>(r.keys.data());
  while (done < bytes) {
    ssize_t got = pread(s.fd, to + done, bytes - done,
                        static_cast<off_t>(r.at * sizeof(OrderKey) + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      fail(s);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  r.at += n;
  r.left -= n;
  r.next = 0;
  return true;
}

}  // namespace

bool key_before(const OrderKey& a, const OrderKey& b) {
  if (a.seconds != b.seconds) return a.seconds < b.seconds;
  if (a.log != b.log) return a.log < b.log;
  return a.entry < b.entry;
}

void sorter_open(KeySorter& s, const std::string& path) {
  size_t run_keys = s.run_keys;
  s = KeySorter{};
  s.run_keys = run_keys;
  s.path = path;
  s.buffer.reserve(std::min<size_t>(s.run_keys, 4096));
}

bool sorter_add(KeySorter& s, const OrderKey& key) {
  if (s.failed) return false;
  s.buffer.push_back(key);
  return s.buffer.size() < s.run_keys || spill_run(s);
}

bool sorter_finish(KeySorter& s) {
  if (s.failed) return false;
  if (s.runs.empty()) {
    // One run: it stays in memory, sorted.
    std::sort(s.buffer.begin(), s.buffer.end(), key_before);
    s.served = 0;
    return true;
  }
  if (!spill_run(s)) return false;
  std::vector<OrderKey>().swap(s.buffer);
  s.readers.resize(s.runs.size());
  for (size_t i = 0; i < s.runs.size(); i++) {
    s.readers[i].at = s.runs[i].first;
    s.readers[i].left = s.runs[i].second;
    if (refill(s, s.readers[i])) s.heap.push_back(i);
    if (s.failed) return false;
  }
  auto later = [&](size_t a, size_t b) {
    return key_before(s.readers[b].keys[s.readers[b].next], s.readers[a].keys[s.readers[a].next]);
  };
  std::make_heap(s.heap.begin(), s.heap.end(), later);
  return true;
}

bool sorter_next(KeySorter& s, OrderKey& key) {
  if (s.failed) return false;
  if (s.runs.empty()) {
    if (s.served >= s.buffer.size()) return false;
    key = s.buffer[s.served++];
    return true;
  }
  if (s.heap.empty()) return false;
  auto later = [&](size_t a, size_t b) {
    return key_before(s.readers[b].keys[s.readers[b].next], s.readers[a].keys[s.readers[a].next]);
  };
  std::pop_heap(s.heap.begin(), s.heap.end(), later);
  size_t i = s.heap.back();
  KeyReader& r = s.readers[i];
  key = r.keys[r.next++];
  if (refill(s, r))
    std::push_heap(s.heap.begin(), s.heap.end(), later);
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
