// The archive index of a net: its cache folder and the lock on it, the
// logs the LOGFILE pattern finds, which of them are indexed and current,
// and reading a new or changed log into its entry and article files.
#include "logimport/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/settings.h"
#include "core/sjis.h"
#include "logimport/archive_format.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/codeset.h"
#include "platform/dosfile.h"
#include "platform/dosfind.h"
#include "platform/dosreplace.h"

namespace {

std::string field_text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

int64_t mtime_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A log as the directory search finds it now.
struct FoundLog {
  std::string name, path, stem;
  int64_t size, mtime_ns;
};

// The name of a log's file in the cache folder: in one of 32 subfolders
// ("s00" to "s1f", by the name's checksum, so that no folder grows long
// with the archive), letters, digits and ". _ -" as they are, every
// other byte as %XX; a name that would grow too long is named by its
// checksum instead.
constexpr int SUBFOLDERS = 32;

std::string subfolder_of(const std::string& name) {
  char b[8];
  std::snprintf(b, sizeof b, "s%02x", static_cast<unsigned>(archive_checksum(name) % SUBFOLDERS));
  return b;
}

std::string stem_of(const std::string& name) {
  std::string s = "L";
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      s += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      s += b;
    }
  }
  if (s.size() > 200) {
    char b[24];
    std::snprintf(b, sizeof b, "H%016llx",
                  static_cast<unsigned long long>(archive_checksum(name)));
    s = b;
  }
  return subfolder_of(name) + "/" + s;
}

// A subfolder of the cache folder made ready: a folder of ours, never a
// link (whatever else stands at its name is removed first).
bool ready_subfolder(const std::string& folder, const std::string& stem) {
  std::string path = folder + stem.substr(0, stem.find('/'));
  for (int attempt = 0; attempt < 2; attempt++) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode) && st.st_uid == geteuid()) return true;
      if (S_ISDIR(st.st_mode) || unlink(path.c_str()) != 0) return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return false;
}

// true when the subfolder (its name) is a folder of ours (no link).
bool trusted_subfolder(const std::string& folder, const char* sub) {
  struct stat st;
  std::string path = folder + sub;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Every file the net's pattern finds, oldest first (equal times by name).
std::vector<FoundLog> find_logs(const NetDefinition& net) {
  std::vector<FoundLog> logs;
  std::string pattern = field_text(net.LOGFILE, sizeof net.LOGFILE);
  std::string directory = field_text(net.log_directory, sizeof net.log_directory);
  if (pattern.empty()) return logs;
  DosFindRecord r{};
  for (bool found = dos_find_first(pattern.c_str(), &r); found; found = dos_find_next(&r)) {
    FoundLog log;
    log.name = field_text(r.name, sizeof r.name);
    log.path = directory + log.name;
    struct stat st;
    if (stat(log.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    log.size = st.st_size;
    log.mtime_ns = mtime_ns(st);
    log.stem = stem_of(log.name);
    logs.push_back(std::move(log));
  }
  dos_find_close(&r);
  std::sort(logs.begin(), logs.end(), [](const FoundLog& a, const FoundLog& b) {
    return a.mtime_ns != b.mtime_ns ? a.mtime_ns < b.mtime_ns : a.name < b.name;
  });
  return logs;
}

// Makes one folder (0700) unless it is there.
bool make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The net's cache folder made ready: it and its parents exist, and the
// folder itself is a folder of ours (no link), private.  false with the
// reason when it cannot be.
bool ready_folder(const std::string& folder, bool create, std::string& error) {
  std::string path = folder.substr(0, folder.size() - 1);
  if (create) {
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
      make_directory(path.substr(0, at));
    make_directory(path);
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    error = "検索用の索引フォルダが作れません";
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    error = "検索用の索引フォルダが使えません (他人のものかリンクです)";
    return false;
  }
  if ((st.st_mode & 077) != 0) chmod(path.c_str(), st.st_mode & 0700);
  return true;
}

// The lock on the net's cache folder: one indexer at a time.  The lock
// file is never opened through a link.
struct FolderLock {
  int fd = -1;
  ~FolderLock() {
    if (fd >= 0) close(fd);
  }
  enum Result { TAKEN, BUSY, UNUSABLE };
  // Waits up to `wait_ms` for another indexer.  Whatever stands at the
  // lock's name and is no plain file of ours (a link, say) is removed
  // and the lock made anew; UNUSABLE when it cannot be made (the folder
  // cannot be written).
  Result take(const std::string& folder, int wait_ms) {
    std::string path = folder + "lock";
    for (int attempt = 0; attempt < 2 && fd < 0; attempt++) {
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
      struct stat st;
      if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) break;
      if (fd >= 0) close(fd);
      fd = -1;
      if (unlink(path.c_str()) != 0) break;
    }
    if (fd < 0) return UNUSABLE;
    for (int waited = 0;; waited += 50) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return TAKEN;
      if (errno != EWOULDBLOCK || waited >= wait_ms) return BUSY;
      usleep(50 * 1000);
    }
  }
};
constexpr int LOCK_WAIT_MS = 3000;

// Opens the log's index file when it is a plain file of ours (never
// through a link) and reads its trailer; -1 when there is none to trust.
int checked_index_file(int fd, ArchiveHeader& h);
int open_index_file(const std::string& path, ArchiveHeader& h) {
  return checked_index_file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK), h);
}

// The descriptor when it is a plain file of ours whose trailer reads
// (its header to h); else it is closed and -1 returned.
int checked_index_file(int fd, ArchiveHeader& h) {
  if (fd < 0) return -1;
  struct stat st;
  char tail[ARCHIVE_TAIL_BYTES];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
    off_t from = st.st_size > ARCHIVE_TAIL_BYTES ? st.st_size - ARCHIVE_TAIL_BYTES : 0;
    n = pread(fd, tail, static_cast<size_t>(st.st_size - from), from);
  }
  if (n <= 0 ||
      !parse_archive_trailer(std::string_view(tail, static_cast<size_t>(n)), st.st_size, h)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string index_path(const std::string& folder, const std::string& stem) {
  return folder + stem + ARCHIVE_SUFFIX;
}

// The subfolders of the cache folder, each opened once for a check of
// every log (a thousand logs' files are then found from their folder
// instead of walking the whole path each time).  A subfolder that is no
// folder of ours (a link, another user's) is not opened: its logs have
// no entry to trust.
struct Subfolders {
  std::string folder;
  int fd[SUBFOLDERS];
  bool tried[SUBFOLDERS] = {};
  explicit Subfolders(const std::string& f) : folder(f) {
    for (int& d : fd) d = -1;
  }
  ~Subfolders() {
    for (int d : fd)
      if (d >= 0) close(d);
  }
  Subfolders(const Subfolders&) = delete;
  Subfolders& operator=(const Subfolders&) = delete;
  // The stem's subfolder, -1 when it cannot be trusted.
  int of(const std::string& stem) {
    size_t slash = stem.find('/');
    unsigned k = 0;
    if (slash != 3 || std::sscanf(stem.c_str(), "s%2x", &k) != 1 || k >= SUBFOLDERS) return -1;
    if (!tried[k]) {
      tried[k] = true;
      int d = open((folder + stem.substr(0, slash)).c_str(),
                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat st;
      if (d >= 0 && (fstat(d, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())) {
        close(d);
        d = -1;
      }
      fd[k] = d;
    }
    return fd[k];
  }
};

// true when the log's index file can be trusted for the log as found now.
bool current_entry(Subfolders& folders, const FoundLog& log) {
  int dir = folders.of(log.stem);
  if (dir < 0) return false;
  std::string leaf = log.stem.substr(4) + ARCHIVE_SUFFIX;  // past "sXX/"
  ArchiveHeader h;
  int fd = checked_index_file(
      openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK), h);
  if (fd < 0) return false;
  close(fd);
  return h.log_size == log.size && h.log_mtime_ns == log.mtime_ns && h.log_name == log.name;
}

void add_indexed(ArchiveIndex& index, const FoundLog& log) {
  index.logs.push_back(ArchiveLog{log.name, log.path, log.size, log.mtime_ns, log.stem});
}

// The files of logs that are gone, and side files a broken run left.
void remove_stale_files(const std::string& folder, const std::vector<FoundLog>& logs) {
  std::set<std::string> keep;
  for (const FoundLog& log : logs) keep.insert(log.stem + ARCHIVE_SUFFIX);
  auto sweep = [&keep](const std::string& dir, const std::string& prefix) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() < 5 || (name[0] != 'L' && name[0] != 'H')) continue;
      if (keep.count(prefix + name)) continue;
      unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
  };
  sweep(folder, "");  // files of an older layout
  for (int k = 0; k < SUBFOLDERS; k++) {
    char sub[8];
    std::snprintf(sub, sizeof sub, "s%02x", static_cast<unsigned>(k));
    if (trusted_subfolder(folder, sub)) sweep(folder + sub + "/", std::string(sub) + "/");
  }
}

// Removes what stands at a name in the cache folder unless it is a
// plain file of ours (a link, a foreign file, a special file): only the
// folder's entry goes, never what a link points at.
void clear_untrusted(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !(S_ISREG(st.st_mode) && st.st_uid == geteuid()))
    unlink(path.c_str());
}

enum class ReadOutcome { STORED, UNREADABLE, CHANGING, WRITE_FAILED };

// The entries of a log from the facts the parser noted: every entry
// that has a title line.
void collect_entries(const std::vector<ArchiveEntryFacts>& facts, int64_t article_size,
                     std::vector<ArchiveEntry>& entries) {
  for (size_t k = 0; k < facts.size(); k++) {
    const ArchiveEntryFacts& f = facts[k];
    std::string_view line(f.title_line, static_cast<size_t>(f.title_length));
    if (line.size() < static_cast<size_t>(TITLE_TEXT_COLUMN)) continue;
    int type = std::atoi(std::string(line.substr(TITLE_TYPE_COLUMN, TITLE_TYPE_WIDTH)).c_str());
    int board = std::atoi(std::string(line.substr(TITLE_BOARD_COLUMN, TITLE_BOARD_WIDTH)).c_str());
    ArchiveEntry e{};
    e.kind = type == TITLE_BOARD_ARTICLE ? ArchiveKind::BOARD_ARTICLE
             : type == TITLE_MAIL        ? ArchiveKind::MAIL
                                         : ArchiveKind::HOST_LISTING;
    e.type_code = type;
    e.board_number = board;
    e.log_offset = f.log_offset;
    e.text_offset = f.text_offset;
    e.text_end = k + 1 < facts.size() ? facts[k + 1].text_offset : article_size;
    std::string_view text = line.substr(TITLE_TEXT_COLUMN);
    // The title list keeps at most 79 bytes, never half a character.
    size_t keep = 0;
    while (keep < text.size()) {
      size_t n = sjis_is_lead(static_cast<unsigned char>(text[keep])) ? 2 : 1;
      if (keep + n > 79 || keep + n > text.size()) break;
      keep += n;
    }
    e.title_text = std::string(text.substr(0, keep));
    if (e.kind != ArchiveKind::HOST_LISTING) {
      e.member_id = field_text(f.member_id, sizeof f.member_id);
      e.handle = field_text(f.handle, sizeof f.handle);
      e.subject = field_text(f.subject, sizeof f.subject);
      e.date = parse_archive_date(field_text(f.date, sizeof f.date));
      e.article_number = f.article_number;
      e.board_name = e.kind == ArchiveKind::BOARD_ARTICLE
                         ? field_text(f.board_name, sizeof f.board_name)
                         : std::string("メール");
    } else {
      size_t first = e.title_text.find_first_not_of(' ');
      size_t last = e.title_text.find_last_not_of(' ');
      if (first != std::string::npos) e.subject = e.title_text.substr(first, last - first + 1);
    }
    entries.push_back(std::move(e));
  }
}

// Reads one log into a side file (its article text, then its entry
// list and trailer) and adds it to the batch, which puts it in place
// with others (see store_batch); a log whose size or time moved while it
// was read is not stored.
ReadOutcome read_one_log(const std::string& folder, const FoundLog& log, const char* mailsec,
                         DosReplaceBatch& batch) {
  std::string path = index_path(folder, log.stem);
  DosFileGuard in(dos_open_log(log.path.c_str()));
  if (!in.f) return ReadOutcome::UNREADABLE;
  // Whatever stands at the name and is not a plain file of ours goes
  // first (a link is removed, never followed).
  if (!ready_subfolder(folder, log.stem)) return ReadOutcome::WRITE_FAILED;
  clear_untrusted(path);
  std::string side;
  DosFile* out = dos_open_side(path.c_str(), LinkRule::REPLACE_NAME, side);
  if (!out) return ReadOutcome::WRITE_FAILED;
  std::vector<ArchiveEntryFacts> facts;
  parse_log_for_archive(in.f, out, mailsec, facts);
  bool read_failed = dos_error(in.f);
  in.close();
  ArchiveHeader h;
  h.log_size = log.size;
  h.log_mtime_ns = log.mtime_ns;
  h.article_size = dos_tell(out);
  h.log_name = log.name;
  std::vector<ArchiveEntry> entries;
  collect_entries(facts, h.article_size, entries);
  std::string tail = format_archive_tail(h, entries);
  dos_write(tail.data(), static_cast<int>(tail.size()), out);
  struct stat after;
  ReadOutcome outcome = ReadOutcome::STORED;
  if (dos_error(out))
    outcome = ReadOutcome::WRITE_FAILED;
  else if (read_failed)
    outcome = ReadOutcome::UNREADABLE;
  else if (stat(log.path.c_str(), &after) != 0 || after.st_size != log.size ||
           mtime_ns(after) != log.mtime_ns)
    outcome = ReadOutcome::CHANGING;
  if (outcome != ReadOutcome::STORED) {
    dos_close(out);
    unlink(side.c_str());
    return outcome;
  }
  if (dos_batch_add(batch, out, side, path.c_str(), LinkRule::REPLACE_NAME) != REPLACE_DONE)
    return ReadOutcome::WRITE_FAILED;
  return ReadOutcome::STORED;
}

// The logs read are put in place a batch at a time: one trip to the
// disk for many files instead of one each.  A batch is bounded so that
// progress is seen and an interrupted update loses little.
constexpr size_t BATCH_LOGS = 64;
constexpr long long BATCH_BYTES = 64LL << 20;

bool batch_full(const DosReplaceBatch& batch, size_t logs = BATCH_LOGS) {
  return batch.items.size() >= logs || batch.bytes >= BATCH_BYTES;
}

// A worker reports its logs only once they are in place: its batches
// hold at most a quarter of its logs, so that it reports a few times
// along the way whatever the archive's size.
size_t worker_batch_logs(size_t logs_of_worker) {
  return std::clamp<size_t>(logs_of_worker / 4, 1, BATCH_LOGS);
}

// Puts the batch in place; pending holds the logs of its items in the
// order they were added, and each gets its outcome (STORED or
// WRITE_FAILED) through done.
template <typename Done>
void store_batch(DosReplaceBatch& batch, std::vector<size_t>& pending, Done done) {
  std::vector<int> results;
  dos_batch_commit(batch, results);
  for (size_t k = 0; k < pending.size(); k++)
    done(pending[k], k < results.size() && results[k] == REPLACE_DONE ? ReadOutcome::STORED
                                                                      : ReadOutcome::WRITE_FAILED);
  pending.clear();
}

void sort_index(ArchiveIndex& index) {
  std::sort(index.logs.begin(), index.logs.end(), [](const ArchiveLog& a, const ArchiveLog& b) {
    return a.mtime_ns != b.mtime_ns ? a.mtime_ns < b.mtime_ns : a.name < b.name;
  });
}

// The logs whose entries are current, without reading any log.
void take_current(ArchiveIndex& index, const std::vector<FoundLog>& logs) {
  Subfolders folders(index.folder);
  for (const FoundLog& log : logs) {
    if (current_entry(folders, log))
      add_indexed(index, log);
    else
      index.left_out++;
  }
}

// Many logs to read: a few processes of their own read them side by side
// (each puts its logs' files in place a batch at a time, and their
// flushes overlap), each taking every n-th log; this process
// gathers what each log came to, shows the progress and stops them on
// request.  A process stopped midway leaves at most the side files of
// one batch (its logs not yet reported, read again next time), which the
// next update removes.  false when the logs are too few for it, or
// no process could be started (they are then read here, one by one).
constexpr size_t WORKER_MIN_LOGS = 16;
constexpr int WORKERS_MAX = 6;

struct WorkerReport {
  uint32_t log;
  uint8_t outcome;
};

int worker_count(size_t logs) {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  int n = cpus > 1 ? static_cast<int>(cpus) : 1;
  if (n > WORKERS_MAX) n = WORKERS_MAX;
  return logs < WORKER_MIN_LOGS ? 1 : n;
}

bool read_in_workers(ArchiveIndex& index, const std::vector<const FoundLog*>& to_read,
                     const std::string& mailsec, ArchiveProgress& p,
                     const ArchiveProgressFn& progress) {
  int n = worker_count(to_read.size());
  if (n <= 1) return false;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  std::fflush(nullptr);
  std::vector<pid_t> workers;
  for (int k = 0; k < n; k++) {
    pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      // A worker only reads logs and writes the cache: the program's own
      // handlers (a hang-up saves the writings) are not its business.
      for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) signal(sig, SIG_DFL);
      close(pipe_fds[0]);
      // A log is reported once it is in place (or not stored at all).
      bool failed = false;
      auto send = [&](size_t i, ReadOutcome outcome) {
        WorkerReport r{static_cast<uint32_t>(i), static_cast<uint8_t>(outcome)};
        if (write(pipe_fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) failed = true;
        if (outcome == ReadOutcome::WRITE_FAILED) failed = true;
      };
      DosReplaceBatch batch;
      std::vector<size_t> pending;
      size_t batch_logs = worker_batch_logs(to_read.size() / static_cast<size_t>(n));
      for (size_t i = static_cast<size_t>(k); i < to_read.size() && !failed;
           i += static_cast<size_t>(n)) {
        ReadOutcome outcome = read_one_log(index.folder, *to_read[i], mailsec.c_str(), batch);
        if (outcome == ReadOutcome::STORED)
          pending.push_back(i);
        else
          send(i, outcome);
        if (!failed && batch_full(batch, batch_logs)) store_batch(batch, pending, send);
      }
      store_batch(batch, pending, send);
      _exit(0);
    }
    workers.push_back(pid);
  }
  close(pipe_fds[1]);
  // When not every worker could be started, the logs of the missing ones
  // are left out for the next update.
  if (workers.empty()) {
    close(pipe_fds[0]);
    return false;
  }
  std::vector<uint8_t> done(to_read.size(), 0);
  bool stop = progress && progress(p);
  if (stop)
    for (pid_t pid : workers) kill(pid, SIGKILL);
  WorkerReport r;
  for (;;) {
    ssize_t got = read(pipe_fds[0], &r, sizeof r);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof r)) break;
    if (r.log >= to_read.size() || done[r.log]) continue;
    done[r.log] = 1;
    const FoundLog& log = *to_read[r.log];
    switch (static_cast<ReadOutcome>(r.outcome)) {
      case ReadOutcome::STORED:
        add_indexed(index, log);
        break;
      case ReadOutcome::UNREADABLE:
        index.unreadable++;
        break;
      case ReadOutcome::CHANGING:
        index.changing++;
        break;
      case ReadOutcome::WRITE_FAILED:
        done[r.log] = 0;  // counted as left out below
        break;
    }
    p.logs_done++;
    p.bytes_done += log.size;
    if (!stop && progress && progress(p)) {
      stop = true;
      for (pid_t pid : workers) kill(pid, SIGKILL);
    }
  }
  close(pipe_fds[0]);
  for (pid_t pid : workers) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (size_t i = 0; i < to_read.size(); i++)
    if (!done[i]) index.left_out++;
  index.interrupted = stop;
  if (progress && !stop) progress(p);
  return true;
}

}  // namespace

std::string archive_cache_root() {
  std::string base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : ".") + "/.cache";
  }
  return base + "/ruko/";
}

std::string archive_folder(const NetDefinition& net) {
  std::string name = sjis_to_codeset(field_text(net.NETNAME, sizeof net.NETNAME), "UTF-8");
  for (char& c : name)
    if (c == '/') c = '_';
  if (name.empty() || name == "." || name == "..") name = "_";
  return archive_cache_root() + name + "/";
}

std::string archive_article_path(const ArchiveIndex& index, size_t log) {
  if (log >= index.logs.size()) return "";
  return index_path(index.folder, index.logs[log].stem);
}

bool archive_open(const NetDefinition& net, ArchiveIndex& index) {
  index = ArchiveIndex{};
  index.folder = archive_folder(net);
  if (!ready_folder(index.folder, false, index.error)) return false;
  take_current(index, find_logs(net));
  sort_index(index);
  return true;
}

bool archive_update(const NetDefinition& net, ArchiveIndex& index,
                    const ArchiveProgressFn& progress) {
  index = ArchiveIndex{};
  index.folder = archive_folder(net);
  std::vector<FoundLog> logs = find_logs(net);
  if (!ready_folder(index.folder, true, index.error)) {
    // No cache to be had: nothing is indexed.
    index.left_out = static_cast<int>(logs.size());
    return false;
  }
  FolderLock lock;
  FolderLock::Result taken = lock.take(index.folder, LOCK_WAIT_MS);
  if (taken != FolderLock::TAKEN) {
    // Another indexer is at work, or the folder cannot be written: what
    // is stored is searched, the rest counted as left out.
    index.busy = taken == FolderLock::BUSY;
    take_current(index, logs);
    sort_index(index);
    return true;
  }
  remove_stale_files(index.folder, logs);
  std::vector<const FoundLog*> to_read;
  Subfolders folders(index.folder);
  for (const FoundLog& log : logs) {
    if (current_entry(folders, log))
      add_indexed(index, log);
    else
      to_read.push_back(&log);
  }
  std::string mailsec = field_text(net.MAILSEC, sizeof net.MAILSEC);
  ArchiveProgress p{0, static_cast<int>(to_read.size()), 0, 0};
  for (const FoundLog* log : to_read) p.bytes_total += log->size;
  if (read_in_workers(index, to_read, mailsec, p, progress)) {
    sort_index(index);
    return true;
  }
  DosReplaceBatch batch;
  std::vector<size_t> pending;
  auto stored = [&](size_t i, ReadOutcome outcome) {
    if (outcome == ReadOutcome::STORED)
      add_indexed(index, *to_read[i]);
    else
      index.left_out++;
  };
  for (size_t i = 0; i < to_read.size(); i++) {
    if (progress && progress(p)) {
      index.interrupted = true;
      index.left_out += static_cast<int>(to_read.size() - i);
      break;
    }
    const FoundLog& log = *to_read[i];
    switch (read_one_log(index.folder, log, mailsec.c_str(), batch)) {
      case ReadOutcome::STORED:
        pending.push_back(i);
        if (batch_full(batch)) store_batch(batch, pending, stored);
        break;
      case ReadOutcome::UNREADABLE:
        index.unreadable++;
        break;
      case ReadOutcome::CHANGING:
        index.changing++;
        break;
      case ReadOutcome::WRITE_FAILED:
        // A full disk or an unwritable cache: the rest would fail alike.
        index.left_out += static_cast<int>(to_read.size() - i);
        i = to_read.size();
        continue;
    }
    p.logs_done++;
    p.bytes_done += log.size;
  }
  // What was read before a stop or a failure is kept.
  store_batch(batch, pending, stored);
  if (progress && !index.interrupted) progress(p);
  sort_index(index);
  return true;
}

bool archive_read_entry_list(const ArchiveIndex& index, size_t log, ArchiveEntryList& list) {
  list.bytes.clear();
  list.spans.clear();
  if (log >= index.logs.size()) return false;
  std::string path = index_path(index.folder, index.logs[log].stem);
  ArchiveHeader h;
  int fd = open_index_file(path, h);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    list.file_inode = static_cast<uint64_t>(st.st_ino);
    list.file_bytes = st.st_size;
  }
  // Read into the list's own bytes, so that a list read log after log
  // keeps its room.
  std::string& bytes = list.bytes;
  bytes.resize(static_cast<size_t>(h.body_bytes));
  bool read = dos_read_at(fd, bytes.data(), bytes.size(), h.article_size);
  close(fd);
  list.bytes_at = h.article_size;
  if (read && h.log_name == index.logs[log].name &&
      parse_archive_list(std::move(bytes), h, list))
    return true;
  // Damaged: it goes, so that the next update reads the log again.
  list.bytes.clear();
  list.spans.clear();
  unlink(path.c_str());
  return false;
}

bool archive_read_entries(const ArchiveIndex& index, size_t log,
                          std::vector<ArchiveEntry>& entries) {
  entries.clear();
  ArchiveEntryList list;
  if (!archive_read_entry_list(index, log, list)) return false;
  entries.resize(list.spans.size());
  for (size_t k = 0; k < list.spans.size(); k++)
    if (!archive_parse_entry(list, k, entries[k])) {
      entries.clear();
      return false;
    }
  return true;
}
