// The edit text in the member's terminal encoding.
//
// Every data file stays Shift_JIS, but the member's editor works in the
// locale's character set (today usually UTF-8).  The edit text is
// converted for the editor and converted back when it is read, so that
// what the member types reaches the writing and the host as Shift_JIS.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compose/editor.h"

namespace {

// The geta mark, which stands for a character that cannot be shown.
const char GETA_SJIS[] = "\x81\xAC";

}  // namespace

/* The character set part of the locale's name ("ja_JP.UTF-8" gives
 * "UTF-8"), from LC_ALL, LC_CTYPE or LANG, the first that is set. */
namespace {

std::string codeset_in_locale_name() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    std::string name = value;
    size_t dot = name.find('.');
    if (dot == std::string::npos) return "";
    name = name.substr(dot + 1);
    size_t at = name.find('@');
    if (at != std::string::npos) name.erase(at);
    return name;
  }
  return "";
}

}  // namespace

/* The locale's character set as the editor sees it (LC_ALL, LC_CTYPE,
 * LANG), without touching the program's own locale.  "" when the editor
 * can take the Shift_JIS bytes unchanged: a Shift_JIS locale, or plain
 * ASCII, where no conversion could keep the Japanese text. */
std::string editor_codeset() {
  std::string codeset;
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
  } else {
    // A locale that is not installed still names its character set.
    codeset = codeset_in_locale_name();
  }
  std::string upper;
  for (char c : codeset)
    if (c != '-' && c != '_') upper += static_cast<char>(std::toupper(c));
  if (upper.empty() || upper == "SJIS" || upper == "SHIFTJIS" ||
      upper == "CP932" || upper == "WINDOWS31J" || upper == "MSKANJI" ||
      upper == "ANSIX3.41968" || upper == "ASCII" || upper == "USASCII" ||
      upper == "POSIX" || upper == "C")
    return "";
  return codeset;
}

/* Runs one iconv conversion over the whole text.  An input sequence the
 * conversion refuses is skipped by `step` bytes and replaced by `mark`;
 * each such replacement is counted. */
namespace {

std::string convert(iconv_t cd, std::string_view text, size_t step,
                           const std::string& mark, int* replaced) {
  std::string out;
  char buf[4096];
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, o - buf);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: the sequence at `in` cannot be converted.
    size_t skip = step < in_left ? step : in_left;
    in += skip;
    in_left -= skip;
    out += mark;
    if (replaced) (*replaced)++;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* o = buf;
  size_t o_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buf, o - buf);
  return out;
}

}  // namespace

/* Shift_JIS (with the Windows extensions) to the editor's set.  A byte
 * that is no character becomes the geta mark, so the editor never sees
 * broken text. */
std::string sjis_to_codeset(std::string_view text, const char* codeset) {
  iconv_t cd = iconv_open(codeset, "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  iconv_t mk = iconv_open(codeset, "CP932");
  std::string mark = convert(mk, GETA_SJIS, 2, "?", nullptr);
  iconv_close(mk);
  std::string out = convert(cd, text, 1, mark, nullptr);
  iconv_close(cd);
  return out;
}

/* The editor's text back to Shift_JIS, in two steps: first to UTF-32
 * (a byte sequence that is no character of the set is one unknown
 * character), then character by character to Shift_JIS, where every
 * character without a Shift_JIS form becomes the geta mark. */
std::string codeset_to_sjis(std::string_view text, const char* codeset,
                            int* replaced) {
  iconv_t wide = iconv_open("UTF-32LE", codeset);
  if (wide == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  static const char geta_utf32[] = "\x13\x30\x00\x00";
  std::string units =
      convert(wide, text, 1, std::string(geta_utf32, 4), replaced);
  iconv_close(wide);
  // A byte-order mark some editors put in front is no text.
  if (units.compare(0, 4, std::string("\xFF\xFE\x00\x00", 4)) == 0)
    units.erase(0, 4);
  iconv_t sj = iconv_open("CP932", "UTF-32LE");
  if (sj == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out = convert(sj, units, 4, GETA_SJIS, replaced);
  iconv_close(sj);
  return out;
}

/* Reads a whole file as bytes. */
namespace {

bool read_bytes(const char* path, std::string& data) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[8192];
  size_t n;
  data.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

/* Replaces a file's bytes; false when the write fails. */
namespace {

bool write_bytes(const char* path, const std::string& data) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace

/* The edit text for the editor.  The conversion works on the stored
 * bytes, so the CR LF line ends pass through untouched. */
bool convert_file_to_codeset(const char* path, const char* codeset) {
  std::string data;
  if (!read_bytes(path, data)) return false;
  std::string out = sjis_to_codeset(data, codeset);
  if (out == data) return true;
  return write_bytes(path, out);
}

/* The edited text back to Shift_JIS, counting replaced characters. */
bool convert_file_to_sjis(const char* path, const char* codeset,
                          int* replaced) {
  std::string data;
  if (!read_bytes(path, data)) return false;
  std::string out = codeset_to_sjis(data, codeset, replaced);
  if (out == data) return true;
  return write_bytes(path, out);
}
