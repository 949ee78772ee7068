// The archive as an export sees it.  Each log is read by the import's
// own parser into work files of its own (a private directory, so that
// nothing of the member's TMP, member file or upload file is touched),
// and its entries are then taken from the title index and the article
// file one at a time: memory holds one entry, never a log.
#include "reader/export_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/dosfind.h"

namespace {

constexpr int SUBJECT_COLUMN = 42;  // in a board article's or mail's title text
constexpr size_t HEADER_ROWS = 4;

struct IndexEntry {
  int type;
  int board;
  long offset;
  std::string title;  // the title text, its mark column included
};

std::string field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

std::string trimmed(std::string s) {
  size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}

long number_at(const std::string& s, size_t from, size_t width) {
  long v = -1;
  for (size_t i = from; i < s.size() && i < from + width; i++) {
    char c = s[i];
    if (c == ' ' && v < 0) continue;
    if (c < '0' || c > '9') break;
    v = (v < 0 ? 0 : v * 10) + (c - '0');
  }
  return v;
}

// The title index of one log: its lines of entries that lie in the
// article file (the handle-change list of the import is no archive entry).
bool read_index(const std::string& path, std::vector<IndexEntry>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s.size() < TITLE_TEXT_COLUMN) continue;
    if (s.compare(TITLE_NAME_COLUMN, TITLE_NAME_WIDTH, ARTICLE_FILE_NAME) != 0) continue;
    IndexEntry e;
    e.type = static_cast<int>(number_at(s, TITLE_TYPE_COLUMN, TITLE_TYPE_WIDTH));
    e.board = static_cast<int>(number_at(s, TITLE_BOARD_COLUMN, TITLE_BOARD_WIDTH));
    e.offset = number_at(s, TITLE_OFFSET_COLUMN, TITLE_OFFSET_WIDTH);
    e.title = s.substr(TITLE_TEXT_COLUMN);
    if (e.type < 0 || e.type > TITLE_PLAZA_LISTING || e.offset < 0) continue;
    out.push_back(std::move(e));
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool read_range(int fd, long from, long to, std::string& out) {
  out.resize(static_cast<size_t>(to - from));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = pread(fd, out.data() + done, out.size() - done, from + static_cast<long>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// "YY/MM/DD HH:MM:SS" from byte 10 of the date row; an invalid date
// (the listings' "@@/@@/@@") gives none.
EntryDate parse_date_row(const std::string& row) {
  EntryDate d;
  if (row.size() < 27) return d;
  const char* p = row.c_str() + 10;
  int v[6];
  for (int i = 0; i < 6; i++) {
    char a = p[i * 3], b = p[i * 3 + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return d;
    v[i] = (a - '0') * 10 + (b - '0');
    if (i < 5 && p[i * 3 + 2] != (i < 2 ? '/' : i == 2 ? ' ' : ':')) return d;
  }
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60)
    return d;
  d.year = full_year(v[0]);
  d.month = v[1];
  d.day = v[2];
  d.hour = v[3];
  d.minute = v[4];
  d.second = v[5];
  return d;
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

void fill_entry(const IndexEntry& ie, const std::string& text, const ArchiveLog& log,
                ExportEntry& e) {
  // The record is reused from entry to entry: its strings keep their room.
  e.kind = EntryKind::LISTING;
  e.number = 0;
  e.reply_to = -1;
  e.board_name.clear();
  e.sender_id.clear();
  e.handle.clear();
  e.subject.clear();
  e.body.clear();
  e.header.resize(HEADER_ROWS);
  for (std::string& h : e.header) h.clear();
  e.board = ie.board;
  e.log_name = log.name;
  e.offset = ie.offset;
  // Rows, CR LF (or LF) ended.
  size_t pos = 0;
  size_t row = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t stop = end > pos && text[end - 1] == '\r' ? end - 1 : end;
    row++;
    if (row <= HEADER_ROWS) {
      e.header[row - 1].assign(text, pos, stop - pos);
    } else if (row > HEADER_ROWS + 1) {
      e.body.append(text, pos, stop - pos);
      e.body.push_back('\n');
    }
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  parse_sender_row(e.header[1], e);
  e.date = parse_date_row(e.header[2]);
  if (!e.date.valid()) e.date = date_of_time(log.modified);
  const std::string& t = ie.title;
  if (ie.type == TITLE_BOARD_ARTICLE || ie.type == TITLE_MAIL) {
    e.kind = ie.type == TITLE_MAIL ? EntryKind::MAIL : EntryKind::ARTICLE;
    e.subject = t.size() > SUBJECT_COLUMN ? trimmed(t.substr(SUBJECT_COLUMN)) : std::string();
    if (e.kind == EntryKind::ARTICLE) {
      long n = number_at(t, 1, 4);
      e.number = n < 0 ? 0 : static_cast<int>(n);
      e.board_name = t.size() > 21 ? trimmed(t.substr(21, 20)) : std::string();
      e.reply_to = reply_target(e.subject, e.number);
    } else {
      e.board_name = "メール";
    }
  } else {
    e.kind = EntryKind::LISTING;
    e.subject = trimmed(t.size() > 1 ? t.substr(1) : std::string());
    e.board_name = section_name(e.header[0]);
  }
}

}  // namespace

int full_year(int two_digits) { return two_digits >= 80 ? 1900 + two_digits : 2000 + two_digits; }

EntryDate date_of_time(time_t t) {
  time_t shifted = t + 9 * 3600;
  struct tm tm;
  gmtime_r(&shifted, &tm);
  EntryDate d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

uint32_t seconds_of(const EntryDate& d) {
  struct tm tm {};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  tm.tm_sec = d.second;
  time_t t = timegm(&tm);
  return t < 0 ? 0 : static_cast<uint32_t>(t);
}

EntryDate date_of_seconds(uint32_t seconds) {
  time_t t = seconds;
  struct tm tm;
  gmtime_r(&t, &tm);
  EntryDate d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

std::vector<ArchiveLog> archive_logs(const NetDefinition& net, std::vector<std::string>& unreadable) {
  std::vector<ArchiveLog> logs;
  char pattern[sizeof net.LOGFILE + 1];
  std::snprintf(pattern, sizeof pattern, "%s", field(net.LOGFILE, sizeof net.LOGFILE).c_str());
  std::string directory = field(net.log_directory, sizeof net.log_directory);
  DosFindRecord found{};
  for (bool more = dos_find_first(pattern, &found); more; more = dos_find_next(&found)) {
    ArchiveLog log;
    log.name = field(found.name, sizeof found.name);
    log.path = directory + log.name;
    struct stat st;
    if (stat(log.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int fd = open(log.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      unreadable.push_back(log.path + ": " + std::strerror(errno));
      continue;
    }
    close(fd);
    log.modified = st.st_mtime;
    log.size = st.st_size;
    logs.push_back(std::move(log));
  }
  dos_find_close(&found);
  std::sort(logs.begin(), logs.end(), [](const ArchiveLog& a, const ArchiveLog& b) {
    if (a.modified != b.modified) return a.modified < b.modified;
    return a.name < b.name;
  });
  return logs;
}

bool read_log_entries(const NetDefinition& net, const ArchiveLog& log, const std::string& work,
                      const std::function<void(ExportEntry&)>& take, std::string& error) {
  std::string mailsec = field(net.MAILSEC, sizeof net.MAILSEC);
  if (!parse_log_quietly(log.path.c_str(), mailsec.c_str(), work.c_str())) {
    error = log.path + ": cannot be read (or the work files in " + work + " cannot be written)";
    return false;
  }
  std::vector<IndexEntry> index;
  if (!read_index(work + "rukottl.rkd", index)) {
    error = work + "rukottl.rkd: cannot be read";
    return false;
  }
  std::string article_path = work + ARTICLE_FILE_NAME;
  int fd = open(article_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = article_path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  long size = fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  std::string text;
  ExportEntry entry;
  bool ok = true;
  for (size_t i = 0; i < index.size(); i++) {
    long from = index[i].offset;
    long to = i + 1 < index.size() ? index[i + 1].offset : size;
    if (to > size) to = size;
    if (from > to) continue;
    if (!read_range(fd, from, to, text)) {
      error = article_path + ": cannot be read";
      ok = false;
      break;
    }
    fill_entry(index[i], text, log, entry);
    take(entry);
  }
  close(fd);
  return ok;
}

std::string make_work_directory(std::string& error) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ruko-export.XXXXXX";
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
  for (const char* name : {"rukottl.rkd", "rukoart.rkd", "rukohdl.rkd"})
    unlink((path + name).c_str());
  rmdir(path.c_str());
}
