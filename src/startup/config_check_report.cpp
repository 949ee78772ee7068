// ruko --check: the line warnings of the configuration check, then what
// the program makes of the file: the editor, and per net its name, its
// capture logs and the files it writes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logimport/logfind.h"
#include "platform/dosfind.h"
#include "platform/process.h"
#include "startup/config.h"
#include "startup/options.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

// A path as the program opens it: relative ones from the current
// directory, which is the start-up directory.
std::string resolved(const char* path) {
  if (path[0] == '/') return path;
  return std::string(start_directory) + (start_directory[strlen(start_directory) - 1] == '/' ? "" : "/") + path;
}

// Whether the program can write the file: an existing file must be
// writable, a new one needs a writable directory.
const char* writable_note(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "a directory, not a file: cannot be written";
    return access(path.c_str(), W_OK) == 0 ? "exists, can be written" : "exists, CANNOT be written";
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0) return "its directory does not exist: CANNOT be written";
  return access(dir.c_str(), W_OK | X_OK) == 0 ? "not there yet, can be made"
                                               : "not there yet, its directory CANNOT be written";
}


// "N logs (newest: A, B, C)" for a LOGFILE pattern.
std::string log_summary(const char* pattern) {
  int total = 0;
  DosFindRecord r = {};
  for (bool found = dos_find_first(pattern, &r); found; found = dos_find_next(&r)) total++;
  dos_find_close(&r);
  std::string text = std::to_string(total) + (total == 1 ? " log matches" : " logs match");
  if (total == 0) return text;
  int count = 0;
  collect_logs(pattern, count);
  text += " (newest: ";
  int shown = 0;
  for (RecordNode* n = log_list_tail; n && shown < 3; n = n->prev, shown++) {
    if (shown) text += ", ";
    text += log_of(n)->name;
  }
  text += ")";
  if (total > MAX_LOGS) text += "; the log menu lists the newest " + std::to_string(MAX_LOGS);
  free_log_list();
  return text;
}

void put(const std::string& sjis) {
  std::string text = sjis_to_locale_text(sjis.c_str());
  fputs(text.c_str(), stdout);
}

// Paths and file names go out byte for byte: the file system spells
// them, not Shift_JIS.
void put_path(const std::string& bytes) { fputs(bytes.c_str(), stdout); }

// One net of the list, as the program will use it.
void report_net(int number, const NetDefinition& net) {
  put("net " + std::to_string(number) + ": " + net.NETNAME + "\n");
  put("  LOGFILE  ");
  put_path(std::string(net.LOGFILE) + ": " + log_summary(net.LOGFILE) + "\n");
  const std::pair<const char*, const char*> files[] = {
      {"UPFILE ", net.UPFILE}, {"CUTFILE", net.CUTFILE}, {"MEMBER ", net.MEMBER}};
  for (const auto& f : files) {
    std::string path = resolved(f.second);
    put(std::string("  ") + f.first + "  ");
    put_path(path + " (" + writable_note(path) + ")\n");
  }
  if (!net.USERID[0]) put("  USERID   not set: K cannot tell your own articles\n");
}

}  // namespace

// The whole check.  The warnings decide the exit code; the rest is
// information.
int run_configuration_check(const char* path) {
  std::vector<ConfigWarning> warnings;
  if (!check_configuration_lines(path, warnings)) {
    report_missing_configuration(path);
    return 1;
  }
  derive_directories();
  put("ruko --check: ");
  put_path(std::string(path) + "\n");
  bool fatal = false;
  for (const ConfigWarning& w : warnings) {
    put("line " + std::to_string(w.line) + ": " + w.text + "\n");
    if (w.text.rfind("NETNAME: ", 0) == 0 && w.text.find("ネット名の文字数が多すぎます") != std::string::npos)
      fatal = true;
    if (w.text.find("の値が長すぎます") != std::string::npos) fatal = true;
  }
  fflush(stdout);
  if (!fatal) {
    read_configuration(path);
    if (settings.EDITOR[0]) {
      std::string found = find_program(settings.EDITOR);
      put("EDITOR   ");
      put_path(std::string(settings.EDITOR) +
               (found.empty() ? ": NOT found along PATH\n" : ": " + found + "\n"));
    } else {
      put("EDITOR   not set: writings cannot be typed\n");
    }
    int number = 0;
    for (RecordNode* n = net_list_head; n; n = n->next) report_net(++number, *net_of(n));
    if (number == 0) put("no net is defined: ruko makes one default net\n");
  }
  if (warnings.empty()) put("No warnings.\n");
  else put(std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning.\n" : " warnings.\n"));
  fflush(stdout);
  return warnings.empty() ? 0 : 1;
}
