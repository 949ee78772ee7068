// Where the configuration file is looked for.  The file beside the
// program comes first, as it always has; an installed program
// (/usr/bin/ruko) has none there and reads the member's own file from
// $RUKO_CONFIG or the XDG configuration directory instead.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "startup/options.h"
#include "startup/startup.h"

namespace {

std::vector<std::string> places;

// The value of an environment variable; empty when unset or empty.
std::string environment(const char* name) {
  const char* v = getenv(name);
  return v ? std::string(v) : std::string();
}

// A place holds a configuration when something other than a directory
// is there: a directory (RUKO_CONFIG naming the folder of the file, say)
// would otherwise be read as an empty file.
bool file_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// $XDG_CONFIG_HOME/ruko/ruko.cfg, or ~/.config/ruko/ruko.cfg when the
// variable is unset or not an absolute path; empty without a HOME.
std::string xdg_configuration_path() {
  std::string base = environment("XDG_CONFIG_HOME");
  if (base.empty() || base[0] != '/') {
    std::string home = environment("HOME");
    if (home.empty()) return "";
    base = home + "/.config";
  }
  if (base.back() != '/') base += '/';
  return base + "ruko/ruko.cfg";
}

// Puts a found path into config_path; false when it does not fit.
bool take_path(const std::string& path) {
  if (path.size() >= sizeof config_path) return false;
  memset(config_path, 0, sizeof config_path);
  memcpy(config_path, path.data(), path.size());
  return true;
}

}  // namespace

// The file beside the program first; then the member's own places.
void find_configuration(const char* argv0) {
  derive_config_path(argv0);
  std::string beside = config_path;
  places.clear();
  places.push_back(beside);
  if (file_exists(beside)) return;
  std::string own = environment("RUKO_CONFIG");
  if (!own.empty()) places.push_back(own);
  std::string xdg = xdg_configuration_path();
  if (!xdg.empty()) places.push_back(xdg);
  for (size_t i = 1; i < places.size(); i++) {
    if (file_exists(places[i]) && take_path(places[i])) return;
  }
}

const std::vector<std::string>& configuration_places() { return places; }

std::string user_configuration_path() {
  std::string own = environment("RUKO_CONFIG");
  if (!own.empty()) return own;
  return xdg_configuration_path();
}

std::string unused_own_configuration(const char* read_path, bool* mistaken) {
  *mistaken = true;
  std::string own = environment("RUKO_CONFIG");
  if (own.empty() || own == read_path) return "";
  struct stat st, read_st;
  if (stat(own.c_str(), &st) != 0) return "RUKO_CONFIG names " + own + ", which is not there";
  if (S_ISDIR(st.st_mode)) return "RUKO_CONFIG names " + own + ", a directory, not the file";
  *mistaken = false;
  // The same file by another spelling (a relative name, a link).
  if (stat(read_path, &read_st) == 0 && st.st_dev == read_st.st_dev && st.st_ino == read_st.st_ino)
    return "";
  return "RUKO_CONFIG names " + own + ", but the file beside the program comes first";
}

// What stands at a place that holds no configuration: a directory, or
// nothing.
std::string place_note(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "  (a directory, not a file)";
  return "";
}

// "【 ruko.cfg 】が見つかりません", then every place that was tried (a
// directory among them said as such) and how to make a file there.
void report_missing_configuration(const char* path) {
  std::vector<std::string> tried = places;
  if (tried.empty()) tried.push_back(path);
  std::string own = environment("RUKO_CONFIG");
  if (!own.empty() && !place_note(own).empty())
    report_on_stderr("RUKO_CONFIG がディレクトリを指しています。設定ファイルそのものを指して下さい (RUKO_CONFIG names a directory, not the file)");
  report_on_stderr("【 ruko.cfg 】が見つかりません");
  report_on_stderr("探した場所 (places looked at):");
  for (const std::string& p : tried)
    fprintf(stderr, "  %s%s\n", p.c_str(), place_note(p).c_str());  // byte for byte
  report_on_stderr("ruko --init で設定ファイルのひな形を作れます (ruko --init writes a starter file)");
}
