// Path values of the configuration file as the file system spells them.
// The file is Shift_JIS (or UTF-8, converted), the file system's names
// are UTF-8: a Japanese directory name written in the file matches the
// directory only once converted.  And "~/" means the home directory, as
// it does in a shell.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text.h"
#include "platform/codeset.h"
#include "startup/config.h"

namespace {

// Shift_JIS text as UTF-8; false when a byte is no Shift_JIS character.
bool sjis_as_utf8(std::string_view sjis, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  int refused = 0;
  out = convert_text(cd, sjis, 1, "", &refused);
  iconv_close(cd);
  return refused == 0;
}

bool has_non_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool has_wildcard(const std::string& path) {
  return path.find_first_of("*?", path_directory_length(path)) != std::string::npos;
}

// The file is there (for a pattern with a wildcard: its directory).
bool present(const std::string& path, bool pattern) {
  if (pattern && has_wildcard(path)) return exists(path_directory(path));
  return exists(path);
}

// A leading "~/" or "$HOME/": its length, and the home directory.
size_t home_prefix(std::string_view value, std::string& home) {
  const char* h = std::getenv("HOME");
  if (!h || !*h) return 0;
  home = h;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (value.substr(0, 2) == "~/") return 1;
  if (value.substr(0, 6) == "$HOME/") return 5;
  return 0;
}

}  // namespace

std::string resolve_path_value(std::string_view value, bool written_utf8, bool pattern,
                               PathSpelling* how) {
  *how = PATH_AS_WRITTEN;
  std::string home;
  size_t skip = home_prefix(value, home);
  std::string_view rest = value.substr(skip);
  std::string prefix = skip ? home : std::string();
  std::string held(rest), converted;
  bool two = has_non_ascii(held) && sjis_as_utf8(held, converted) && converted != held;
  if (!two) return prefix + held;
  // As written first: a UTF-8 file's value is held as its Shift_JIS
  // conversion, so there the UTF-8 spelling is the one written.
  std::string written = prefix + (written_utf8 ? converted : held);
  std::string other = prefix + (written_utf8 ? held : converted);
  const std::string& utf8 = written_utf8 ? written : other;
  if (present(written, pattern)) return written;
  if (present(other, pattern)) {
    *how = PATH_CONVERTED;
    return other;
  }
  bool dir_written = exists(path_directory(written));
  bool dir_other = exists(path_directory(other));
  const std::string& chosen = dir_written && !dir_other   ? written
                              : dir_other && !dir_written ? other
                                                          : utf8;
  if (&chosen == &other && dir_other && !dir_written) *how = PATH_CONVERTED;
  return chosen;
}

std::string configuration_display_name(const char* path) {
  std::string name(path_file_name(path));
  if (name.empty()) name = path;
  if (is_utf8_text(name)) return codeset_to_sjis(name, "UTF-8", nullptr);
  return name;
}
