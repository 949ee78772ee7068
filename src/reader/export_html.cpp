// The archive as a static web site: an index of the nets and their
// boards, a page per board with its threads (a reply nested under its
// article, as the thread view shows them), and a page per article,
// mail and listing.  Plain UTF-8 pages with a small inline style sheet:
// no script, nothing fetched from elsewhere, every link relative, so
// the site works from the file system as from any web server.
//
// The site is built in a folder beside DIR and moved in only when it is
// whole.  The logs are read twice: once for what the board pages and
// the links need (a few dozen bytes an entry), once more for the text of
// each page, so that no log's text is held in memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#include "core/settings.h"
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

// What the pages and links need of one entry, some fifty bytes: the
// board page's item (subject, handle, date, as HTML) waits in a work
// file, and the entry's text is read again when its page is written.
struct PageEntry {
  EntryKind kind;
  uint8_t suffix;        // a second article under one number: 1, and so on
  int16_t board;
  int32_t number;
  int32_t reply_to;
  uint32_t seconds;      // the date
  uint32_t log;          // in the net's logs
  int64_t offset;        // where its block begins in the log
  uint64_t item_at;      // the item in the items file
  uint32_t item_length;
  uint32_t prev = NONE, next = NONE;  // neighbours in board order
  uint32_t thread = NONE;             // the article its thread starts with
};

// One board (or the mail, or the listings) of one net.
struct Folder {
  std::string name;     // the folder's name
  std::string title;    // UTF-8
  int board = 0;
  std::vector<uint32_t> entries;  // in board order once sorted
};

struct NetSite {
  const NetDefinition* net;
  std::string folder;   // "" for the only net, else its own folder
  std::string title;    // UTF-8
  ArchiveIndex index;
  // Deques: they grow without the copy a vector makes when it doubles.
  std::deque<PageEntry> entries;
  // Every entry read, in reading order: its page entry, or NONE for an
  // article read before in another log.
  std::deque<uint32_t> read_order;
  std::map<int, Folder> boards;  // by board number
  std::vector<uint32_t> skipped;   // logs whose entries could not be read
  Folder mail, listings;
};

// The board pages' items, written while the logs are first read and
// read back by offset when the pages are made.
struct ItemFile {
  std::string path;
  int fd = -1;
  uint64_t size = 0;
  std::string buffer;
  bool failed = false;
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

std::string folder_of(const NetSite& site, const PageEntry& e) {
  std::string base = site.folder.empty() ? "" : site.folder + "/";
  if (e.kind == EntryKind::MAIL) return base + "mail";
  if (e.kind == EntryKind::LISTING) return base + "listings";
  return base + std::to_string(e.board);
}

std::string page_name(const NetSite& site, const PageEntry& e) {
  if (e.kind != EntryKind::ARTICLE)
    return safe_name(site.index.logs[e.log].name) + "." + std::to_string(e.offset) + ".html";
  std::string stem = std::to_string(e.number);
  return e.suffix ? stem + "-" + std::to_string(e.suffix + 1) + ".html" : stem + ".html";
}

bool item_flush(ItemFile& f) {
  size_t done = 0;
  while (!f.failed && done < f.buffer.size()) {
    ssize_t n = write(f.fd, f.buffer.data() + done, f.buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) f.failed = true;
    else done += static_cast<size_t>(n);
  }
  f.buffer.clear();
  return !f.failed;
}

std::string item_text(ItemFile& f, const PageEntry& e) {
  std::string text(e.item_length, '\0');
  if (pread(f.fd, text.data(), text.size(), static_cast<off_t>(e.item_at)) !=
      static_cast<ssize_t>(text.size()))
    f.failed = true;
  return text;
}

void collect(NetSite& site, uint32_t log, ExportEntry& e, ArticleDates& seen, ItemFile& items) {
  uint32_t seconds = seconds_of(e.date);
  if (e.kind == EntryKind::ARTICLE) {
    // The same article met again in a later log is passed over.
    if (seen.get(0, e.board, e.number) == seconds) {
      site.read_order.push_back(NONE);
      return;
    }
    seen.set(0, e.board, e.number, seconds);
  }
  PageEntry p{};
  p.kind = e.kind;
  p.board = static_cast<int16_t>(e.board);
  p.number = e.number;
  p.reply_to = e.reply_to;
  p.seconds = seconds;
  p.log = log;
  p.offset = e.offset;
  p.prev = p.next = p.thread = NONE;
  // The item after its link's opening tag.
  std::string item = e.kind == EntryKind::ARTICLE ? std::to_string(e.number) + " " : "";
  item += escaped(utf8_of(e.subject)) + "</a> <span class=\"d\">" + escaped(utf8_of(e.handle)) +
          " " + date_text(e.date) + "</span>";
  p.item_at = items.size;
  p.item_length = static_cast<uint32_t>(item.size());
  items.size += item.size();
  items.buffer += item;
  if (items.buffer.size() >= (1 << 20)) item_flush(items);
  uint32_t index = static_cast<uint32_t>(site.entries.size());
  site.read_order.push_back(index);
  Folder* f;
  if (e.kind == EntryKind::MAIL) {
    f = &site.mail;
  } else if (e.kind == EntryKind::LISTING) {
    f = &site.listings;
  } else {
    f = &site.boards[e.board];
    if (f->title.empty()) f->title = utf8_of(e.board_name);
    f->board = e.board;
  }
  f->entries.push_back(index);
  site.entries.push_back(p);
}

// Board order, the neighbours and each article's thread.
void order_folder(NetSite& site, Folder& f, bool by_number) {
  auto& all = site.entries;
  if (by_number)
    std::stable_sort(f.entries.begin(), f.entries.end(),
                     [&](uint32_t a, uint32_t b) { return all[a].number < all[b].number; });
  for (size_t i = 0; i < f.entries.size(); i++) {
    PageEntry& e = all[f.entries[i]];
    if (i > 0) e.prev = f.entries[i - 1];
    if (i + 1 < f.entries.size()) e.next = f.entries[i + 1];
    // Two articles of one board under one number (the host numbered
    // anew): the later ones take a suffix.
    if (by_number && i > 0 && all[f.entries[i - 1]].number == e.number)
      e.suffix = static_cast<uint8_t>(std::min(all[f.entries[i - 1]].suffix + 1, 250));
  }
}

// The board page's tree: each article followed by its replies, nested.
// A reply whose article is not in the archive starts a thread.  The
// entries are in number order, and a reply's article has a smaller
// number, so each reply is hung under an article already placed.
void thread_list(PageOut& out, NetSite& site, const Folder& f, ItemFile& items) {
  auto& all = site.entries;
  size_t n = f.entries.size();
  // Children as first-child / next-sibling links between positions in
  // the board order, the last child remembered to keep the order.
  std::vector<uint32_t> first(n, NONE), last(n, NONE), sibling(n, NONE);
  std::vector<uint32_t> roots;
  std::unordered_map<int32_t, uint32_t> position_of;
  position_of.reserve(n);
  for (size_t k = 0; k < n; k++) {
    const PageEntry& e = all[f.entries[k]];
    auto parent = e.reply_to >= 0 ? position_of.find(e.reply_to) : position_of.end();
    if (parent != position_of.end()) {
      uint32_t p = parent->second;
      if (last[p] == NONE)
        first[p] = static_cast<uint32_t>(k);
      else
        sibling[last[p]] = static_cast<uint32_t>(k);
      last[p] = static_cast<uint32_t>(k);
    } else {
      roots.push_back(static_cast<uint32_t>(k));
    }
    position_of.emplace(e.number, static_cast<uint32_t>(k));
  }
  page_put(out, "<ul>\n");
  // Depth first without recursion: a long chain of replies is no risk.
  std::vector<uint32_t> stack;  // positions whose items are open
  std::vector<uint32_t> next_child;
  auto open_item = [&](uint32_t k, uint32_t thread) {
    PageEntry& e = all[f.entries[k]];
    e.thread = thread;
    page_put(out, "<li id=\"a" + std::to_string(e.number) + "\"><a href=\"" + page_name(site, e) +
                      "\">" + item_text(items, e));
    stack.push_back(k);
    next_child.push_back(first[k]);
  };
  for (uint32_t root : roots) {
    open_item(root, f.entries[root]);
    while (!stack.empty()) {
      uint32_t k = stack.back();
      uint32_t child = next_child.back();
      if (child != NONE) {
        if (child == first[k]) page_put(out, "\n<ul>\n");
        next_child.back() = sibling[child];
        open_item(child, f.entries[root]);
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

void simple_list(PageOut& out, NetSite& site, const Folder& f, ItemFile& items) {
  page_put(out, "<ul>\n");
  for (uint32_t i : f.entries) {
    const PageEntry& e = site.entries[i];
    page_put(out, "<li><a href=\"" + page_name(site, e) + "\">" + item_text(items, e) + "</li>\n");
  }
  page_put(out, "</ul>\n");
}

std::string up_to_index(const NetSite& site) { return site.folder.empty() ? "../" : "../../"; }

// A folder's page: its title, then the list `list` writes.
void write_folder_page(SiteWriter& w, NetSite& site, Folder& f,
                       void (*list)(PageOut&, NetSite&, const Folder&, ItemFile&), ItemFile& items) {
  std::string relative = (site.folder.empty() ? "" : site.folder + "/") + f.name;
  PageOut out;
  if (!page_open(out, w, relative + "/index.html")) return;
  page_put(out, page_head(f.title + " - " + site.title));
  page_put(out, "<nav><a href=\"" + up_to_index(site) + "index.html\">" + label("目次") + "</a></nav>\n");
  page_put(out, "<h1>" + escaped(f.title) + "</h1>\n<p class=\"d\">" + escaped(site.title) + "</p>\n");
  list(out, site, f, items);
  page_put(out, PAGE_END);
  page_close(out);
}

void write_entry_page(SiteWriter& w, const NetSite& site, const PageEntry& p, const ExportEntry& e) {
  std::string page = page_head(utf8_of(e.subject));
  page += "<nav><a href=\"" + up_to_index(site) + "index.html\">" + label("目次") + "</a>";
  const char* folder_label = p.kind == EntryKind::ARTICLE ? "ボード"
                             : p.kind == EntryKind::MAIL  ? "メール"
                                                          : "リスト";
  page += "<a href=\"index.html\">" + label(folder_label) + "</a>";
  if (p.kind == EntryKind::ARTICLE && p.thread != NONE)
    page += "<a href=\"index.html#a" + std::to_string(site.entries[p.thread].number) + "\">" +
            label("スレッド") + "</a>";
  if (p.prev != NONE)
    page += "<a rel=\"prev\" href=\"" + page_name(site, site.entries[p.prev]) + "\">" + label("前の記事") + "</a>";
  if (p.next != NONE)
    page += "<a rel=\"next\" href=\"" + page_name(site, site.entries[p.next]) + "\">" + label("次の記事") + "</a>";
  page += "</nav>\n<pre class=\"head\">";
  for (const std::string& row : e.header) page += escaped(utf8_of(row)) + "\n";
  page += "</pre>\n<pre>";
  page += escaped(utf8_of(e.body));
  page += "</pre>\n";
  page += PAGE_END;
  write_page(w, folder_of(site, p) + "/" + page_name(site, p), page);
}

std::string span_of(const NetSite& site, const Folder& f) {
  if (f.entries.empty()) return "";
  uint32_t first = site.entries[f.entries[0]].seconds, last = first;
  for (uint32_t i : f.entries) {
    first = std::min(first, site.entries[i].seconds);
    last = std::max(last, site.entries[i].seconds);
  }
  return day_text(date_of_seconds(first)) + " - " + day_text(date_of_seconds(last));
}

std::string index_rows(const NetSite& site, const Folder& f, const std::string& shown_number) {
  std::string base = site.folder.empty() ? "" : site.folder + "/";
  return "<tr><td>" + shown_number + "</td><td><a href=\"" + base + f.name + "/index.html\">" +
         escaped(f.title) + "</a></td><td>" + std::to_string(f.entries.size()) + "</td><td>" +
         span_of(site, f) + "</td></tr>\n";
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
  std::string work = make_work_directory(work_error);
  if (work.empty()) {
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
      remove_work_directory(work);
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
  size_t done = 0;
  double megabytes = 0;
  // First reading: what the pages and links need.
  ItemFile items;
  items.path = work + "items.html";
  items.fd = open(items.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (items.fd < 0) {
    ok = false;
    error = items.path + ": " + std::strerror(errno);
  }
  for (NetSite& site : sites) {
    if (!ok) break;
    ArticleDates seen;
    for (uint32_t log = 0; log < site.index.logs.size(); log++) {
      LogRead r = read_log_entries(site.index, log,
                                   [&](ExportEntry& e) { collect(site, log, e, seen, items); }, error);
      if (r == LogRead::SKIPPED) {
        export_error(error + ": left out of the export");
        site.skipped.push_back(log);
      }
      if (r == LogRead::FAILED) {
        ok = false;
        break;
      }
      if (!item_flush(items)) {
        ok = false;
        error = items.path + ": cannot be written";
        break;
      }
      done++;
      megabytes += static_cast<double>(site.index.logs[log].size) / (1 << 20) / 2;
      export_progress(request, done, all * 2, megabytes);
    }
    if (!ok) break;
    for (auto& [number, f] : site.boards) {
      f.name = std::to_string(number);
      order_folder(site, f, true);
    }
    order_folder(site, site.mail, false);
    order_folder(site, site.listings, false);
  }
  // The folders, the index and the board pages.
  std::string index = page_head(label("アーカイブ"));
  index += "<h1>" + label("アーカイブ") + "</h1>\n";
  for (NetSite& site : sites) {
    if (!ok) break;
    if (!site.folder.empty()) make_folder(w, site.folder);
    std::string base = site.folder.empty() ? "" : site.folder + "/";
    index += "<h2>" + escaped(site.title) + "</h2>\n<table>\n<tr><th>#</th><th>" + label("ボード") +
             "</th><th>" + label("件数") + "</th><th>" + label("期間") + "</th></tr>\n";
    for (auto& [number, f] : site.boards) {
      make_folder(w, base + f.name);
      write_folder_page(w, site, f, thread_list, items);
      index += index_rows(site, f, std::to_string(number));
    }
    for (Folder* f : {&site.mail, &site.listings}) {
      if (f->entries.empty()) continue;
      make_folder(w, base + f->name);
      write_folder_page(w, site, *f, simple_list, items);
      index += index_rows(site, *f, "");
    }
    index += "</table>\n";
  }
  index += PAGE_END;
  write_page(w, "index.html", index);
  // Second reading: the pages of the entries.
  for (NetSite& site : sites) {
    if (!ok || w.failed) break;
    size_t read = 0;
    for (size_t log = 0; log < site.index.logs.size(); log++) {
      bool changed = false;
      auto take = [&](ExportEntry& e) {
        if (read >= site.read_order.size()) {
          changed = true;
          return;
        }
        size_t i = site.read_order[read++];
        if (i == NONE) return;
        // Another ruko may have indexed the log anew since the first
        // reading: a page is written only for the entry it was planned for.
        if (site.entries[i].offset != e.offset || site.entries[i].log != log) {
          changed = true;
          return;
        }
        write_entry_page(w, site, site.entries[i], e);
      };
      // A log left out at the first reading stays out.
      if (std::find(site.skipped.begin(), site.skipped.end(), log) != site.skipped.end()) continue;
      if (read_log_entries(site.index, log, take, error) != LogRead::DONE || changed) {
        if (changed) error = site.index.logs[log].path + ": its index changed while it was exported";
        ok = false;
        break;
      }
      if (w.failed) break;
      done++;
      megabytes += static_cast<double>(site.index.logs[log].size) / (1 << 20) / 2;
      export_progress(request, done, all * 2, megabytes);
    }
  }
  export_progress_end(request);
  if (items.fd >= 0) close(items.fd);
  if (items.failed && ok) {
    ok = false;
    error = items.path + ": cannot be read";
  }
  unlink(items.path.c_str());
  remove_work_directory(work);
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
