// The archive as a static web site: an index of the nets and their
// boards, a page per board with its threads (a reply nested under its
// article, as the thread view shows them), and a page per article,
// mail and listing.  Plain UTF-8 pages with a small inline style sheet:
// no script, nothing fetched from elsewhere, every link relative, so
// the site works from the file system as from any web server.
//
// The site is built in a folder beside DIR and moved in only when it is
// whole.  The logs are read twice: once for what the board pages and
// the links need, once more for the text of each page, so that no
// log's text is held in memory.  What the first reading finds waits in
// work files, never in memory: a record an entry in its folder's file,
// then, one folder at a time, put in board order with its neighbours
// and threads and written as a links record an entry in reading order,
// which the second reading goes through from start to end.  So what
// memory holds grows with the largest board (a few words an article
// while its page is made), never with the archive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/settings.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "reader/export.h"
#include "reader/export_entries.h"

namespace {

const char STYLE[] =
    "body{font-family:sans-serif;max-width:50em;margin:0 auto;padding:0 .6em;line-height:1.5}"
    "pre{white-space:pre-wrap;word-wrap:break-word;font-family:monospace;margin:.5em 0}"
    "pre.head{border-bottom:1px solid #999;padding-bottom:.4em}"
    "nav{margin:.6em 0}nav a{margin-right:1em}"
    "ul{padding-left:1.4em;margin:0}li{margin:.15em 0}"
    "table{border-collapse:collapse}th,td{padding:.15em .6em;text-align:left;vertical-align:top}"
    ".d{color:#555;font-size:.9em}";

constexpr uint32_t NONE = UINT32_MAX;

// ---- work files --------------------------------------------------------------

// One of the export's own files in its private work folder (0600).  A
// file kept open has `fd`; a folder's file is opened only while a
// buffer goes out, since a net may have many boards.
struct WorkFile {
  std::string path;
  int fd = -1;
  bool created = false;
  uint64_t size = 0;    // bytes appended, the buffer's included
  std::string buffer;
  std::string error;    // what failed first, with the path
};

bool work_failed(const WorkFile& f) { return !f.error.empty(); }

void work_fail(WorkFile& f, const std::string& why) {
  if (f.error.empty()) f.error = f.path + ": " + why;
}

int work_create(const std::string& path, int flags) {
  return open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool work_open(WorkFile& f, const std::string& path) {
  f.path = path;
  f.fd = work_create(path, O_RDWR);
  if (f.fd < 0) work_fail(f, std::strerror(errno));
  f.created = f.fd >= 0;
  return f.fd >= 0;
}

void work_close(WorkFile& f) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
}

// Writes all of it at `at`, or at the end of the file when `at` < 0.
bool work_write(WorkFile& f, int fd, const char* data, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = at < 0 ? write(fd, data + done, size - done)
                       : pwrite(fd, data + done, size - done, at + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      work_fail(f, std::strerror(n < 0 ? errno : ENOSPC));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void work_flush(WorkFile& f) {
  if (!f.buffer.empty() && !work_failed(f)) {
    int fd = f.fd;
    if (fd < 0) {
      fd = f.created ? open(f.path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC)
                     : work_create(f.path, O_WRONLY);
      if (fd < 0) work_fail(f, std::strerror(errno));
      f.created = true;
    }
    if (fd >= 0) {
      work_write(f, fd, f.buffer.data(), f.buffer.size(), -1);
      if (fd != f.fd && close(fd) != 0) work_fail(f, std::strerror(errno));
    }
  }
  f.buffer.clear();
}

void work_append(WorkFile& f, const void* data, size_t size, size_t flush_at) {
  f.buffer.append(static_cast<const char*>(data), size);
  f.size += size;
  if (f.buffer.size() >= flush_at) work_flush(f);
}

bool work_read(WorkFile& f, int fd, void* data, size_t size, uint64_t at) {
  if (dos_read_at(fd, data, size, static_cast<int64_t>(at))) return true;
  work_fail(f, errno ? std::string(std::strerror(errno)) : "cannot be read (it is short)");
  return false;
}

// Records of one kind read from a work file a chunk at a time: straight
// through costs a read a chunk, and a walk that mostly moves forward
// (the thread tree's) little more.
template <class Record>
struct RecordReader {
  WorkFile* file;
  int fd;
  uint64_t count;              // records in the file
  uint64_t first = 0;          // the chunk's first record
  std::vector<Record> chunk;
  size_t chunk_records;
};

template <class Record>
RecordReader<Record> record_reader(WorkFile& f, int fd, uint64_t count, size_t chunk_records) {
  return RecordReader<Record>{&f, fd, count, 0, {}, chunk_records};
}

template <class Record>
bool record_at(RecordReader<Record>& r, uint64_t i, Record& out) {
  if (i < r.first || i >= r.first + r.chunk.size()) {
    if (i >= r.count) {
      work_fail(*r.file, "cannot be read (it is short)");
      return false;
    }
    r.chunk.resize(static_cast<size_t>(std::min<uint64_t>(r.chunk_records, r.count - i)));
    r.first = i;
    if (!work_read(*r.file, r.fd, r.chunk.data(), r.chunk.size() * sizeof(Record), i * sizeof(Record))) {
      r.chunk.clear();
      return false;
    }
  }
  out = r.chunk[static_cast<size_t>(i - r.first)];
  return true;
}

// One record on its own, for a look far from where the chunk is.
template <class Record>
bool record_alone(RecordReader<Record>& r, uint64_t i, Record& out) {
  if (i >= r.first && i < r.first + r.chunk.size()) return record_at(r, i, out);
  if (i >= r.count) {
    work_fail(*r.file, "cannot be read (it is short)");
    return false;
  }
  return work_read(*r.file, r.fd, &out, sizeof out, i * sizeof(Record));
}

// One entry as the first reading found it, in its folder's work file
// (in reading order).
struct FolderRecord {
  uint32_t entry;        // its place in the net's reading order
  int32_t number;
  int32_t reply_to;
  uint32_t seconds;      // the date
  uint32_t log;          // in the net's logs
  uint32_t item_length;
  int64_t offset;        // where its block begins in the log
  uint64_t item_at;      // the board page's item in the items file
};

// A page as a link names it: an article by its number (and a suffix for
// a second article under one number), mail and listings by log and offset.
struct PageRef {
  int64_t offset;
  uint32_t key;          // the article's number, or the log
  uint32_t suffix;       // 1 for the second article under a number, and so on
};

// What the second reading needs to write an entry's page and its links,
// one record an entry in the reading order of all the nets.  An article
// passed over (read before in another log) has none: its record stays
// zeros.
struct PageLinks {
  uint8_t flags;
  uint8_t kind;
  int16_t board;
  int32_t thread;        // the number of the article its thread starts with
  uint32_t log;          // its log, to see that the second reading meets it there
  uint32_t spare;
  PageRef self, prev, next;
};

enum : uint8_t { HAS_PAGE = 1, HAS_PREV = 2, HAS_NEXT = 4, HAS_THREAD = 8 };

constexpr size_t ITEMS_FLUSH = 1 << 20;
constexpr size_t FOLDER_FLUSH = 16 << 10;   // each folder's buffer
constexpr size_t READ_CHUNK = 128;          // folder records a read
constexpr size_t LINKS_CHUNK = 1024;        // links records a read

// One board (or the mail, or the listings) of one net.
struct Folder {
  std::string name;     // the folder's name
  std::string title;    // UTF-8
  int board = 0;
  EntryKind kind = EntryKind::ARTICLE;
  WorkFile records;     // its FolderRecords in reading order
  uint32_t count = 0;   // records
  uint32_t pages = 0;   // pages, once its page is written
  uint32_t first_seconds = UINT32_MAX, last_seconds = 0;  // the span of its pages
};

struct NetSite {
  const NetDefinition* net;
  std::string folder;   // "" for the only net, else its own folder
  std::string title;    // UTF-8
  ArchiveIndex index;
  uint64_t first_entry = 0;  // its entries' first record in the links file
  uint32_t entries = 0;      // entries read
  std::map<int, Folder> boards;  // by board number
  std::vector<uint32_t> skipped;   // logs whose entries could not be read
  Folder mail, listings;
};

struct Work {
  std::string dir;
  WorkFile items;       // the board pages' items (HTML), in reading order
  WorkFile links;       // a PageLinks an entry
  uint64_t entries = 0; // of all nets
  int folders = 0;      // folder files made
};

std::string escaped(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() + 16);
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Shift_JIS text of this file (the labels) for the pages.
std::string label(const char* sjis) { return utf8_of(sjis); }

std::string date_text(const EntryDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour,
                d.minute);
  return text;
}

std::string day_text(const EntryDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::string page_head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         escaped(title) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
}

const char PAGE_END[] = "</body>\n</html>\n";

// A page name for text of the file system (a log's name): letters,
// digits, "-", "_" and "."; any other byte as "_XX".
std::string safe_name(const std::string& s) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.')
      out += static_cast<char>(c);
    else {
      out += '_';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

// ---- writing files ---------------------------------------------------------

struct SiteWriter {
  std::string root;  // the folder being built, ending in "/"
  std::string error;
  bool failed = false;
};

bool make_folder(SiteWriter& w, const std::string& relative) {
  if (w.failed) return false;
  std::string path = w.root + relative;
  if (mkdir(path.c_str(), static_cast<mode_t>(export_folder_mode())) != 0 && errno != EEXIST) {
    w.failed = true;
    w.error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A page written a piece at a time (a board's page may list a hundred
// thousand articles: it is never held whole).
struct PageOut {
  SiteWriter* w;
  std::string path;
  int fd = -1;
  std::string buffer;
};

void page_flush(PageOut& p) {
  size_t done = 0;
  while (p.fd >= 0 && !p.w->failed && done < p.buffer.size()) {
    ssize_t n = write(p.fd, p.buffer.data() + done, p.buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      p.w->failed = true;
      p.w->error = p.path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  p.buffer.clear();
}

bool page_open(PageOut& p, SiteWriter& w, const std::string& relative) {
  p.w = &w;
  p.path = w.root + relative;
  p.buffer.clear();
  if (w.failed) return false;
  p.fd = open(p.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
              static_cast<mode_t>(export_file_mode()));
  if (p.fd < 0) {
    w.failed = true;
    w.error = p.path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void page_put(PageOut& p, const std::string& text) {
  p.buffer += text;
  if (p.buffer.size() >= (1 << 18)) page_flush(p);
}

void page_close(PageOut& p) {
  page_flush(p);
  if (p.fd >= 0 && close(p.fd) != 0 && !p.w->failed) {
    p.w->failed = true;
    p.w->error = p.path + ": " + std::strerror(errno);
  }
  p.fd = -1;
}

void write_page(SiteWriter& w, const std::string& relative, const std::string& text) {
  PageOut p;
  if (!page_open(p, w, relative)) return;
  p.buffer = text;
  page_close(p);
}

// Removes a folder's contents (and, with itself, the folder too).
bool remove_tree(const std::string& path, bool itself) {
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string child = path + "/" + e->d_name;
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode))
      ok = remove_tree(child, true) && ok;
    else if (unlink(child.c_str()) != 0)
      ok = false;
  }
  closedir(d);
  if (itself && rmdir(path.c_str()) != 0) ok = false;
  return ok;
}

// ---- what the pages show -----------------------------------------------------

std::string folder_of(const NetSite& site, EntryKind kind, int board) {
  std::string base = site.folder.empty() ? "" : site.folder + "/";
  if (kind == EntryKind::MAIL) return base + "mail";
  if (kind == EntryKind::LISTING) return base + "listings";
  return base + std::to_string(board);
}

std::string page_name(const NetSite& site, EntryKind kind, const PageRef& r) {
  if (kind != EntryKind::ARTICLE) {
    std::string log = r.key < site.index.logs.size() ? site.index.logs[r.key].name : "";
    return safe_name(log) + "." + std::to_string(r.offset) + ".html";
  }
  std::string stem = std::to_string(r.key);
  return r.suffix ? stem + "-" + std::to_string(r.suffix + 1) + ".html" : stem + ".html";
}

PageRef article_ref(int32_t number, uint32_t suffix) {
  return PageRef{0, static_cast<uint32_t>(number), suffix};
}

PageRef entry_ref(const FolderRecord& r) { return PageRef{r.offset, r.log, 0}; }

Folder& folder_for(Work& work, NetSite& site, const ExportEntry& e) {
  Folder* f;
  if (e.kind == EntryKind::MAIL) {
    f = &site.mail;
  } else if (e.kind == EntryKind::LISTING) {
    f = &site.listings;
  } else {
    f = &site.boards[e.board];
    if (f->title.empty()) f->title = utf8_of(e.board_name);
  }
  if (f->records.path.empty()) {
    f->kind = e.kind;
    if (e.kind == EntryKind::ARTICLE) {
      f->board = e.board;
      f->name = std::to_string(e.board);
    }
    f->records.path = work.dir + "folder" + std::to_string(work.folders++) + ".rec";
  }
  return *f;
}

void collect(Work& work, NetSite& site, uint32_t log, ExportEntry& e) {
  FolderRecord r;
  std::memset(&r, 0, sizeof r);
  r.entry = site.entries++;
  r.number = e.number;
  r.reply_to = e.reply_to;
  r.seconds = seconds_of(e.date);
  r.log = log;
  r.offset = e.offset;
  // The item after its link's opening tag.
  std::string item = e.kind == EntryKind::ARTICLE ? std::to_string(e.number) + " " : "";
  item += escaped(utf8_of(e.subject)) + "</a> <span class=\"d\">" + escaped(utf8_of(e.handle)) +
          " " + date_text(e.date) + "</span>";
  r.item_at = work.items.size;
  r.item_length = static_cast<uint32_t>(item.size());
  work_append(work.items, item.data(), item.size(), ITEMS_FLUSH);
  Folder& f = folder_for(work, site, e);
  work_append(f.records, &r, sizeof r, FOLDER_FLUSH);
  f.count++;
}

std::string item_text(Work& work, const FolderRecord& r) {
  std::string text(r.item_length, '\0');
  work_read(work.items, work.items.fd, text.data(), text.size(), r.item_at);
  return text;
}

// The entry's links record, at its place in the reading order.
void put_links(Work& work, const NetSite& site, const Folder& f, const FolderRecord& r,
               const PageRef& self, const PageRef* prev, const PageRef* next, const int32_t* thread) {
  PageLinks l;
  std::memset(&l, 0, sizeof l);
  l.flags = HAS_PAGE | (prev ? HAS_PREV : 0) | (next ? HAS_NEXT : 0) | (thread ? HAS_THREAD : 0);
  l.kind = static_cast<uint8_t>(f.kind);
  l.board = static_cast<int16_t>(f.board);
  l.log = r.log;
  l.self = self;
  l.self.offset = r.offset;
  l.self.key = f.kind == EntryKind::ARTICLE ? self.key : r.log;
  if (prev) l.prev = *prev;
  if (next) l.next = *next;
  if (thread) l.thread = *thread;
  if (!work_failed(work.links))
    work_write(work.links, work.links.fd, reinterpret_cast<const char*>(&l), sizeof l,
               static_cast<int64_t>((site.first_entry + r.entry) * sizeof l));
}

void count_page(Folder& f, const FolderRecord& r) {
  f.pages++;
  f.first_seconds = std::min(f.first_seconds, r.seconds);
  f.last_seconds = std::max(f.last_seconds, r.seconds);
}

// A board's article while its page is made: 12 bytes.
struct BoardKey {
  int32_t number;
  uint32_t at;       // its record in the folder's file
  uint32_t parent;   // the reply_to at first, then the position of the article replied to
};

// The board page's tree: each article followed by its replies, nested,
// and each article's links record.  A reply whose article is not in the
// archive starts a thread.  The articles are put in number order (in
// reading order under one number); one read again in a later log (same
// number and date as the one before it under that number) is passed
// over.  A reply's article has a smaller number, so each reply is hung
// under an article already placed.  Memory: the keys, the tree's two
// links and a suffix, some 21 bytes an article of this board.
void thread_list(PageOut& out, Work& work, NetSite& site, Folder& f, int fd) {
  RecordReader<FolderRecord> records = record_reader<FolderRecord>(f.records, fd, f.count, READ_CHUNK);
  std::vector<BoardKey> keys;
  keys.reserve(f.count);
  FolderRecord r;
  for (uint32_t i = 0; i < f.count && record_at(records, i, r); i++)
    keys.push_back(BoardKey{r.number, i, static_cast<uint32_t>(r.reply_to)});
  std::sort(keys.begin(), keys.end(), [](const BoardKey& a, const BoardKey& b) {
    return a.number != b.number ? a.number < b.number : a.at < b.at;
  });
  // The articles read twice left out; two articles under one number
  // (the host numbered anew): the later ones take a suffix.
  std::vector<uint8_t> suffix;
  size_t n = 0;
  suffix.reserve(keys.size());
  bool kept_known = false;  // the date of the last article kept, read only where it is needed
  FolderRecord kept{}, again{};
  for (size_t k = 0; k < keys.size(); k++) {
    if (n > 0 && keys[n - 1].number == keys[k].number) {
      if (!kept_known && !record_alone(records, keys[n - 1].at, kept)) return;
      if (!record_alone(records, keys[k].at, again)) return;
      if (again.seconds == kept.seconds) {
        kept_known = true;
        continue;
      }
      kept = again;
      kept_known = true;
      suffix.push_back(static_cast<uint8_t>(std::min(suffix.back() + 1, 250)));
    } else {
      kept_known = false;
      suffix.push_back(0);
    }
    keys[n++] = keys[k];
  }
  keys.resize(n);
  // Children as first-child / next-sibling links between positions in
  // the board order, made from the last so that each list runs in order.
  std::vector<uint32_t> first(n, NONE), sibling(n, NONE);
  for (size_t k = 0; k < n; k++) {
    int32_t reply_to = static_cast<int32_t>(keys[k].parent);
    keys[k].parent = NONE;
    if (reply_to < 0) continue;
    auto p = std::lower_bound(keys.begin(), keys.begin() + static_cast<long>(k), reply_to,
                              [](const BoardKey& a, int32_t v) { return a.number < v; });
    if (p != keys.begin() + static_cast<long>(k) && p->number == reply_to)
      keys[k].parent = static_cast<uint32_t>(p - keys.begin());
  }
  for (size_t k = n; k-- > 0;) {
    uint32_t p = keys[k].parent;
    if (p == NONE) continue;
    sibling[k] = first[p];
    first[p] = static_cast<uint32_t>(k);
  }
  auto ref = [&](size_t k) { return article_ref(keys[k].number, suffix[k]); };
  page_put(out, "<ul>\n");
  // Depth first without recursion: a long chain of replies is no risk.
  std::vector<uint32_t> stack;  // positions whose items are open
  std::vector<uint32_t> next_child;
  auto open_item = [&](uint32_t k, uint32_t root) {
    if (!record_at(records, keys[k].at, r)) return;
    PageRef self = ref(k), prev = k > 0 ? ref(k - 1) : PageRef{}, next = k + 1 < n ? ref(k + 1) : PageRef{};
    put_links(work, site, f, r, self, k > 0 ? &prev : nullptr, k + 1 < n ? &next : nullptr,
              &keys[root].number);
    count_page(f, r);
    page_put(out, "<li id=\"a" + std::to_string(keys[k].number) + "\"><a href=\"" +
                      page_name(site, EntryKind::ARTICLE, self) + "\">" + item_text(work, r));
    stack.push_back(k);
    next_child.push_back(first[k]);
  };
  for (uint32_t root = 0; root < n; root++) {
    if (keys[root].parent != NONE) continue;
    open_item(root, root);
    while (!stack.empty()) {
      uint32_t k = stack.back();
      uint32_t child = next_child.back();
      if (child != NONE) {
        if (child == first[k]) page_put(out, "\n<ul>\n");
        next_child.back() = sibling[child];
        open_item(child, root);
      } else {
        if (first[k] != NONE) page_put(out, "</ul>\n");
        page_put(out, "</li>\n");
        stack.pop_back();
        next_child.pop_back();
      }
    }
  }
  page_put(out, "</ul>\n");
}

// The mail's or the listings' page: the entries in reading order.
void simple_list(PageOut& out, Work& work, NetSite& site, Folder& f, int fd) {
  RecordReader<FolderRecord> records = record_reader<FolderRecord>(f.records, fd, f.count, READ_CHUNK);
  page_put(out, "<ul>\n");
  FolderRecord r{}, before{}, after{};
  for (uint32_t i = 0; i < f.count && record_at(records, i, r); i++) {
    if (i + 1 < f.count && !record_at(records, i + 1, after)) break;
    PageRef prev = i > 0 ? entry_ref(before) : PageRef{}, next = i + 1 < f.count ? entry_ref(after) : PageRef{};
    put_links(work, site, f, r, entry_ref(r), i > 0 ? &prev : nullptr, i + 1 < f.count ? &next : nullptr,
              nullptr);
    count_page(f, r);
    page_put(out, "<li><a href=\"" + page_name(site, f.kind, entry_ref(r)) + "\">" + item_text(work, r) +
                      "</li>\n");
    before = r;
  }
  page_put(out, "</ul>\n");
}

std::string up_to_index(const NetSite& site) { return site.folder.empty() ? "../" : "../../"; }

// A folder's page: its title, then the list `list` writes (and with it
// the links records of the folder's entries).
void write_folder_page(SiteWriter& w, Work& work, NetSite& site, Folder& f,
                       void (*list)(PageOut&, Work&, NetSite&, Folder&, int)) {
  std::string relative = (site.folder.empty() ? "" : site.folder + "/") + f.name;
  int fd = open(f.records.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    work_fail(f.records, std::strerror(errno));
    return;
  }
  PageOut out;
  if (page_open(out, w, relative + "/index.html")) {
    page_put(out, page_head(f.title + " - " + site.title));
    page_put(out, "<nav><a href=\"" + up_to_index(site) + "index.html\">" + label("目次") + "</a></nav>\n");
    page_put(out, "<h1>" + escaped(f.title) + "</h1>\n<p class=\"d\">" + escaped(site.title) + "</p>\n");
    list(out, work, site, f, fd);
    page_put(out, PAGE_END);
    page_close(out);
  }
  close(fd);
  // Its records are all in the links file now.
  unlink(f.records.path.c_str());
}

void write_entry_page(SiteWriter& w, const NetSite& site, const PageLinks& p, const ExportEntry& e) {
  EntryKind kind = static_cast<EntryKind>(p.kind);
  std::string page = page_head(utf8_of(e.subject));
  page += "<nav><a href=\"" + up_to_index(site) + "index.html\">" + label("目次") + "</a>";
  const char* folder_label = kind == EntryKind::ARTICLE ? "ボード"
                             : kind == EntryKind::MAIL  ? "メール"
                                                        : "リスト";
  page += "<a href=\"index.html\">" + label(folder_label) + "</a>";
  if (kind == EntryKind::ARTICLE && (p.flags & HAS_THREAD))
    page += "<a href=\"index.html#a" + std::to_string(p.thread) + "\">" + label("スレッド") + "</a>";
  if (p.flags & HAS_PREV)
    page += "<a rel=\"prev\" href=\"" + page_name(site, kind, p.prev) + "\">" + label("前の記事") + "</a>";
  if (p.flags & HAS_NEXT)
    page += "<a rel=\"next\" href=\"" + page_name(site, kind, p.next) + "\">" + label("次の記事") + "</a>";
  page += "</nav>\n<pre class=\"head\">";
  for (const std::string& row : e.header) page += escaped(utf8_of(row)) + "\n";
  page += "</pre>\n<pre>";
  page += escaped(utf8_of(e.body));
  page += "</pre>\n";
  page += PAGE_END;
  write_page(w, folder_of(site, kind, p.board) + "/" + page_name(site, kind, p.self), page);
}

std::string span_of(const Folder& f) {
  if (f.pages == 0) return "";
  return day_text(date_of_seconds(f.first_seconds)) + " - " + day_text(date_of_seconds(f.last_seconds));
}

std::string index_rows(const NetSite& site, const Folder& f, const std::string& shown_number) {
  std::string base = site.folder.empty() ? "" : site.folder + "/";
  return "<tr><td>" + shown_number + "</td><td><a href=\"" + base + f.name + "/index.html\">" +
         escaped(f.title) + "</a></td><td>" + std::to_string(f.pages) + "</td><td>" + span_of(f) +
         "</td></tr>\n";
}

// Moves the finished site into DIR: DIR emptied first (it was empty, or
// --force said so), then each entry renamed in.
bool move_into(const std::string& built, const std::string& dir, std::string& error) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    if (dos_sys_rename(built.c_str(), dir.c_str()) != 0) {
      error = dir + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (!remove_tree(dir, false)) {
    error = dir + ": cannot be emptied: " + std::strerror(errno);
    return false;
  }
  DIR* d = opendir(built.c_str());
  if (!d) {
    error = built + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (dos_sys_rename((built + "/" + e->d_name).c_str(), (dir + "/" + e->d_name).c_str()) != 0) {
      error = dir + "/" + e->d_name + ": " + std::strerror(errno);
      ok = false;
      break;
    }
  }
  closedir(d);
  if (ok) rmdir(built.c_str());
  return ok;
}

}  // namespace

int export_html(const ExportRequest& request) {
  std::string dir = request.path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // A folder that exists is named by its real path, so that the site
  // is built beside it, never inside it ("." or "sub/.." included).
  if (char* real = realpath(dir.c_str(), nullptr)) {
    dir = real;
    std::free(real);
  }
  if (dir == "/") {
    export_error(request.path + ": the root folder cannot take a site");
    return 2;
  }
  SiteWriter w;
  std::string built = dir + ".new." + std::to_string(getpid());
  remove_tree(built, true);
  if (mkdir(built.c_str(), static_cast<mode_t>(export_folder_mode())) != 0) {
    export_error(built + ": " + std::strerror(errno));
    export_error(request.path + ": not written");
    return 2;
  }
  w.root = built + "/";
  std::string work_error;
  Work work;
  work.dir = make_work_directory(work_error);
  if (work.dir.empty()) {
    remove_tree(built, true);
    export_error("cannot make a work folder: " + work_error);
    return 2;
  }
  std::vector<NetSite> sites;
  size_t all = 0;
  for (const NetDefinition* net : request.nets) {
    NetSite s;
    s.net = net;
    s.title = utf8_of(net_name(*net));
    s.folder = request.nets.size() == 1 ? "" : net_domain(*net).substr(0, net_domain(*net).size() - 8);
    if (!open_net_archive(*net, request.progress, s.index, work_error)) {
      remove_tree(built, true);
      remove_work_directory(work.dir);
      export_error(work_error);
      export_error(request.path + ": not written");
      return 2;
    }
    s.mail.name = "mail";
    s.mail.title = label("メール");
    s.listings.name = "listings";
    s.listings.title = label("ホストのリスト");
    all += s.index.logs.size();
    sites.push_back(std::move(s));
  }
  std::string error;
  bool ok = true;
  work_open(work.items, work.dir + "items.html");
  work_open(work.links, work.dir + "links.rec");
  size_t done = 0;
  double megabytes = 0;
  // False (and the error told) once any work file failed.
  auto work_ok = [&](NetSite& site) {
    const std::string* failed = nullptr;
    for (const WorkFile* f : {&work.items, &work.links, &site.mail.records, &site.listings.records})
      if (!failed && work_failed(*f)) failed = &f->error;
    for (auto& [number, f] : site.boards)
      if (!failed && work_failed(f.records)) failed = &f.records.error;
    if (failed && ok) {
      ok = false;
      error = *failed;
    }
    return ok;
  };
  // First reading: what the pages and links need, into the folders' files.
  for (NetSite& site : sites) {
    if (!ok) break;
    site.first_entry = work.entries;
    for (uint32_t log = 0; log < site.index.logs.size(); log++) {
      LogRead r = read_log_entries(site.index, log, [&](ExportEntry& e) { collect(work, site, log, e); },
                                   error);
      if (r == LogRead::SKIPPED) {
        export_error(error + ": left out of the export");
        site.skipped.push_back(log);
      }
      if (r == LogRead::FAILED) {
        ok = false;
        break;
      }
      work_flush(work.items);
      if (!work_ok(site)) break;
      done++;
      megabytes += static_cast<double>(site.index.logs[log].size) / (1 << 20) / 2;
      export_progress(request, done, all * 2, megabytes);
    }
    for (Folder* f : {&site.mail, &site.listings}) work_flush(f->records);
    for (auto& [number, f] : site.boards) work_flush(f.records);
    work.entries += site.entries;
    work_ok(site);
  }
  // Every entry has its place in the links file, a passed-over one too.
  if (ok && work.links.fd >= 0 &&
      ftruncate(work.links.fd, static_cast<off_t>(work.entries * sizeof(PageLinks))) != 0)
    work_fail(work.links, std::strerror(errno));
  // The folders, the board pages (and with them the links), the index.
  std::string index = page_head(label("アーカイブ"));
  index += "<h1>" + label("アーカイブ") + "</h1>\n";
  for (NetSite& site : sites) {
    if (!ok || w.failed || !work_ok(site)) break;
    if (!site.folder.empty()) make_folder(w, site.folder);
    std::string base = site.folder.empty() ? "" : site.folder + "/";
    index += "<h2>" + escaped(site.title) + "</h2>\n<table>\n<tr><th>#</th><th>" + label("ボード") +
             "</th><th>" + label("件数") + "</th><th>" + label("期間") + "</th></tr>\n";
    for (auto& [number, f] : site.boards) {
      if (w.failed || !work_ok(site)) break;
      make_folder(w, base + f.name);
      write_folder_page(w, work, site, f, thread_list);
      index += index_rows(site, f, std::to_string(number));
    }
    for (Folder* f : {&site.mail, &site.listings}) {
      if (f->count == 0 || w.failed || !work_ok(site)) continue;
      make_folder(w, base + f->name);
      write_folder_page(w, work, site, *f, simple_list);
      index += index_rows(site, *f, "");
    }
    index += "</table>\n";
  }
  index += PAGE_END;
  write_page(w, "index.html", index);
  // Second reading: the pages of the entries, their links read in step.
  for (NetSite& site : sites) {
    if (!ok || w.failed || !work_ok(site)) break;
    RecordReader<PageLinks> links =
        record_reader<PageLinks>(work.links, work.links.fd, work.entries, LINKS_CHUNK);
    uint32_t read = 0;
    for (uint32_t log = 0; log < site.index.logs.size(); log++) {
      bool changed = false;
      PageLinks p;
      auto take = [&](ExportEntry& e) {
        if (changed || work_failed(work.links)) return;
        if (read >= site.entries) {
          changed = true;
          return;
        }
        if (!record_at(links, site.first_entry + read++, p)) return;
        if (!(p.flags & HAS_PAGE)) return;
        // Another ruko may have indexed the log anew since the first
        // reading: a page is written only for the entry it was planned for.
        if (p.log != log || p.self.offset != e.offset || p.kind != static_cast<uint8_t>(e.kind) ||
            (p.kind == static_cast<uint8_t>(EntryKind::ARTICLE) &&
             p.self.key != static_cast<uint32_t>(e.number))) {
          changed = true;
          return;
        }
        write_entry_page(w, site, p, e);
      };
      // A log left out at the first reading stays out.
      if (std::find(site.skipped.begin(), site.skipped.end(), log) != site.skipped.end()) continue;
      if (read_log_entries(site.index, log, take, error) != LogRead::DONE || changed) {
        if (changed) error = site.index.logs[log].path + ": its index changed while it was exported";
        ok = false;
        break;
      }
      if (w.failed || work_failed(work.links)) break;
      done++;
      megabytes += static_cast<double>(site.index.logs[log].size) / (1 << 20) / 2;
      export_progress(request, done, all * 2, megabytes);
    }
  }
  export_progress_end(request);
  for (NetSite& site : sites) work_ok(site);
  work_close(work.items);
  work_close(work.links);
  remove_work_directory(work.dir);
  if (ok && !w.failed) {
    // Everything on the disk before the site takes DIR's place.
    int fd = open(built.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (syncfs(fd) != 0) {
        w.failed = true;
        w.error = built + ": " + std::strerror(errno);
      }
      close(fd);
    }
  }
  if (!ok || w.failed || !move_into(built, dir, w.error)) {
    remove_tree(built, true);
    export_error(!ok ? error : w.error);
    export_error(request.path + ": not written");
    return 2;
  }
  return 0;
}
