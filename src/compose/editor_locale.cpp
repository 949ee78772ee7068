// The edit text in the member's terminal encoding.
//
// Every data file stays Shift_JIS with CR LF, but the member's editor
// works in the locale's character set (today usually UTF-8) with LF line
// ends.  The edit text is converted for the editor and converted back
// when it is read, so that what the member types reaches the writing and
// the host as Shift_JIS.  Shift_JIS has several codes for some
// characters and the locale's set only one, so the text handed over is
// remembered: what the member left alone gets its own bytes back, and
// only what was typed anew is converted, with the codes the member's
// machine kind expects.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "compose/editor.h"
#include "compose/sjis_dupes.h"
#include "core/sjis.h"
#include "platform/codeset.h"
#include "platform/dosreplace.h"

/* The editor gets the text in the encoding the screen is drawn in,
 * which is UTF-8 whatever the locale says: the member reads and types
 * in one encoding, in the program and in the editor alike. */
std::string editor_codeset() { return "UTF-8"; }

/* What the editor's environment needs for that: under a locale that is
 * not a UTF-8 one (LANG=C, none at all, a Shift_JIS locale), the editor
 * runs with LC_CTYPE=C.UTF-8 (and LC_ALL too when that is set, since it
 * would win), so that it reads and writes the text as UTF-8. */
std::vector<std::string> editor_environment() {
  std::vector<std::string> env;
  bool installed = false;
  std::string cs = locale_codeset(&installed);
  if (installed && codeset_is_utf8(cs)) return env;
  env.push_back("LC_CTYPE=C.UTF-8");
  const char* all = std::getenv("LC_ALL");
  if (all && *all) env.push_back("LC_ALL=C.UTF-8");
  return env;
}

// ---- the text as it was handed over ------------------------------------

namespace {

// One iconv conversion, closed when it goes out of scope.
struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

constexpr char32_t GETA = 0x3013;
constexpr char32_t BYTE_ORDER_MARK = 0xFEFF;

/* Bytes of some character set to characters, through UTF-32LE. */
bool decode_text(iconv_t to_wide, std::string_view bytes,
                 std::u32string& chars) {
  std::string units;
  chars.clear();
  if (!convert_all(to_wide, bytes, units)) return false;
  for (size_t i = 0; i + 4 <= units.size(); i += 4) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(&units[i]);
    chars += static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 |
                                   static_cast<uint32_t>(u[3]) << 24);
  }
  return true;
}

/* One character to some character set; false when the set lacks it. */
bool encode_char(iconv_t from_wide, char32_t c, std::string& out) {
  char units[4] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF),
                   static_cast<char>(c >> 16 & 0xFF),
                   static_cast<char>(c >> 24 & 0xFF)};
  return convert_all(from_wide, std::string_view(units, 4), out);
}

/* Splits text into lines on LF.  A CR right before the LF belongs to
 * the line end; a last piece without LF is a line of its own, and
 * *last_has_lf says whether the text ended with a line feed. */
std::vector<std::string_view> split_lines(std::string_view text,
                                          bool* last_has_lf) {
  std::vector<std::string_view> lines;
  *last_has_lf = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') stop--;
    lines.push_back(text.substr(start, stop - start));
    if (lf == std::string_view::npos) {
      *last_has_lf = false;
      break;
    }
    start = lf + 1;
  }
  return lines;
}

/* One stored line character by character: its characters, the byte
 * offset where each one starts, and what the editor is shown for it.
 * A byte that is no Shift_JIS character stands as the geta mark, as a
 * character the editor's set lacks does. */
EditLine read_stored_line(std::string_view sjis, iconv_t from_sjis,
                          iconv_t to_codeset) {
  EditLine line;
  line.sjis.assign(sjis);
  std::u32string one;
  std::string shown;
  for (size_t i = 0; i < sjis.size();) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    size_t len = 1;
    if (sjis_is_lead(c) && i + 1 < sjis.size() &&
        decode_text(from_sjis, sjis.substr(i, 2), one) && one.size() == 1)
      len = 2;
    else if (!decode_text(from_sjis, sjis.substr(i, 1), one) || one.size() != 1)
      one = std::u32string(1, GETA);
    line.starts.push_back(static_cast<uint32_t>(i));
    line.chars += one[0];
    char32_t seen = one[0];
    if (to_codeset && !encode_char(to_codeset, seen, shown)) seen = GETA;
    line.seen += seen;
    i += len;
  }
  line.starts.push_back(static_cast<uint32_t>(sjis.size()));
  return line;
}

}  // namespace

/* The edit text for the editor: LF line ends, the locale's character
 * set (codeset "" keeps the Shift_JIS bytes), every line remembered in
 * *origin. */
std::string sjis_to_editor_text(std::string_view stored, const char* codeset,
                                EditOrigin* origin) {
  origin->stored.assign(stored);
  origin->lines.clear();
  bool to_locale = codeset && *codeset;
  Iconv from_sjis("UTF-32LE", "CP932");
  Iconv to_codeset(to_locale ? codeset : "UTF-32LE", "UTF-32LE");
  if (!from_sjis.ok() || !to_codeset.ok()) to_locale = false;
  iconv_t to_cd = to_locale ? to_codeset.cd : nullptr;
  std::string geta;
  if (to_locale && !encode_char(to_cd, GETA, geta)) geta = "?";
  bool last_has_lf = true;
  std::string out;
  std::string piece;
  for (std::string_view text : split_lines(stored, &last_has_lf)) {
    if (from_sjis.ok())
      origin->lines.push_back(read_stored_line(text, from_sjis.cd, to_cd));
    if (!to_locale) {
      out.append(text);
    } else {
      for (char32_t c : origin->lines.back().seen)
        out += encode_char(to_cd, c, piece) ? piece : geta;
    }
    out += '\n';
  }
  if (!last_has_lf && !out.empty()) out.pop_back();
  return out;
}

// ---- the edited text back to Shift_JIS ---------------------------------

namespace {

// One edited line on its way back: its characters, or the stored line
// whose bytes it repeats exactly.
struct EditedLine {
  std::u32string chars;
  int same_bytes_as = -1;
};

// Which stored line an edited line came from: `exact` when it is
// unchanged, otherwise `paired` with the stored line it replaced.
struct LineSource {
  int exact = -1;
  int paired = -1;
};

/* The key two lines are compared by: what the editor showed of a
 * stored line, or its true characters when the editor wrote Shift_JIS. */
const std::u32string& stored_key(const EditLine& line, bool as_sjis) {
  return as_sjis ? line.chars : line.seen;
}

/* How many characters two lines share at their start and their end. */
size_t shared_ends(const std::u32string& a, const std::u32string& b) {
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
    prefix++;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    suffix++;
  return prefix + suffix;
}

/* Pairs each changed line with the stored line (not kept unchanged
 * elsewhere) that it shares the most characters with at its ends: the
 * line the member most likely changed.  Lines are taken in order, each
 * stored line once. */
void pair_changed_lines(const std::vector<EditedLine>& edited,
                        const EditOrigin& origin, bool as_sjis,
                        std::vector<LineSource>& source) {
  std::vector<bool> kept(origin.lines.size(), false);
  for (const LineSource& s : source)
    if (s.exact >= 0) kept[s.exact] = true;
  std::vector<size_t> free_stored, changed;
  for (size_t i = 0; i < kept.size(); i++)
    if (!kept[i]) free_stored.push_back(i);
  for (size_t j = 0; j < source.size(); j++)
    if (source[j].exact < 0) changed.push_back(j);
  if (free_stored.size() * changed.size() > 1'000'000) return;
  for (size_t j : changed) {
    size_t best = 0, best_at = 0;
    for (size_t k = 0; k < free_stored.size(); k++) {
      if (kept[free_stored[k]]) continue;
      size_t score = shared_ends(
          edited[j].chars, stored_key(origin.lines[free_stored[k]], as_sjis));
      if (score > best) {
        best = score;
        best_at = free_stored[k];
      }
    }
    if (best == 0) continue;
    source[j].paired = static_cast<int>(best_at);
    kept[best_at] = true;
  }
}

/* Finds, for every edited line, the stored line it is unchanged from
 * (the longest common run of lines, in order) and pairs the changed
 * lines with the stored lines they most likely were.
 * Beyond a size where the run costs too much, unchanged lines are found
 * by their text alone. */
std::vector<LineSource> match_lines(const std::vector<EditedLine>& edited,
                                    const EditOrigin& origin,
                                    bool as_sjis) {
  const std::vector<EditLine>& stored = origin.lines;
  size_t n = stored.size(), m = edited.size();
  std::vector<LineSource> source(m);
  // Lines are compared by a number per distinct text, and a line that
  // repeats stored bytes matches only a line of those bytes.
  std::unordered_map<std::u32string, int> text_id;
  std::vector<int> stored_id(n), edited_id(m);
  for (size_t i = 0; i < n; i++)
    stored_id[i] = text_id.emplace(stored_key(stored[i], as_sjis),
                                   static_cast<int>(text_id.size()))
                       .first->second;
  for (size_t j = 0; j < m; j++) {
    auto found = text_id.find(edited[j].chars);
    edited_id[j] = found == text_id.end() ? -1 : found->second;
  }
  auto same = [&](size_t i, size_t j) {
    if (edited_id[j] != stored_id[i]) return false;
    return edited[j].same_bytes_as < 0 ||
           stored[edited[j].same_bytes_as].sjis == stored[i].sjis;
  };
  size_t head = 0;
  while (head < n && head < m && same(head, head)) {
    source[head].exact = static_cast<int>(head);
    head++;
  }
  size_t tail = 0;
  while (tail < n - head && tail < m - head &&
         same(n - 1 - tail, m - 1 - tail)) {
    source[m - 1 - tail].exact = static_cast<int>(n - 1 - tail);
    tail++;
  }
  size_t a = n - head - tail, b = m - head - tail;
  if (a == 0 || b == 0) return source;
  std::vector<std::pair<size_t, size_t>> anchors;  // (stored, edited)
  if (a * b <= 4'000'000) {
    // Longest common subsequence over the middle, from the back.
    std::vector<uint16_t> len((a + 1) * (b + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint16_t& { return len[i * (b + 1) + j]; };
    for (size_t i = a; i-- > 0;)
      for (size_t j = b; j-- > 0;)
        at(i, j) = same(head + i, head + j)
                       ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                       : std::max(at(i + 1, j), at(i, j + 1));
    size_t i = 0, j = 0;
    while (i < a && j < b) {
      if (same(head + i, head + j)) {
        anchors.push_back({head + i, head + j});
        i++;
        j++;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        i++;
      } else {
        j++;
      }
    }
  } else {
    std::unordered_map<std::u32string, std::vector<size_t>> by_text;
    for (size_t i = n - tail; i-- > head;)
      by_text[stored_key(stored[i], as_sjis)].push_back(i);
    for (size_t j = head; j < head + b; j++) {
      auto found = by_text.find(edited[j].chars);
      if (found == by_text.end() || found->second.empty()) continue;
      source[j].exact = static_cast<int>(found->second.back());
      found->second.pop_back();
    }
    return source;
  }
  for (auto [ai, aj] : anchors) source[aj].exact = static_cast<int>(ai);
  pair_changed_lines(edited, origin, as_sjis, source);
  return source;
}

/* A character typed anew, in the code the machine kind expects; the
 * geta mark (counted) when Shift_JIS has no form for it. */
void encode_new_char(iconv_t to_sjis, char32_t c, MachineType kind,
                     std::string& out, int* replaced) {
  std::string code;
  if (!encode_char(to_sjis, c, code) || code.empty()) {
    out += GETA_SJIS;
    (*replaced)++;
    return;
  }
  if (code.size() == 2) {
    uint16_t value = static_cast<uint16_t>(
        static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1]));
    value = sjis_code_for_machine(value, kind);
    code[0] = static_cast<char>(value >> 8);
    code[1] = static_cast<char>(value & 0xFF);
  }
  out += code;
}

/* A changed line: the characters it shares at its start and its end
 * with the stored line it replaced keep that line's bytes; the rest is
 * what the member typed. */
void encode_changed_line(const std::u32string& chars,
                         const EditLine* was, bool as_sjis,
                         iconv_t to_sjis, MachineType kind,
                         std::string& out, int* replaced) {
  size_t prefix = 0, suffix = 0;
  if (was) {
    const std::u32string& key = stored_key(*was, as_sjis);
    while (prefix < chars.size() && prefix < key.size() &&
           chars[prefix] == key[prefix])
      prefix++;
    while (suffix < chars.size() - prefix && suffix < key.size() - prefix &&
           chars[chars.size() - 1 - suffix] == key[key.size() - 1 - suffix])
      suffix++;
    out.append(was->sjis, 0, was->starts[prefix]);
  }
  for (size_t k = prefix; k < chars.size() - suffix; k++)
    encode_new_char(to_sjis, chars[k], kind, out, replaced);
  if (was && suffix > 0) {
    size_t from = was->starts[was->chars.size() - suffix];
    out.append(was->sjis, from, std::string::npos);
  }
}

/* Reads the edited lines in one character set; false (and *bad the
 * first line that failed, from 1) when a line is no text of that set.
 * Lines that repeat a stored line's bytes exactly count as Shift_JIS
 * text, broken bytes of the stored text included. */
bool read_edited_lines(const std::vector<std::string>& raw,
                       iconv_t to_wide, const EditOrigin* origin,
                       bool as_sjis, std::vector<EditedLine>& lines,
                       int* bad, int* non_ascii_read) {
  std::unordered_map<std::string_view, int> stored_bytes;
  if (as_sjis && origin)
    for (size_t i = 0; i < origin->lines.size(); i++)
      stored_bytes.emplace(origin->lines[i].sjis, static_cast<int>(i));
  lines.assign(raw.size(), EditedLine{});
  *bad = 0;
  *non_ascii_read = 0;
  for (size_t j = 0; j < raw.size(); j++) {
    auto found = stored_bytes.find(raw[j]);
    if (found != stored_bytes.end()) {
      lines[j].same_bytes_as = found->second;
      lines[j].chars = origin->lines[found->second].chars;
      continue;
    }
    if (!decode_text(to_wide, raw[j], lines[j].chars)) {
      if (!*bad) *bad = static_cast<int>(j) + 1;
      continue;
    }
    for (char c : raw[j])
      if (static_cast<unsigned char>(c) >= 0x80) {
        (*non_ascii_read)++;
        break;
      }
  }
  return *bad == 0;
}

}  // namespace

/* The edited text line by line: read in the locale's set (or as
 * Shift_JIS when that fails and Shift_JIS fits), NUL bytes dropped, a
 * leading byte-order mark dropped; then every line matched against the
 * stored text, and only what changed converted anew. */
TakenText editor_text_to_sjis(std::string_view text, const char* codeset,
                              const EditOrigin* origin, MachineType kind) {
  TakenText taken;
  bool last_has_lf = true;
  std::vector<std::string> raw;
  for (std::string_view line : split_lines(text, &last_has_lf)) {
    // A NUL byte is no text: it would end the line early when read.
    std::string bytes;
    for (char c : line)
      if (c != '\0') bytes += c;
    raw.push_back(std::move(bytes));
  }
  bool locale_set = codeset && *codeset;
  Iconv from_locale("UTF-32LE", locale_set ? codeset : "CP932");
  Iconv from_sjis("UTF-32LE", "CP932");
  Iconv to_sjis("CP932", "UTF-32LE");
  if (!from_locale.ok() || !from_sjis.ok() || !to_sjis.ok()) {
    taken.sjis.assign(text);
    return taken;
  }
  std::vector<EditedLine> lines;
  int bad_locale = 0, read_locale = 0;
  bool as_sjis = !locale_set;
  if (!read_edited_lines(raw, from_locale.cd, origin, as_sjis, lines,
                         &bad_locale, &read_locale)) {
    // Not the locale's text: an editor that saved Shift_JIS, unless
    // some of its non-ASCII lines do read in the locale's set.
    int bad_sjis = 0, read_sjis = 0;
    bool sjis_ok = locale_set && read_locale == 0 &&
                   read_edited_lines(raw, from_sjis.cd, origin, true, lines,
                                     &bad_sjis, &read_sjis);
    if (!sjis_ok) {
      taken.broken_line = read_locale == 0 && bad_sjis ? bad_sjis : bad_locale;
      return taken;
    }
    as_sjis = true;
    taken.read_as_sjis = true;
  }
  if (!lines.empty() && !lines[0].chars.empty() &&
      lines[0].chars[0] == BYTE_ORDER_MARK && lines[0].same_bytes_as < 0)
    lines[0].chars.erase(0, 1);
  EditOrigin none;
  const EditOrigin& from = origin ? *origin : none;
  std::vector<LineSource> source = match_lines(lines, from, as_sjis);
  for (size_t j = 0; j < lines.size(); j++) {
    if (source[j].exact >= 0) {
      taken.sjis += from.lines[source[j].exact].sjis;
    } else {
      const EditLine* was =
          source[j].paired >= 0 ? &from.lines[source[j].paired] : nullptr;
      encode_changed_line(lines[j].chars, was, as_sjis, to_sjis.cd, kind,
                          taken.sjis, &taken.replaced);
    }
    if (j + 1 < lines.size() || last_has_lf) taken.sjis += "\r\n";
  }
  return taken;
}

// ---- the files ----------------------------------------------------------

namespace {

/* Reads a whole file as bytes.  The files handed to the editor lie in
 * the work directory: one is read only as a regular file, never through
 * a link and never waited for (a FIFO under its name). */
bool read_bytes(const char* path, std::string& data) {
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return false;
  }
  char buf[8192];
  size_t n;
  data.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

/* Replaces a file by new bytes without ever leaving it half written
 * (the file layer's replace: a fresh private side file, never through
 * a link, on the disk before it takes the name).  false, with the file
 * as it was, when anything fails. */
bool replace_file(const char* path, const std::string& data) {
  return dos_replace_whole(path, data, LinkRule::REPLACE_NAME) == REPLACE_DONE;
}

}  // namespace

/* The file converted for the editor and replaced in one step. */
bool hand_file_to_editor(const char* path, const char* codeset,
                         EditOrigin* origin) {
  std::string data;
  if (!read_bytes(path, data)) {
    // No text yet: the editor starts on an empty file of its own.
    if (errno != ENOENT) return false;
    data.clear();
    sjis_to_editor_text(data, codeset, origin);
    origin->existed = false;
    return true;
  }
  std::string out = sjis_to_editor_text(data, codeset, origin);
  return out == data || replace_file(path, out);
}

/* The edited file back to Shift_JIS, replaced in one step; a text in
 * no set is left for the member to mend. */
Take take_file_from_editor(const char* path, const char* codeset,
                          const EditOrigin* origin, MachineType kind,
                          TakenText* taken) {
  std::string data;
  // An editor that removed the text leaves nothing to convert.
  if (!read_bytes(path, data)) return errno == ENOENT ? Take::DONE : Take::FAILED;
  *taken = editor_text_to_sjis(data, codeset, origin, kind);
  if (taken->broken_line > 0) return Take::BROKEN;
  if (taken->sjis != data && !replace_file(path, taken->sjis))
    return Take::FAILED;
  return Take::DONE;
}

/* The file's own bytes back (a file that was not there stays away). */
bool restore_file(const char* path, const EditOrigin& origin) {
  if (!origin.existed) return true;
  std::string data;
  if (read_bytes(path, data) && data == origin.stored) return true;
  return replace_file(path, origin.stored);
}

