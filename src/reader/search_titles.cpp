// Searching titles and their article text.  Titles whose texts follow
// one another in the same file (index order) are read and scanned as
// one stretch of that file, so a search over a whole article file costs
// one pass over its bytes.
#include "reader/search_titles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "logimport/titlefile.h"
#include "reader/titlelist.h"

namespace {

// Bytes read and scanned in one go at most (more when a single title's
// text is longer).
constexpr long STRETCH_BYTES = 8L << 20;

// One file of the temporary directory, opened for the search.
struct OpenText {
  char name[12];
  int fd;
  long size;
};

// The files a search opened; closed when it ends.
struct OpenTexts {
  std::vector<OpenText> files;
  ~OpenTexts() {
    for (OpenText& f : files)
      if (f.fd >= 0) close(f.fd);
  }
  // The file by its name (fd -1 when it cannot be opened).
  OpenText& get(const char* name) {
    for (OpenText& f : files)
      if (std::strncmp(f.name, name, sizeof f.name) == 0) return f;
    OpenText f{};
    std::snprintf(f.name, sizeof f.name, "%.11s", name);
    char path[PATH_BUFFER + 16];
    std::snprintf(path, sizeof path, "%s%.11s", temp_directory, name);
    // A work file, read as the file layer reads one: never through a
    // link, never waited for, only a regular file of our own.
    f.fd = name[0] ? open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat st;
    if (f.fd >= 0 && (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
      close(f.fd);
      f.fd = -1;
    }
    f.size = (f.fd >= 0 && fstat(f.fd, &st) == 0) ? static_cast<long>(st.st_size) : 0;
    files.push_back(f);
    return files.back();
  }
};

// One title of a stretch and where its text lies.
struct Piece {
  RecordNode* node;
  long start;
  long end;
};

// Where a title's text ends (its end offset, or its file's end).
long text_end(const TitleRecord* t, const OpenText& f) {
  long end = t->end_offset > 0 ? t->end_offset : f.size;
  return end < f.size ? end : f.size;
}

// true when the title text (after the mark column) holds the query.
bool title_text_matches(const SearchQuery& q, RecordNode* n) {
  const char* text = title_of(n)->title_text;
  size_t length = strnlen(text, sizeof title_of(n)->title_text);
  if (length <= 1) return false;
  return find_match(q, text + 1, length - 1, 0) >= 0;
}

// Reads file bytes [start, end) into the buffer; false on a read error.
bool read_stretch(const OpenText& f, long start, long end, std::vector<char>& buffer) {
  size_t want = static_cast<size_t>(end - start);
  if (buffer.size() < want) buffer.resize(want);
  size_t got = 0;
  while (got < want) {
    ssize_t n = pread(f.fd, buffer.data() + got, want - got, start + static_cast<long>(got));
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Board articles and mail lay their title text in fixed columns: the
// number, the handle at 6 (14 bytes), the board, the subject at 42.
constexpr size_t HANDLE_AT = 6, HANDLE_WIDTH = 14, SUBJECT_AT = 42;

bool has_sender_columns(const TitleRecord* t) {
  int type = title_unselected(t->type_code);
  return type == TITLE_BOARD_ARTICLE || type == TITLE_MAIL;
}

bool holds_text(const SearchQuery& q, const char* text, size_t length) {
  while (length > 0 && text[length - 1] == ' ') length--;
  return length > 0 && find_match(q, text, length, 0) >= 0;
}

// The subject or sender scope for one title.
bool title_scope_matches(const SearchQuery& q, RecordNode* n, SearchScope scope,
                         OpenTexts& texts) {
  TitleRecord* t = title_of(n);
  const char* text = t->title_text;
  size_t length = strnlen(text, sizeof t->title_text);
  bool columns = has_sender_columns(t);
  if (scope == SearchScope::SUBJECT) {
    if (!columns) return length > 1 && holds_text(q, text + 1, length - 1);
    return length > SUBJECT_AT && holds_text(q, text + SUBJECT_AT, length - SUBJECT_AT);
  }
  if (!columns) return false;
  if (length > HANDLE_AT &&
      holds_text(q, text + HANDLE_AT, std::min(HANDLE_WIDTH, length - HANDLE_AT)))
    return true;
  // The member ID: bytes 10 to 15 of the article's second line.
  char name[12];
  std::memcpy(name, t->file_name, sizeof name);
  long offset = t->offset;
  OpenText& f = texts.get(name);
  if (f.fd < 0) return false;
  char head[256];
  ssize_t got = pread(f.fd, head, sizeof head, offset);
  if (got <= 0) return false;
  std::string_view lines(head, static_cast<size_t>(got));
  size_t second = lines.find('\n');
  if (second == std::string_view::npos) return false;
  std::string_view sender = lines.substr(second + 1);
  if (sender.size() <= 10) return false;
  std::string id(sender.substr(10, std::min<size_t>(6, sender.size() - 10)));
  size_t cut = id.find_first_of(" \r\n");
  if (cut != std::string::npos) id.resize(cut);
  return !id.empty() && find_match(q, id.data(), id.size(), 0) >= 0;
}

}  // namespace

// Walks the titles from `first` (on from the list's head after its
// tail), gathering stretches of titles whose texts adjoin in one file.
// In each stretch the title texts are checked first (they are in
// memory); then the file bytes up to the first title whose title text
// matched are scanned, and the earliest title with a match wins.
RecordNode* find_title_with(const SearchQuery& q, RecordNode* first, int count,
                            SearchScope scope) {
  if (q.length == 0 || !first) return nullptr;
  static std::vector<char> buffer;
  OpenTexts texts;
  if (scope != SearchScope::ALL) {
    RecordNode* t = first;
    for (int left = count; t && left > 0; left--) {
      if (title_scope_matches(q, t, scope, texts)) return t;
      t = t->next ? t->next : title_list.head;
    }
    return nullptr;
  }
  RecordNode* t = first;
  int left = count;
  std::vector<Piece> pieces;
  while (t && left > 0) {
    // gather the stretch
    pieces.clear();
    TitleRecord* r = title_of(t);
    char name[12];
    std::memcpy(name, r->file_name, sizeof name);  // r goes when another page is mapped
    OpenText& f = texts.get(name);
    long start = r->offset;
    long end = f.fd >= 0 ? text_end(r, f) : start;
    pieces.push_back({t, start, end > start ? end : start});
    RecordNode* n = t->next;
    while (n && static_cast<int>(pieces.size()) < left && f.fd >= 0 &&
           pieces.back().end - pieces.front().start < STRETCH_BYTES) {
      TitleRecord* nr = title_of(n);
      if (std::strncmp(nr->file_name, name, sizeof name) != 0 || nr->offset != pieces.back().end)
        break;
      long nend = text_end(nr, f);
      if (nend < nr->offset) break;
      pieces.push_back({n, nr->offset, nend});
      n = n->next;
    }
    // title texts first: a match there bounds the scan
    size_t limit = pieces.size();
    for (size_t i = 0; i < pieces.size(); i++)
      if (title_text_matches(q, pieces[i].node)) {
        limit = i;
        break;
      }
    if (limit > 0 && f.fd >= 0) {
      long from = pieces.front().start;
      long to = pieces[limit - 1].end;
      if (to > from && read_stretch(f, from, to, buffer)) {
        long at = find_match(q, buffer.data(), static_cast<size_t>(to - from), 0);
        if (at >= 0) {
          long position = from + at;
          for (size_t i = 0; i < limit; i++)
            if (position < pieces[i].end) return pieces[i].node;
        }
      }
    }
    if (limit < pieces.size()) return pieces[limit].node;
    left -= static_cast<int>(pieces.size());
    t = pieces.back().node->next;
    if (!t) t = title_list.head;
  }
  return nullptr;
}
