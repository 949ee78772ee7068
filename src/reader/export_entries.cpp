// The archive as an export sees it: the net's archive index (each log
// read once by the import's parser into the cache), its entries taken
// one at a time with their text read from the index's article text, so
// that memory holds one entry, never a log.
#include "reader/export_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/settings.h"
#include "logimport/members.h"
#include "logimport/titlefile.h"
#include "reader/export.h"

namespace {

constexpr int SUBJECT_COLUMN = 42;  // in a board article's or mail's title text
constexpr size_t HEADER_ROWS = 4;

std::string field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

std::string trimmed(std::string s) {
  size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}

// The article text read a window at a time: an entry's text is a slice
// of the window, so that a log costs a few reads, not one an entry.
struct TextWindow {
  int fd = -1;
  long from = 0;
  std::string bytes;
};

constexpr size_t WINDOW_BYTES = 1 << 20;

bool read_range(TextWindow& w, long from, long to, std::string_view& out) {
  size_t length = static_cast<size_t>(to - from);
  if (from < w.from || static_cast<size_t>(to - w.from) > w.bytes.size()) {
    w.bytes.resize(std::max(length, WINDOW_BYTES));
    w.from = from;
    size_t done = 0;
    while (done < w.bytes.size()) {
      ssize_t n = pread(w.fd, w.bytes.data() + done, w.bytes.size() - done,
                        from + static_cast<long>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        w.bytes.clear();
        return false;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    w.bytes.resize(done);
    if (done < length) return false;
  }
  out = std::string_view(w.bytes).substr(static_cast<size_t>(from - w.from), length);
  return true;
}

// The sender row: the ID at byte 10; the handle at byte 20 (host
// articles and mail), or in brackets (the listings' "Host [Ｈｏｓｔ]").
void parse_sender_row(const std::string& row, ExportEntry& e) {
  size_t open = row.find('[', 10);
  if (open != std::string::npos && open < 20) {
    e.sender_id = trimmed(row.substr(10, open - 10));
    size_t close = row.find(']', open);
    e.handle = trimmed(row.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                        : close - open - 1));
    return;
  }
  MemberRecord m = make_candidate(row.c_str(), row.size(), 10, 20);
  e.sender_id = field(m.id, sizeof m.id);
  e.handle = field(m.handle, sizeof m.handle);
}

// "Res [#n]" at the start of a board article's subject, n before the
// article's own number: the article it replies to, as the thread view
// takes it.
int reply_target(const std::string& subject, int number) {
  static const char MARK[] = "Res [#";
  if (subject.compare(0, sizeof MARK - 1, MARK) != 0) return -1;
  size_t i = sizeof MARK - 1;
  long v = 0;
  size_t digits = 0;
  while (i < subject.size() && subject[i] >= '0' && subject[i] <= '9' && digits < 6) {
    v = v * 10 + (subject[i] - '0');
    i++;
    digits++;
  }
  if (digits == 0 || i >= subject.size() || subject[i] != ']') return -1;
  return v < number ? static_cast<int>(v) : -1;
}

// The section row's name: after "ｾｸｼｮﾝ名 : ", before " (#".
std::string section_name(const std::string& row) {
  if (row.size() <= 10) return std::string();
  std::string s = row.substr(10);
  size_t cut = s.find(" (#");
  if (cut != std::string::npos) s.erase(cut);
  return trimmed(s);
}

// The subject as the list shows it (clipped to its column).
std::string list_subject(const ArchiveEntry& ae) {
  const std::string& t = ae.title_text;
  return t.size() > SUBJECT_COLUMN ? trimmed(t.substr(SUBJECT_COLUMN)) : trimmed(ae.subject);
}

EntryKind kind_of(const ArchiveEntry& ae) {
  return ae.kind == ArchiveKind::BOARD_ARTICLE ? EntryKind::ARTICLE
         : ae.kind == ArchiveKind::MAIL        ? EntryKind::MAIL
                                               : EntryKind::LISTING;
}

EntryDate date_of_entry(const ArchiveEntry& ae, const ArchiveLog& log) {
  if (ae.date.year == 0) return date_of_time(static_cast<time_t>(log.mtime_ns / 1000000000));
  EntryDate d;
  d.year = ae.date.year;
  d.month = ae.date.month;
  d.day = ae.date.day;
  d.hour = ae.date.hour;
  d.minute = ae.date.minute;
  d.second = ae.date.second;
  return d;
}

}  // namespace

EntryKey entry_key(const ArchiveEntry& ae, const ArchiveLog& log) {
  EntryKey k;
  k.kind = kind_of(ae);
  k.board = ae.board_number;
  k.date = date_of_entry(ae, log);
  if (k.kind == EntryKind::ARTICLE) {
    k.number = ae.article_number;
    k.reply_to = reply_target(list_subject(ae), k.number);
  }
  return k;
}

void fill_export_entry(const ArchiveEntry& ae, std::string_view text, const ArchiveLog& log,
                       ExportEntry& e) {
  // The record is reused from entry to entry: its strings keep their room.
  e.kind = kind_of(ae);
  e.board = ae.board_number;
  e.number = 0;
  e.reply_to = -1;
  e.body.clear();
  e.header.resize(HEADER_ROWS);
  for (std::string& h : e.header) h.clear();
  e.log_name = log.name;
  e.offset = ae.log_offset;
  // Rows, CR LF (or LF) ended.
  size_t pos = 0;
  size_t row = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t stop = end > pos && text[end - 1] == '\r' ? end - 1 : end;
    row++;
    if (row <= HEADER_ROWS) {
      e.header[row - 1].assign(text.substr(pos, stop - pos));
    } else if (row > HEADER_ROWS + 1) {
      e.body.append(text.substr(pos, stop - pos));
      e.body.push_back('\n');
    }
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  e.date = date_of_entry(ae, log);
  if (e.kind == EntryKind::LISTING) {
    // The listings name no member: the sender row's "Host [Ｈｏｓｔ]".
    const std::string& t = ae.title_text;
    parse_sender_row(e.header[1], e);
    e.subject = trimmed(t.size() > 1 ? t.substr(1) : std::string());
    e.board_name = section_name(e.header[0]);
    return;
  }
  e.sender_id = ae.member_id;
  e.handle = ae.handle;
  e.board_name = ae.board_name;
  e.subject = list_subject(ae);
  if (e.kind == EntryKind::ARTICLE) {
    e.number = ae.article_number;
    e.reply_to = reply_target(e.subject, e.number);
  }
}

namespace {

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar,
// and back (the eras of 400 years, as Howard Hinnant lays them out).
// Plain arithmetic: gmtime and timegm take the time-zone lock on every
// call, which the export's threads would queue on a million times.
int64_t days_of_date(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The calendar fields of a count of seconds as they stand (no zone).
EntryDate date_of_clock(int64_t t) {
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  int64_t rest = t - days * 86400;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  EntryDate d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2));
  d.hour = static_cast<int>(rest / 3600);
  d.minute = static_cast<int>(rest / 60 % 60);
  d.second = static_cast<int>(rest % 60);
  return d;
}

}  // namespace

EntryDate date_of_time(time_t t) { return date_of_clock(static_cast<int64_t>(t) + 9 * 3600); }

uint32_t seconds_of(const EntryDate& d) {
  // Fields out of their ranges carry over, as timegm has them.
  int64_t month = d.month - 1;
  int64_t year = d.year + (month >= 0 ? month / 12 : (month - 11) / 12);
  month -= (year - d.year) * 12;
  int64_t t = (days_of_date(year, month + 1, 1) + d.day - 1) * 86400 + int64_t{d.hour} * 3600 +
              int64_t{d.minute} * 60 + d.second;
  return t < 0 ? 0 : static_cast<uint32_t>(t);
}

EntryDate date_of_seconds(uint32_t seconds) { return date_of_clock(static_cast<int64_t>(seconds)); }

bool open_net_archive(const NetDefinition& net, bool progress, ArchiveIndex& index,
                      std::string& error) {
  std::string name = utf8_of(net_name(net));
  bool drew = false;
  archive_update(net, index, [&](const ArchiveProgress& p) {
    if (!progress || p.logs_total == 0) return false;
    std::fprintf(stderr, "\r%s: indexing %d/%d logs, %lld/%lld MB ", name.c_str(), p.logs_done,
                 p.logs_total, static_cast<long long>(p.bytes_done >> 20),
                 static_cast<long long>(p.bytes_total >> 20));
    drew = true;
    return false;
  });
  if (drew) std::fputs("\n", stderr);
  if (!index.error.empty()) {
    error = name + ": " + index.error;
    return false;
  }
  auto tell = [&](int count, const char* what) {
    if (count > 0)
      std::fprintf(stderr, "ruko: %s: %d log%s %s: left out of the export\n", name.c_str(), count,
                   count == 1 ? "" : "s", what);
  };
  tell(index.unreadable, "cannot be read");
  tell(index.changing, "changed while they were read (the next export takes them)");
  tell(index.left_out, "could not be indexed (full disk or unwritable cache)");
  if (index.busy)
    std::fprintf(stderr, "ruko: %s: another ruko is indexing; what is indexed is exported\n",
                 name.c_str());
  return true;
}

LogRead read_log_entries(const ArchiveIndex& index, size_t log,
                         const std::function<void(ExportEntry&)>& take, std::string& error) {
  std::vector<ArchiveEntry> entries;
  std::string article_path = archive_article_path(index, log);
  int fd = open(article_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || !archive_read_entries(index, log, entries)) {
    if (fd >= 0) close(fd);
    error = index.logs[log].path + ": its entries in the archive index cannot be read";
    return LogRead::SKIPPED;
  }
  TextWindow window;
  window.fd = fd;
  std::string_view text;
  ExportEntry entry;
  bool ok = true;
  for (const ArchiveEntry& ae : entries) {
    if (ae.text_end < ae.text_offset || !read_range(window, static_cast<long>(ae.text_offset),
                                                    static_cast<long>(ae.text_end), text)) {
      error = article_path + ": cannot be read";
      ok = false;
      break;
    }
    fill_export_entry(ae, text, index.logs[log], entry);
    take(entry);
  }
  close(fd);
  return ok ? LogRead::DONE : LogRead::FAILED;
}

namespace {

constexpr char WORK_PREFIX[] = "ruko-export.";

// "ruko-export.<pid>.<six letters>" of a process that is gone.
bool left_by_a_gone_export(const char* name) {
  if (std::strncmp(name, WORK_PREFIX, sizeof WORK_PREFIX - 1) != 0) return false;
  char* end = nullptr;
  long pid = std::strtol(name + sizeof WORK_PREFIX - 1, &end, 10);
  if (pid <= 0 || !end || *end != '.') return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string make_work_directory(std::string& error) {
  const char* tmpdir = getenv("TMPDIR");
  std::string root = tmpdir && *tmpdir ? std::string(tmpdir) + "/" : archive_cache_root();
  mkdir(root.c_str(), 0700);
  if (DIR* d = opendir(root.c_str())) {
    while (dirent* e = readdir(d)) {
      struct stat st;
      std::string path = root + e->d_name;
      if (left_by_a_gone_export(e->d_name) && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          st.st_uid == geteuid())
        remove_work_directory(path + "/");
    }
    closedir(d);
  }
  std::string pattern = root + WORK_PREFIX + std::to_string(getpid()) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    error = pattern + ": " + std::strerror(errno);
    return std::string();
  }
  return std::string(name.data()) + "/";
}

void remove_work_directory(const std::string& path) {
  if (path.empty()) return;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        unlink((path + e->d_name).c_str());
    closedir(d);
  }
  rmdir(path.c_str());
}
