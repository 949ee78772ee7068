// The archive as one mbox file (the "mboxrd" form: a body line that
// starts with "From ", after any number of ">", gets one ">" more), one
// message per article, mail and listing, in UTF-8 with LF line ends.
//
// Converting gigabytes of text is the cost, so it is shared out: the
// logs are planned one at a time in order (which article was met
// before, which date a reply's article carries), cut into pieces of
// some hundred kilobytes of text, the pieces turned into messages by
// worker threads, and the messages written by the main thread piece by
// piece in the order planned.  So the file is the same whatever the
// number of threads, and memory holds a few pieces, never the archive.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>

#include "core/settings.h"
#include "reader/export.h"
#include "reader/export_entries.h"

namespace {

const char* const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int weekday(const EntryDate& d) {
  // Sakamoto's rule; the date is checked for its ranges already.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = d.year - (d.month < 3);
  return (y + y / 4 - y / 100 + y / 400 + t[d.month - 1] + d.day) % 7;
}

// Dates are written once or twice an entry: digits put by hand, not by
// a printf that parses its format every time.
void put_digits(std::string& out, int v, int width) {
  char d[8];
  for (int i = width - 1; i >= 0; i--) {
    d[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  out.append(d, static_cast<size_t>(width));
}

void put_clock(std::string& out, const EntryDate& d) {
  put_digits(out, d.hour, 2);
  out += ':';
  put_digits(out, d.minute, 2);
  out += ':';
  put_digits(out, d.second, 2);
}

void put_rfc5322_date(std::string& out, const EntryDate& d) {
  out += WEEKDAYS[weekday(d)];
  out += ", ";
  put_digits(out, d.day, 2);
  out += ' ';
  out += MONTHS[d.month - 1];
  out += ' ';
  put_digits(out, d.year, 4);
  out += ' ';
  put_clock(out, d);
  out += " +0900";
}

// The date of the separator line, as asctime writes it.
void put_separator_date(std::string& out, const EntryDate& d) {
  out += WEEKDAYS[weekday(d)];
  out += ' ';
  out += MONTHS[d.month - 1];
  out += ' ';
  if (d.day < 10)
    out += ' ';
  else
    out += static_cast<char>('0' + d.day / 10);
  out += static_cast<char>('0' + d.day % 10);
  out += ' ';
  put_clock(out, d);
  out += ' ';
  put_digits(out, d.year, 4);
}

std::string stamp(const EntryDate& d) {
  std::string out;
  put_digits(out, d.year, 4);
  put_digits(out, d.month, 2);
  put_digits(out, d.day, 2);
  put_digits(out, d.hour, 2);
  put_digits(out, d.minute, 2);
  put_digits(out, d.second, 2);
  return out;
}

bool plain_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// Text of a message ID or an address's local part: letters, digits and
// the few signs that need no quoting; any other byte as "=XX".
std::string id_text(const std::string& s) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("!#$%&'*+-/?^_`{|}~", c)) {
      out += static_cast<char>(c);
    } else if (c == '.' && !out.empty() && out.back() != '.') {
      out += '.';
    } else {
      out += '=';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out.empty() ? "unknown" : out;
}

void base64(std::string& out, const char* p, size_t n) {
  static const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < n; i += 3) {
    unsigned v = static_cast<unsigned char>(p[i]) << 16;
    if (i + 1 < n) v |= static_cast<unsigned char>(p[i + 1]) << 8;
    if (i + 2 < n) v |= static_cast<unsigned char>(p[i + 2]);
    out += B64[v >> 18 & 63];
    out += B64[v >> 12 & 63];
    out += i + 1 < n ? B64[v >> 6 & 63] : '=';
    out += i + 2 < n ? B64[v & 63] : '=';
  }
}

// UTF-8 text as encoded words of at most 75 characters, never splitting
// a character, folded onto lines of their own.
std::string encoded_words(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t end = i;
    while (end < utf8.size()) {
      size_t next = end + 1;
      while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) next++;
      if (next - i > 45) break;
      end = next;
    }
    if (end == i) end = i + 1;
    if (!out.empty()) out += "\n ";
    out += "=?UTF-8?B?";
    base64(out, utf8.data() + i, end - i);
    out += "?=";
    i = end;
  }
  return out;
}

// An unstructured header's text: as it stands when it is plain ASCII,
// else encoded words.
std::string header_text(const std::string& sjis) {
  if (plain_ascii(sjis)) return sjis;
  return encoded_words(utf8_of(sjis));
}

// A display name: a quoted string when it is plain ASCII.
std::string display_name(const std::string& sjis) {
  if (plain_ascii(sjis)) {
    std::string q = "\"";
    for (char c : sjis) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  }
  return encoded_words(utf8_of(sjis));
}

// The body: CR-less rows in UTF-8, "From " lines quoted once more.
void put_body(std::string& out, const std::string& sjis_body) {
  std::string body = utf8_of(sjis_body);
  size_t pos = 0;
  while (pos < body.size()) {
    size_t nl = body.find('\n', pos);
    size_t end = nl == std::string::npos ? body.size() : nl;
    size_t q = pos;
    while (q < end && body[q] == '>') q++;
    if (end - q >= 5 && body.compare(q, 5, "From ") == 0) out += '>';
    out.append(body, pos, end - pos);
    out += '\n';
    pos = end + 1;
  }
}

std::string article_message_id(int board, int number, const EntryDate& d, const std::string& domain) {
  return "<" + std::to_string(board) + "." + std::to_string(number) + "." + stamp(d) + "@" +
         domain + ">";
}

// One message: the separator line, the headers, the body, a blank line.
// `parent` is the date of the article a reply answers, 0 for none.
void put_message(std::string& out, const ExportEntry& e, const std::string& domain,
                 uint32_t parent) {
  std::string address = id_text(e.sender_id) + "@" + domain;
  out += "From " + address + " ";
  put_separator_date(out, e.date);
  out += '\n';
  out += "From: " + display_name(e.handle) + " <" + address + ">\n";
  out += "Date: ";
  put_rfc5322_date(out, e.date);
  out += '\n';
  out += "Subject: " + header_text(e.subject) + "\n";
  if (e.kind == EntryKind::ARTICLE)
    out += "Message-ID: " + article_message_id(e.board, e.number, e.date, domain) + "\n";
  else
    out += "Message-ID: <" + id_text(e.log_name) + "." + std::to_string(e.offset) + "@" + domain + ">\n";
  if (parent) {
    std::string pid = article_message_id(e.board, e.reply_to, date_of_seconds(parent), domain);
    out += "In-Reply-To: " + pid + "\n";
    out += "References: " + pid + "\n";
  }
  out += "X-Board: " + header_text(e.board_name) + "\n";
  // A log's name is the file system's (UTF-8), not Shift_JIS.
  out += "X-Ruko-Log: " + (plain_ascii(e.log_name) ? e.log_name : encoded_words(e.log_name)) + "\n";
  out += "MIME-Version: 1.0\n";
  out += "Content-Type: text/plain; charset=UTF-8\n";
  out += "Content-Transfer-Encoding: 8bit\n\n";
  put_body(out, e.body);
  out += "\n";
}

// ---- the plan, the pieces and the threads ----------------------------------

// A piece's text span at most (one larger entry makes a piece alone).
constexpr int64_t PIECE_TEXT = 256 << 10;

int64_t piece_text() { return mbox_sharing.piece_text > 0 ? mbox_sharing.piece_text : PIECE_TEXT; }

// One log's entries and what the order decided for each of them.
struct LogPlan {
  const ArchiveIndex* index = nullptr;
  size_t log = 0;
  const std::string* domain = nullptr;
  std::string article_path;
  int fd = -1;                          // the log's article text
  std::vector<ArchiveEntry> entries;
  std::vector<uint32_t> parent;         // per entry: its reply's article date, or 0
  std::vector<uint8_t> passed_over;     // per entry: an article written before
  ~LogPlan() {
    if (fd >= 0) close(fd);
  }
};

enum class PieceState { PLANNED, TAKEN, DONE };

struct Piece {
  std::shared_ptr<LogPlan> plan;
  size_t first = 0, last = 0;           // its entries [first, last)
  int64_t text_from = 0, text_to = 0;   // the span of their text
  bool ends_log = false;                // the log's progress is told once it is written
  double megabytes = 0;                 // the log's size, for the progress line
  std::string note;                     // told when the piece is written (a log left out)
  PieceState state = PieceState::PLANNED;
  bool failed = false;
  std::string error;
  std::string out;                      // its messages
};

struct Pipeline {
  const ExportRequest* request = nullptr;
  std::vector<ArchiveIndex>* indexes = nullptr;
  std::vector<std::string> domains;
  size_t window = 0;                    // planning waits while this many pieces wait
  // The plan's place, and what it has seen: the planning thread's alone.
  size_t net = 0, log = 0;
  ArticleDates dates;
  bool planning = false, planned_all = false;
  // Pieces planned, not yet written, in file order; the front is piece
  // number `written`, and `handed` is the next one to be taken.  A deque
  // keeps a piece where it is while a worker fills it.
  std::deque<Piece> pieces;
  size_t written = 0, handed = 0;
  // Message buffers written out, kept for the next pieces: a few buffers
  // reused, not one allocated a piece, so memory stays what the window holds.
  std::vector<std::string> spare;
  bool stop = false;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};

// Plans the next log: its entry list read, every article met before
// marked, each reply given its article's date, the entries cut into
// pieces.  Runs in the one planning thread, in log order.
std::vector<Piece> plan_next_log(Pipeline& p) {
  std::vector<Piece> made;
  while (p.net < p.indexes->size() && p.log >= (*p.indexes)[p.net].logs.size()) {
    p.net++;
    p.log = 0;
  }
  if (p.net >= p.indexes->size()) return made;
  size_t net = p.net, log = p.log++;
  auto plan = std::make_shared<LogPlan>();
  plan->index = &(*p.indexes)[net];
  plan->log = log;
  plan->domain = &p.domains[net];
  const ArchiveLog& the_log = plan->index->logs[log];
  double megabytes = static_cast<double>(the_log.size) / (1 << 20);
  plan->article_path = archive_article_path(*plan->index, log);
  plan->fd = open(plan->article_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (plan->fd < 0 || !archive_read_entries(*plan->index, log, plan->entries)) {
    Piece left_out;
    left_out.note = the_log.path + ": its entries in the archive index cannot be read: left out of the export";
    left_out.ends_log = true;
    left_out.megabytes = megabytes;
    made.push_back(std::move(left_out));
    return made;
  }
  size_t n = plan->entries.size();
  plan->parent.assign(n, 0);
  plan->passed_over.assign(n, 0);
  for (size_t k = 0; k < n; k++) {
    EntryKey key = entry_key(plan->entries[k], the_log);
    if (key.kind != EntryKind::ARTICLE) continue;
    // The same article met again in a later log is passed over; a reply
    // names the article last written under its number.
    uint32_t seconds = seconds_of(key.date);
    if (p.dates.get(net, key.board, key.number) == seconds) {
      plan->passed_over[k] = 1;
      continue;
    }
    p.dates.set(net, key.board, key.number, seconds);
    if (key.reply_to >= 0) plan->parent[k] = p.dates.get(net, key.board, key.reply_to);
  }
  struct stat st;
  int64_t text_size = fstat(plan->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  size_t k = 0;
  while (k < n) {
    Piece piece;
    piece.plan = plan;
    piece.first = k;
    const ArchiveEntry& e = plan->entries[k++];
    piece.text_from = e.text_offset;
    piece.text_to = e.text_end;
    if (e.text_offset < 0 || e.text_end < e.text_offset || e.text_end > text_size) {
      // An entry whose text is not in the file: the export stops there.
      piece.failed = true;
      piece.error = plan->article_path + ": cannot be read";
      piece.last = k;
      made.push_back(std::move(piece));
      break;
    }
    while (k < n) {
      const ArchiveEntry& next = plan->entries[k];
      int64_t from = std::min(piece.text_from, next.text_offset);
      int64_t to = std::max(piece.text_to, next.text_end);
      if (next.text_offset < 0 || next.text_end < next.text_offset || next.text_end > text_size ||
          to - from > piece_text())
        break;
      piece.text_from = from;
      piece.text_to = to;
      k++;
    }
    piece.last = k;
    made.push_back(std::move(piece));
  }
  if (made.empty()) {
    Piece empty;
    empty.plan = plan;
    made.push_back(std::move(empty));
  }
  made.back().ends_log = true;
  made.back().megabytes = megabytes;
  return made;
}

// Turns a piece's entries into messages: its text read in one go.
void format_piece(Piece& piece, std::string& text, ExportEntry& entry) {
  if (piece.failed || !piece.plan || piece.first == piece.last) return;
  const LogPlan& plan = *piece.plan;
  size_t length = static_cast<size_t>(piece.text_to - piece.text_from);
  text.resize(length);
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(plan.fd, text.data() + done, length - done,
                        static_cast<off_t>(piece.text_from) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      piece.failed = true;
      piece.error = plan.article_path + ": cannot be read";
      return;
    }
    done += static_cast<size_t>(got);
  }
  const ArchiveLog& log = plan.index->logs[plan.log];
  // UTF-8 takes at most half as much again as the Shift_JIS; each
  // message adds its headers.
  piece.out.reserve(length * 2 + 65536);
  std::string_view all(text);
  for (size_t k = piece.first; k < piece.last; k++) {
    if (plan.passed_over[k]) continue;
    const ArchiveEntry& ae = plan.entries[k];
    fill_export_entry(ae, all.substr(static_cast<size_t>(ae.text_offset - piece.text_from),
                                     static_cast<size_t>(ae.text_end - ae.text_offset)),
                      log, entry);
    put_message(piece.out, entry, *plan.domain, plan.parent[k]);
  }
}

// The next thing to do for a thread, the lock held: the next log to plan
// (for the one thread that plans, when nobody plans and the window has
// room), else a piece to turn into messages.  One thread plans, so the
// plans' memory comes and goes in one place.
enum class Task { NONE, FORMAT, PLAN };

Task take_task(Pipeline& p, bool plans, Piece*& piece) {
  if (p.stop) return Task::NONE;
  if (plans && !p.planning && !p.planned_all && p.pieces.size() < p.window) {
    p.planning = true;
    return Task::PLAN;
  }
  // Never more than the window ahead of the writing: what is made and
  // not yet written stays a few pieces.
  if (p.handed < p.written + p.pieces.size() && p.handed - p.written < p.window) {
    piece = &p.pieces[p.handed - p.written];
    piece->state = PieceState::TAKEN;
    if (!p.spare.empty()) {
      piece->out = std::move(p.spare.back());
      p.spare.pop_back();
    }
    p.handed++;
    return Task::FORMAT;
  }
  return Task::NONE;
}

// Does a task taken with the lock held; unlocks while it works.
void run_task(Pipeline& p, Task task, Piece* piece, std::string& text, ExportEntry& entry) {
  pthread_mutex_unlock(&p.lock);
  std::vector<Piece> made;
  if (task == Task::FORMAT)
    format_piece(*piece, text, entry);
  else
    made = plan_next_log(p);
  pthread_mutex_lock(&p.lock);
  if (task == Task::FORMAT) {
    piece->state = PieceState::DONE;
  } else {
    for (Piece& m : made) {
      if (!m.plan || m.failed) m.state = PieceState::DONE;  // nothing to turn into messages
      p.pieces.push_back(std::move(m));
    }
    // Pieces needing no work are counted as handed out already.
    while (p.handed < p.written + p.pieces.size() &&
           p.pieces[p.handed - p.written].state == PieceState::DONE)
      p.handed++;
    p.planning = false;
    if (made.empty()) p.planned_all = true;
  }
  pthread_cond_broadcast(&p.changed);
}

struct Worker {
  Pipeline* p;
  bool plans;
};

void* mbox_worker(void* arg) {
  Pipeline& p = *static_cast<Worker*>(arg)->p;
  bool plans = static_cast<Worker*>(arg)->plans;
  std::string text;
  ExportEntry entry;
  pthread_mutex_lock(&p.lock);
  for (;;) {
    Piece* piece = nullptr;
    Task task = take_task(p, plans, piece);
    if (task != Task::NONE) {
      run_task(p, task, piece, text, entry);
      continue;
    }
    if (p.stop || (p.planned_all && p.handed == p.written + p.pieces.size())) break;
    pthread_cond_wait(&p.changed, &p.lock);
  }
  pthread_mutex_unlock(&p.lock);
  return nullptr;
}

// As many workers as processors beside the one writing, at most seven:
// past that the writing is what bounds the export.
int mbox_workers() {
  if (mbox_sharing.workers >= 0) return mbox_sharing.workers;
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  long n = cpus > 1 ? cpus - 1 : 1;
  return static_cast<int>(std::min(n, 7L));
}

}  // namespace

MboxSharing mbox_sharing;

int export_mbox(const ExportRequest& request) {
  ExportFile out;
  if (!export_file_open(out, request.path)) {
    export_error(out.error);
    return 2;
  }
  std::string error;
  size_t all = 0, done = 0;
  double megabytes = 0;
  // Every net's index brought up to date first, so that the progress
  // line after it counts what the export itself reads.
  std::vector<ArchiveIndex> indexes(request.nets.size());
  Pipeline p;
  p.request = &request;
  p.indexes = &indexes;
  for (size_t n = 0; n < request.nets.size(); n++) {
    if (!open_net_archive(*request.nets[n], request.progress, indexes[n], error)) {
      export_file_abandon(out);
      export_error(error);
      export_error(request.path + ": not written");
      return 2;
    }
    all += indexes[n].logs.size();
    p.domains.push_back(net_domain(*request.nets[n]));
  }
  int workers = mbox_workers();
  p.window = static_cast<size_t>(std::max(workers, 1)) * 2 + 2;
  std::vector<pthread_t> ids(static_cast<size_t>(workers));
  std::vector<Worker> roles(static_cast<size_t>(workers));
  int started = 0;
  for (size_t i = 0; i < ids.size(); i++) {
    roles[i] = Worker{&p, started == 0};  // the first thread that starts plans
    if (pthread_create(&ids[static_cast<size_t>(started)], nullptr, mbox_worker, &roles[i]) == 0)
      started++;
  }
  bool ok = true;
  std::string text;
  ExportEntry entry;
  pthread_mutex_lock(&p.lock);
  for (;;) {
    if (!p.pieces.empty() && p.pieces.front().state == PieceState::DONE) {
      Piece piece = std::move(p.pieces.front());
      p.pieces.pop_front();
      p.written++;
      pthread_cond_broadcast(&p.changed);
      pthread_mutex_unlock(&p.lock);
      if (!piece.note.empty()) export_error(piece.note);
      if (piece.failed) {
        ok = false;
        error = piece.error;
      } else {
        export_file_write(out, piece.out);
        if (out.failed) ok = false;
      }
      if (ok && piece.ends_log) {
        done++;
        megabytes += piece.megabytes;
        export_progress(request, done, all, megabytes);
      }
      pthread_mutex_lock(&p.lock);
      if (p.spare.size() < p.window) {
        piece.out.clear();
        p.spare.push_back(std::move(piece.out));
      }
      if (!ok) {
        p.stop = true;
        pthread_cond_broadcast(&p.changed);
        break;
      }
      continue;
    }
    if (p.pieces.empty() && p.planned_all) break;
    Piece* piece = nullptr;
    Task task = started == 0 ? take_task(p, true, piece) : Task::NONE;
    if (task != Task::NONE) {
      run_task(p, task, piece, text, entry);
      continue;
    }
    pthread_cond_wait(&p.changed, &p.lock);
  }
  pthread_mutex_unlock(&p.lock);
  for (int i = 0; i < started; i++) pthread_join(ids[static_cast<size_t>(i)], nullptr);
  export_progress_end(request);
  if (!ok) {
    export_file_abandon(out);
    export_error(out.failed ? out.error : error);
    export_error(request.path + ": not written");
    return 2;
  }
  if (!export_file_commit(out)) {
    export_error(out.error);
    export_error(request.path + ": not written");
    return 2;
  }
  return 0;
}
