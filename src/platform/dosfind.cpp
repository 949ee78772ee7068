// DOS-style directory search.
//
// find-first reads the whole directory once, keeps the matching
// ordinary files in name order (so that a search is repeatable), and
// find-next hands them out one by one with their last-write stamps in
// the DOS packed form.
#include "platform/dosfind.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/sjis.h"
#include "core/text.h"

namespace {

struct FoundFile {
  std::string name;
  uint16_t date;
  uint16_t time;
  long size;
};

// The state behind a DosFindRecord between calls, owned by that record until dos_find_close; next
// is the index of the file to hand out next.
struct Search {
  std::vector<FoundFile> files;
  size_t next = 0;
};

unsigned char fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c;
}

// Walks pattern and name together and recurses only after a star, on the rest of the pattern. Both
// must end together, apart from the final dot below.
bool match_from(const unsigned char* p, const unsigned char* n) {
  for (;;) {
    if (*p == '*') {
      while (*p == '*') p++;
      if (!*p) return true;
      // Tails are tried a whole character at a time, so a star never ends between a lead byte and
      // its trail byte. The call after the loop tries the empty tail: "A*." matches "ABC" because
      // "." is accepted at the end of the name.
      for (; *n; n += (sjis_is_lead(*n) && n[1]) ? 2 : 1)
        if (match_from(p, n)) return true;
      return match_from(p, n);
    }
    if (!*p) return !*n;
    if (!*n) {
      // "NAME." matches a name without an extension, as on DOS.
      return *p == '.' && p[1] == 0;
    }
    // A double-byte character is one character: '?' takes both bytes,
    // and its trail byte is compared exactly, never case-folded.
    size_t width = (sjis_is_lead(*n) && n[1]) ? 2 : 1;
    if (*p == '?') {
      p++;
      n += width;
      continue;
    }
    if (width == 2) {
      if (p[0] != n[0] || p[1] != n[1]) return false;
      p += 2;
      n += 2;
      continue;
    }
    if (fold(*p) == fold(*n)) {
      p++;
      n++;
      continue;
    }
    return false;
  }
}

// Local time, in two-second steps: 2024-03-15 13:45:30 gives the date 44<<9 | 3<<5 | 15 = 0x586F
// and the time 13<<11 | 45<<5 | 15 = 0x6DAF.
void pack_stamp(time_t t, uint16_t* date, uint16_t* time_word) {
  struct tm tmv;
  localtime_r(&t, &tmv);
  int year = tmv.tm_year + 1900 - 1980;
  if (year < 0) {
    *date = (1 << 5) | 1;  // 1980-01-01
    *time_word = 0;
    return;
  }
  // The year has seven bits; 2108 would give 128<<9, which wraps to 0 in the 16-bit word.
  if (year > 127) year = 127;
  *date = (uint16_t)((year << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday);
  *time_word = (uint16_t)((tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2));
}

bool hand_out(DosFindRecord* r) {
  auto* s = static_cast<Search*>(r->state);
  if (!s || s->next >= s->files.size()) return false;
  const FoundFile& f = s->files[s->next++];
  size_t n = std::min(f.name.size(), (size_t)DOS_NAME_MAX);
  memcpy(r->name, f.name.data(), n);
  r->name[n] = 0;
  r->date = f.date;
  r->time = f.time;
  r->size = f.size;
  return true;
}

}  // namespace

bool dos_name_matches(const char* pattern, const char* name) {
  // Needed for names without a dot: match_from would refuse "README" here, as it still does for
  // "R*.*".
  if (strcmp(pattern, "*.*") == 0) return true;
  return match_from(reinterpret_cast<const unsigned char*>(pattern),
                    reinterpret_cast<const unsigned char*>(name));
}

bool dos_find_first(const char* pattern, DosFindRecord* r) {
  // Frees the record's earlier search, so state must be null or come from a previous search even
  // on the first call.
  dos_find_close(r);
  size_t cut = path_directory_length(pattern);
  std::string dir(pattern, cut);
  const char* name_pattern = pattern + cut;
  if (!*name_pattern) return false;
  std::string open_dir = dir.empty() ? std::string(".") : dir;
  DIR* d = opendir(open_dir.c_str());
  if (!d) return false;
  auto* s = new Search;
  while (struct dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.') continue;  // hidden files, "." and ".."
    if (strlen(name) > DOS_NAME_MAX) continue;
    if (!dos_name_matches(name_pattern, name)) continue;
    std::string path = dir + name;
    struct stat st;
    // stat follows symbolic links, so a link to an ordinary file is found too, with its target's
    // size and stamp.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (access(path.c_str(), R_OK) != 0) continue;
    FoundFile f;
    f.name = name;
    pack_stamp(st.st_mtime, &f.date, &f.time);
    f.size = (long)st.st_size;
    s->files.push_back(std::move(f));
  }
  closedir(d);
  std::sort(s->files.begin(), s->files.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  r->state = s;
  if (hand_out(r)) return true;
  dos_find_close(r);
  return false;
}

// The search is freed once the files run out, and later calls return false again.
bool dos_find_next(DosFindRecord* r) {
  if (hand_out(r)) return true;
  dos_find_close(r);
  return false;
}

void dos_find_close(DosFindRecord* r) {
  delete static_cast<Search*>(r->state);
  r->state = nullptr;
}
