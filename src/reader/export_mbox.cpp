// The archive as one mbox file (the "mboxrd" form: a body line that
// starts with "From ", after any number of ">", gets one ">" more), one
// message per article, mail and listing, in UTF-8 with LF line ends.
//
// The messages go oldest first, whatever log or net holds them: every
// entry's record (its date, log and place, and its line of the entry
// list) is sorted first, a run at a time through a work file.
// Converting gigabytes of text is the cost, so it is shared out: every
// thread reads logs' records for the sorting; one thread then takes the
// entries in date order (deciding which article was met before and which
// date a reply's article carries) and gathers them into pieces of some
// hundred kilobytes of text; worker threads turn the pieces into
// messages; the main thread writes the pieces in the order planned.  So
// the file is the same whatever the number of threads, and memory holds
// a few pieces, a few logs' entry lists and one run, never the archive.
#include <fcntl.h>
#include <malloc.h>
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
#include "platform/codeset.h"
#include "platform/dosfile.h"
#include "reader/export.h"
#include "reader/export_entries.h"
#include "reader/export_order.h"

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

void put_stamp(std::string& out, const EntryDate& d) {
  put_digits(out, d.year, 4);
  put_digits(out, d.month, 2);
  put_digits(out, d.day, 2);
  put_digits(out, d.hour, 2);
  put_digits(out, d.minute, 2);
  put_digits(out, d.second, 2);
}

void put_number(std::string& out, int64_t v) {
  char d[24];
  int n = 0;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    d[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) out += '-';
  while (n) out += d[--n];
}

bool plain_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// Text of a message ID or an address's local part: letters, digits and
// the few signs that need no quoting; any other byte as "=XX".
void put_id_text(std::string& out, const std::string& s) {
  static const char HEX[] = "0123456789ABCDEF";
  size_t start = out.size();
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("!#$%&'*+-/?^_`{|}~", c)) {
      out += static_cast<char>(c);
    } else if (c == '.' && out.size() > start && out.back() != '.') {
      out += '.';
    } else {
      out += '=';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  while (out.size() > start && out.back() == '.') out.pop_back();
  if (out.size() == start) out += "unknown";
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
void put_encoded_words(std::string& out, std::string_view utf8) {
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
    if (i > 0) out += "\n ";
    out += "=?UTF-8?B?";
    base64(out, utf8.data() + i, end - i);
    out += "?=";
    i = end;
  }
}

// An unstructured header's text: as it stands when it is plain ASCII,
// else encoded words.  `utf8` is the thread's scratch.
void put_header_text(std::string& out, const std::string& sjis, std::string& utf8) {
  if (plain_ascii(sjis)) {
    out += sjis;
    return;
  }
  utf8.clear();
  append_sjis_as_utf8(utf8, sjis);
  put_encoded_words(out, utf8);
}

// A display name: a quoted string when it is plain ASCII.
void put_display_name(std::string& out, const std::string& sjis, std::string& utf8) {
  if (!plain_ascii(sjis)) {
    put_header_text(out, sjis, utf8);
    return;
  }
  out += '"';
  for (char c : sjis) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// The body: CR-less rows in UTF-8, "From " lines quoted once more.
void put_body(std::string& out, const std::string& sjis_body, std::string& utf8) {
  utf8.clear();
  append_sjis_as_utf8(utf8, sjis_body);
  std::string_view body = utf8;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t nl = body.find('\n', pos);
    size_t end = nl == std::string::npos ? body.size() : nl;
    size_t q = pos;
    while (q < end && body[q] == '>') q++;
    if (end - q >= 5 && body.compare(q, 5, "From ") == 0) out += '>';
    out.append(body.substr(pos, end - pos));
    out += '\n';
    pos = end + 1;
  }
}

void put_article_id(std::string& out, int board, int number, const EntryDate& d, const std::string& domain) {
  out += '<';
  put_number(out, board);
  out += '.';
  put_number(out, number);
  out += '.';
  put_stamp(out, d);
  out += '@';
  out += domain;
  out += '>';
}

// Text a thread reuses from message to message.
struct MessageScratch {
  std::string utf8, address;
};

// One message: the separator line, the headers, the body, a blank line.
// `parent` is the date of the article a reply answers, 0 for none.
// Everything is put straight into `out`, through the thread's scratch.
void put_message(std::string& out, const ExportEntry& e, const std::string& domain,
                 uint32_t parent, MessageScratch& scratch) {
  std::string& utf8 = scratch.utf8;
  std::string& address = scratch.address;
  address.clear();
  put_id_text(address, e.sender_id);
  address += '@';
  address += domain;
  out += "From ";
  out += address;
  out += ' ';
  put_separator_date(out, e.date);
  out += "\nFrom: ";
  put_display_name(out, e.handle, utf8);
  out += " <";
  out += address;
  out += ">\nDate: ";
  put_rfc5322_date(out, e.date);
  out += "\nSubject: ";
  put_header_text(out, e.subject, utf8);
  out += "\nMessage-ID: ";
  if (e.kind == EntryKind::ARTICLE) {
    put_article_id(out, e.board, e.number, e.date, domain);
  } else {
    out += '<';
    put_id_text(out, e.log_name);
    out += '.';
    put_number(out, e.offset);
    out += '@';
    out += domain;
    out += '>';
  }
  out += '\n';
  if (parent) {
    EntryDate parent_date = date_of_seconds(parent);
    out += "In-Reply-To: ";
    put_article_id(out, e.board, e.reply_to, parent_date, domain);
    out += "\nReferences: ";
    put_article_id(out, e.board, e.reply_to, parent_date, domain);
    out += '\n';
  }
  out += "X-Board: ";
  put_header_text(out, e.board_name, utf8);
  // A log's name is the file system's (UTF-8), not Shift_JIS.
  out += "\nX-Ruko-Log: ";
  if (plain_ascii(e.log_name))
    out += e.log_name;
  else
    put_encoded_words(out, e.log_name);
  out += "\nMIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=UTF-8\n"
         "Content-Transfer-Encoding: 8bit\n\n";
  put_body(out, e.body, utf8);
  out += '\n';
}

// ---- the plan, the pieces and the threads ----------------------------------

// A piece's text at most, and its entries at most.
constexpr int64_t PIECE_TEXT = 256 << 10;
constexpr size_t PIECE_ENTRIES = 512;
// Pieces made by one turn of the planning.
constexpr size_t PLANNED_AT_ONCE = 4;
// Index files kept open at most (a piece in hand keeps its own open).
constexpr size_t FILES_OPEN_AT_MOST = 256;
// Logs whose keys (and entry lists) are read or wait for the sorting at
// most: a log's list is held whole while it is read.
constexpr size_t KEYS_IN_HAND = 6;

int64_t piece_text() { return mbox_sharing.piece_text > 0 ? mbox_sharing.piece_text : PIECE_TEXT; }

// A log's index file, open while a piece reads from it.
struct LogFile {
  int fd = -1;
  ~LogFile() {
    if (fd >= 0) close(fd);
  }
};

enum class PieceState { PLANNED, DONE };

// Messages consecutive in the date order.
struct Piece {
  std::vector<OrderKey> keys;           // the entries, in the order written
  ArchiveEntryList lines;               // their lines of the entry lists, one span each
  std::vector<uint32_t> parents;        // each one's reply's article date, or 0
  size_t planned = 0;                   // entries planned with it (those passed over too)
  std::string note;                     // told when the piece is written (a log left out)
  PieceState state = PieceState::PLANNED;
  bool failed = false;
  std::string error;
  std::string out;                      // its messages
};

// One log's keys, read by any thread while the keys are being gathered.
struct LogKeys {
  uint32_t log = 0;
  std::vector<OrderKey> keys;  // their lines in `list`
  ArchiveEntryList list;
  std::string note;  // why it is left out
};

// Where every net's logs are, counted as one list.
struct LogPlace {
  const ArchiveIndex* index;
  size_t net, log;
  uint64_t inode;                       // the index file the keys were read from
};

struct Pipeline {
  std::vector<ArchiveIndex>* indexes = nullptr;
  std::vector<std::string> domains;
  std::vector<LogPlace> logs;
  size_t window = 0;                    // planning waits while this many pieces wait
  // The planning thread's alone: the sorted keys, what was written under
  // each board and number.
  KeySorter sorter;
  ArticleDates dates;
  size_t all_keys = 0;
  std::vector<std::pair<uint32_t, std::string>> notes;  // logs left out
  // The keys being gathered: the next log to read for them, the logs
  // whose keys the sorting took, the keys read and not yet taken.
  size_t keys_next = 0, keys_reading = 0, keys_sorted = 0;
  std::vector<LogKeys> waiting_keys;
  // Their records, kept for the next logs once sorted: a few lists'
  // room reused, so that memory does not come and go a log at a time.
  std::vector<LogKeys> keys_pool;
  bool sorted = false;
  bool planning = false, planned_all = false;
  // Pieces planned, not yet written, in file order; the front is piece
  // number `written`, and `handed` is the next one to be taken.  A deque
  // keeps a piece where it is while a worker fills it.
  std::deque<Piece> pieces;
  size_t written = 0, handed = 0;
  // Message buffers written out, kept for the next pieces: a few buffers
  // reused, not one allocated a piece, so memory stays what the window holds.
  std::vector<std::string> spare;
  // The index files open, by log; the oldest opened are closed past a
  // bound (a piece in hand keeps its own open).
  std::vector<std::shared_ptr<LogFile>> files;
  std::deque<uint32_t> opened;
  bool stop = false;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};

// A piece that stops the export: what could not be read.
Piece failed_piece(const std::string& error) {
  Piece piece;
  piece.failed = true;
  piece.error = error;
  piece.state = PieceState::DONE;
  return piece;
}

// A log's entries as keys (its index file's inode noted, so that reading
// it later finds the same file).  A log whose entries cannot be read is
// told of and left out.
void read_log_keys(Pipeline& p, uint32_t number, LogKeys& out) {
  out.log = number;
  out.keys.clear();
  out.note.clear();
  LogPlace& place = p.logs[number];
  const ArchiveLog& the_log = place.index->logs[place.log];
  ArchiveEntryList& list = out.list;
  ArchiveEntry entry;
  bool read = archive_read_entry_list(*place.index, place.log, list);
  out.keys.reserve(list.spans.size());
  for (size_t k = 0; read && k < list.spans.size(); k++) {
    read = archive_parse_entry(list, k, entry);
    if (!read) break;
    EntryKey e = entry_key(entry, the_log);
    const ArchiveEntrySpan& span = list.spans[k];
    OrderKey key;
    key.seconds = seconds_of(e.date);
    key.log = number;
    key.entry = static_cast<uint32_t>(k);
    key.kind = static_cast<uint32_t>(e.kind);
    key.board = e.board;
    key.number = e.number;
    key.reply_to = e.reply_to;
    key.line_at = span.line_begin;
    key.line_length = span.line_end - span.line_begin;
    key.text_offset = span.text_offset;
    key.text_end = span.text_end;
    out.keys.push_back(key);
  }
  if (!read) {
    out.keys.clear();
    out.note = the_log.path + ": its entries in the archive index cannot be read: left out of the export";
  }
  place.inode = list.file_inode;
}

// The planning while the keys are gathered: the logs' keys given to the
// sorting; once every log's are in, the notes of the logs left out (in
// log order), and the sorting made ready to hand the keys out.
std::vector<Piece> sort_keys(Pipeline& p, std::vector<LogKeys>& batches, bool last) {
  std::vector<Piece> made;
  for (LogKeys& b : batches) {
    if (!b.note.empty()) p.notes.emplace_back(b.log, std::move(b.note));
    for (const OrderKey& key : b.keys) {
      if (!sorter_add(p.sorter, key, std::string_view(b.list.bytes).substr(static_cast<size_t>(key.line_at),
                                                                      key.line_length)))
        break;
      p.all_keys++;
    }
  }
  if (!last && !p.sorter.failed) return made;
  std::sort(p.notes.begin(), p.notes.end());
  for (auto& [log, note] : p.notes) {
    Piece left_out;
    left_out.note = std::move(note);
    left_out.state = PieceState::DONE;
    made.push_back(std::move(left_out));
  }
  p.notes.clear();
  sorter_finish(p.sorter);
  if (p.sorter.failed) made.push_back(failed_piece(p.sorter.error));
  return made;
}

// One turn of the planning: the next entries in date order, every
// article met before passed over, each reply given its article's date,
// gathered into pieces of a bounded text.  `finished` is set when every
// entry is planned.
std::vector<Piece> plan_next(Pipeline& p, bool& finished) {
  std::vector<Piece> made;
  Piece piece;
  int64_t text = 0;
  OrderKey key;
  std::string_view line;
  while (made.size() < PLANNED_AT_ONCE) {
    if (!sorter_next(p.sorter, key, line)) {
      if (piece.planned) made.push_back(std::move(piece));
      if (p.sorter.failed) made.push_back(failed_piece(p.sorter.error));
      finished = true;
      return made;
    }
    piece.planned++;
    uint32_t parent = 0;
    if (key.kind == static_cast<uint32_t>(EntryKind::ARTICLE)) {
      // The same article met again in a later log is passed over; a reply
      // names the article last written under its number.
      size_t net = p.logs[key.log].net;
      if (p.dates.get(net, key.board, key.number) == key.seconds) continue;
      p.dates.set(net, key.board, key.number, key.seconds);
      if (key.reply_to >= 0) parent = p.dates.get(net, key.board, key.reply_to);
    }
    uint32_t begin = static_cast<uint32_t>(piece.lines.bytes.size());
    piece.lines.bytes.append(line);
    piece.lines.spans.push_back(ArchiveEntrySpan{key.text_offset, key.text_end, begin,
                                                 static_cast<uint32_t>(piece.lines.bytes.size())});
    piece.keys.push_back(key);
    piece.parents.push_back(parent);
    text += key.text_end - key.text_offset;
    if (text >= piece_text() || piece.keys.size() >= PIECE_ENTRIES) {
      made.push_back(std::move(piece));
      piece = Piece{};
      text = 0;
    }
  }
  if (piece.planned) made.push_back(std::move(piece));
  return made;
}

// The index file of a log, opened on first use (and checked to be the
// one the keys came from), shared by the pieces reading it.
std::shared_ptr<LogFile> log_file(Pipeline& p, uint32_t number, std::string& error) {
  const LogPlace& place = p.logs[number];
  pthread_mutex_lock(&p.lock);
  std::shared_ptr<LogFile> f = p.files[number];
  pthread_mutex_unlock(&p.lock);
  if (f) return f;
  f = std::make_shared<LogFile>();
  std::string path = archive_article_path(*place.index, place.log);
  f->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  if (f->fd < 0 || fstat(f->fd, &st) != 0) {
    error = path + ": cannot be read";
    return nullptr;
  }
  if (static_cast<uint64_t>(st.st_ino) != place.inode) {
    error = place.index->logs[place.log].path + ": its index changed while it was exported";
    return nullptr;
  }
  pthread_mutex_lock(&p.lock);
  if (p.files[number]) {
    f = p.files[number];  // another thread opened it meanwhile
  } else {
    p.files[number] = f;
    p.opened.push_back(number);
    if (p.opened.size() > FILES_OPEN_AT_MOST) {
      p.files[p.opened.front()].reset();
      p.opened.pop_front();
    }
  }
  pthread_mutex_unlock(&p.lock);
  return f;
}

bool read_at(int fd, std::string& into, size_t length, int64_t at) {
  into.resize(length);
  return dos_read_at(fd, into.data(), length, at);
}

// Turns a piece's entries into messages, each one's text read from its
// index file.
void format_piece(Pipeline& p, Piece& piece, std::string& text, ExportEntry& entry) {
  if (piece.failed || piece.keys.empty()) return;
  ArchiveEntry ae;
  MessageScratch scratch;
  std::shared_ptr<LogFile> file;
  uint32_t file_log = UINT32_MAX;
  piece.out.reserve(static_cast<size_t>(piece_text()) * 2 + 65536);
  for (size_t i = 0; i < piece.keys.size(); i++) {
    const OrderKey& key = piece.keys[i];
    const LogPlace& place = p.logs[key.log];
    if (key.log != file_log) {
      file = log_file(p, key.log, piece.error);
      file_log = key.log;
      if (!file) {
        piece.failed = true;
        return;
      }
    }
    if (!archive_parse_entry(piece.lines, i, ae) ||
        !read_at(file->fd, text, static_cast<size_t>(key.text_end - key.text_offset), key.text_offset)) {
      piece.failed = true;
      piece.error = archive_article_path(*place.index, place.log) + ": cannot be read";
      return;
    }
    fill_export_entry(ae, text, place.index->logs[place.log], entry);
    put_message(piece.out, entry, p.domains[place.net], piece.parents[i], scratch);
  }
}

// The next thing to do for a thread, the lock held: the next log to plan
// (for the one thread that plans, when nobody plans and the window has
// room), else a piece to turn into messages.  One thread plans, so the
// plans' memory comes and goes in one place.
enum class Task { NONE, FORMAT, PLAN, KEYS };

Task take_task(Pipeline& p, bool plans, Piece*& piece, uint32_t& log) {
  if (p.stop) return Task::NONE;
  if (!p.sorted) {
    // First every log's keys, read by every thread, sorted by the planning one.
    if (plans && !p.planning && (!p.waiting_keys.empty() || p.keys_sorted == p.logs.size())) {
      p.planning = true;
      return Task::PLAN;
    }
    if (p.keys_next < p.logs.size() && p.keys_reading + p.waiting_keys.size() < KEYS_IN_HAND) {
      log = static_cast<uint32_t>(p.keys_next++);
      p.keys_reading++;
      return Task::KEYS;
    }
    return Task::NONE;
  }
  if (plans && !p.planning && !p.planned_all && p.pieces.size() < p.window) {
    p.planning = true;
    return Task::PLAN;
  }
  // Never more than the window ahead of the writing: what is made and
  // not yet written stays a few pieces.
  if (p.handed < p.written + p.pieces.size() && p.handed - p.written < p.window) {
    piece = &p.pieces[p.handed - p.written];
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
void run_task(Pipeline& p, Task task, Piece* piece, uint32_t log, std::string& text,
              ExportEntry& entry) {
  bool sorting = task == Task::PLAN && !p.sorted;
  std::vector<LogKeys> batches;
  if (sorting) batches.swap(p.waiting_keys);
  bool last = sorting && p.keys_sorted + batches.size() == p.logs.size();
  LogKeys keys;
  if (task == Task::KEYS && !p.keys_pool.empty()) {
    keys = std::move(p.keys_pool.back());
    p.keys_pool.pop_back();
  }
  pthread_mutex_unlock(&p.lock);
  std::vector<Piece> made;
  bool finished = false;
  if (task == Task::FORMAT)
    format_piece(p, *piece, text, entry);
  else if (task == Task::KEYS)
    read_log_keys(p, log, keys);
  else if (sorting)
    made = sort_keys(p, batches, last);
  else
    made = plan_next(p, finished);
  pthread_mutex_lock(&p.lock);
  if (task == Task::FORMAT) {
    piece->state = PieceState::DONE;
  } else if (task == Task::KEYS) {
    p.keys_reading--;
    p.waiting_keys.push_back(std::move(keys));
  } else {
    if (sorting) {
      p.keys_sorted += batches.size();
      for (LogKeys& b : batches)
        if (p.keys_pool.size() < KEYS_IN_HAND) p.keys_pool.push_back(std::move(b));
      if (last || p.sorter.failed) p.sorted = true;
      if (p.sorter.failed) finished = true;
    }
    for (Piece& m : made) {
      if (m.keys.empty()) m.state = PieceState::DONE;  // nothing to turn into messages
      p.pieces.push_back(std::move(m));
    }
    // Pieces needing no work are counted as handed out already.
    while (p.handed < p.written + p.pieces.size() &&
           p.pieces[p.handed - p.written].state == PieceState::DONE)
      p.handed++;
    p.planning = false;
    if (finished) p.planned_all = true;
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
    uint32_t log = 0;
    Task task = take_task(p, plans, piece, log);
    if (task != Task::NONE) {
      run_task(p, task, piece, log, text, entry);
      continue;
    }
    if (p.stop || (p.sorted && p.planned_all && p.handed == p.written + p.pieces.size())) break;
    pthread_cond_wait(&p.changed, &p.lock);
  }
  pthread_mutex_unlock(&p.lock);
  return nullptr;
}

// As many workers as processors beside the one writing, at most eight:
// past that they wait on each other (and each thread's own heap keeps
// memory) more than they gain.
int mbox_workers() {
  if (mbox_sharing.workers >= 0) return mbox_sharing.workers;
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  long n = cpus > 1 ? cpus - 1 : 1;
  return static_cast<int>(std::min(n, 8L));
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
  // Every net's index brought up to date first, so that the progress
  // line after it counts what the export itself reads.
  std::vector<ArchiveIndex> indexes(request.nets.size());
  Pipeline p;
  p.indexes = &indexes;
  for (size_t n = 0; n < request.nets.size(); n++) {
    if (!open_net_archive(*request.nets[n], request.progress, indexes[n], error)) {
      export_file_abandon(out);
      export_error(error);
      export_error(request.path + ": not written");
      return 2;
    }
    for (size_t log = 0; log < indexes[n].logs.size(); log++) p.logs.push_back(LogPlace{&indexes[n], n, log, 0});
    p.domains.push_back(net_domain(*request.nets[n]));
  }
  // The keys' runs go to a private folder of their own.
  std::string work = make_work_directory(error);
  if (work.empty()) {
    export_file_abandon(out);
    export_error("cannot make a work folder: " + error);
    export_error(request.path + ": not written");
    return 2;
  }
  p.files.resize(p.logs.size());
  if (mbox_sharing.sort_run > 0) p.sorter.run_keys = mbox_sharing.sort_run;
  sorter_open(p.sorter, work + "order.keys");
  // Buffers of a quarter megabyte or more are mapped for themselves and
  // given back whole when freed.  Left to itself the C library raises
  // that bound when the first such buffer is freed, and from then on
  // each thread's heap keeps what it ever held: memory would grow with
  // the time the export runs.  (An export is the whole run of the
  // program, so the setting stays with it.)
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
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
  size_t done = 0;
  std::string text;
  ExportEntry entry;
  pthread_mutex_lock(&p.lock);
  for (;;) {
    if (!p.pieces.empty() && p.pieces.front().state == PieceState::DONE) {
      Piece piece = std::move(p.pieces.front());
      p.pieces.pop_front();
      p.written++;
      size_t all = p.all_keys;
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
      if (ok && piece.planned) {
        done += piece.planned;
        export_progress_messages(request, done, all);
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
    uint32_t log = 0;
    Task task = started == 0 ? take_task(p, true, piece, log) : Task::NONE;
    if (task != Task::NONE) {
      run_task(p, task, piece, log, text, entry);
      continue;
    }
    pthread_cond_wait(&p.changed, &p.lock);
  }
  pthread_mutex_unlock(&p.lock);
  for (int i = 0; i < started; i++) pthread_join(ids[static_cast<size_t>(i)], nullptr);
  sorter_close(p.sorter);
  remove_work_directory(work);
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
