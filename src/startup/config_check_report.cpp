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

#include "compose/editor.h"
#include "core/text.h"
#include "logimport/logfind.h"
#include "platform/codeset.h"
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
// writable, a new one needs a writable directory.  *bad tells that it
// cannot.
const char* writable_note(const std::string& path, bool* bad) {
  struct stat st;
  *bad = true;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "a directory, not a file: cannot be written";
    if (access(path.c_str(), W_OK) != 0) return "exists, CANNOT be written";
    *bad = false;
    return "exists, can be written";
  }
  std::string dir = path_directory(path);
  if (stat(dir.c_str(), &st) != 0) return "its directory does not exist: CANNOT be written";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return "not there yet, its directory CANNOT be written";
  *bad = false;
  return "not there yet, can be made";
}


// "N logs (newest: A, B, C)" for a LOGFILE pattern; *count the number.
std::string log_summary(const char* pattern, int* count_out) {
  int total = 0;
  DosFindRecord r = {};
  for (bool found = dos_find_first(pattern, &r); found; found = dos_find_next(&r)) total++;
  dos_find_close(&r);
  std::string text = std::to_string(total) + (total == 1 ? " log matches" : " logs match");
  *count_out = total;
  if (total == 0) return text;
  int count = 0;
  collect_logs(pattern, count);
  text += " (newest: ";
  int shown = 0;
  for (RecordNode* n = log_list.tail; n && shown < 3; n = n->prev, shown++) {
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

// A path as the terminal shows it: the file system's UTF-8 as it
// stands, a Shift_JIS spelling converted.
std::string shown_path(const std::string& bytes) {
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || is_utf8_text(bytes)) return bytes;
  return sjis_to_locale_text(bytes.c_str());
}

void put_path(const std::string& bytes) { fputs(shown_path(bytes).c_str(), stdout); }

// A file system path in the Shift_JIS of the findings.
std::string path_as_sjis(const std::string& bytes) {
  int replaced = 0;
  return is_utf8_text(bytes) ? codeset_to_sjis(bytes, "UTF-8", &replaced) : bytes;
}

// The warnings found once the file has been read as the program reads
// it: what would stop or mislead the program.
struct Findings {
  std::vector<ConfigWarning> warnings;
  void add(int line, const std::string& text) { warnings.push_back(ConfigWarning{line, text}); }
};

// One net of the list, as the program will use it.
void report_net(int number, const NetDefinition& net, const NetKeyLines& lines, Findings& found) {
  put("net " + std::to_string(number) + ": " + net.NETNAME + "\n");
  put("  LOGFILE  ");
  int logs = 0;
  std::string summary = log_summary(net.LOGFILE, &logs);
  put_path(std::string(net.LOGFILE) + ": " + summary + "\n");
  if (logs == 0)
    found.add(lines.logfile ? lines.logfile : lines.start,
              std::string("LOGFILE: no capture log matches ") + shown_path(net.LOGFILE) +
                  " in net " + std::to_string(number) +
                  " (name the directory and pattern of the logs your terminal program writes)");
  const struct {
    const char* key;
    const char* path;
    int line;
  } files[] = {{"UPFILE ", net.UPFILE, lines.upfile},
               {"CUTFILE", net.CUTFILE, lines.cutfile},
               {"MEMBER ", net.MEMBER, lines.member}};
  for (const auto& f : files) {
    std::string path = resolved(f.path);
    bool bad = false;
    const char* note = writable_note(path, &bad);
    put(std::string("  ") + f.key + "  ");
    put_path(path + " (" + note + ")\n");
    if (bad) {
      std::string key = f.key;
      while (key.back() == ' ') key.pop_back();
      found.add(f.line ? f.line : lines.start,
                key + ": " + shown_path(path) + ": " + note +
                    " (make the directory, or name a path ruko may write)");
    }
  }
  if (!net.USERID[0]) put("  USERID   not set: K cannot tell your own articles\n");
}

// The editor the program will start, and whether it can.
void report_editor(const ConfigFacts& facts, Findings& found) {
  const char* from = nullptr;
  std::string command = editor_command(&from);
  if (command.empty()) {
    put("EDITOR   not set: writings cannot be typed\n");
    found.add(0, "EDITOR: not set, and neither VISUAL nor EDITOR is in the environment: no writing"
                 " can be typed (add a line \"EDITOR = vi\", or the editor you use)");
    return;
  }
  // Where the command came from: the key (with its line), or the
  // environment ($VISUAL, $EDITOR).
  bool from_key = std::strcmp(from, "EDITOR") == 0;
  std::string source = from_key ? "EDITOR" : std::strcmp(from, "VISUAL") == 0 ? "VISUAL (environment)"
                                                                             : "EDITOR (environment)";
  std::string program = command.substr(0, command.find_first_of(" \t"));
  std::string where = program.find('/') != std::string::npos ? "" : " along PATH";
  std::string found_at = find_program(program.c_str());
  put(from_key ? "EDITOR   " : "EDITOR   (from $" + std::string(from_key ? "" : from[0] == '$' ? from + 1 : from) + ") ");
  put_path(command + (found_at.empty() ? ": NOT found" + where : ": " + found_at) + "\n");
  if (found_at.empty())
    found.add(from_key ? facts.editor_line : 0,
              source + ": " + program + " is not found" + where + " (install it, or name an editor that is there)");
}

// The temporary directory every work file goes to.
void report_temp_directory(Findings& found) {
  struct stat st;
  put("TMP      ");
  put_path(std::string(temp_directory) + "\n");
  if (stat(temp_directory, &st) == 0 && S_ISDIR(st.st_mode)) return;
  found.add(0, std::string("TMP: ") + shown_path(temp_directory) +
                   " is not a directory that exists: ruko refuses to start (make it, or set TMP to"
                   " a directory of your own)");
}

// One warning or note line: "line N: text", or the text alone for
// what no line of the file says (the environment, the editor found
// elsewhere).
void put_finding(int line, const std::string& text) {
  if (line > 0) put("line " + std::to_string(line) + ": " + text + "\n");
  else put(text + "\n");
}

}  // namespace

// The whole check.  The warnings decide the exit code; the rest is
// information.
int run_configuration_check(const char* path) {
  std::vector<ConfigWarning> warnings;
  ConfigText text;
  int error = 0;
  ConfigLoad load = load_configuration_text(path, text, &error);
  if (load == CONFIG_MISSING) {
    report_missing_configuration(path);
    return 1;
  }
  if (load != CONFIG_LOADED || !check_configuration_lines(path, warnings)) {
    std::string name = configuration_display_name(path);
    report_on_stderr(load == CONFIG_IS_DIRECTORY
                         ? ("【 " + name + " 】はディレクトリです (is a directory, not a configuration file):").c_str()
                     : load == CONFIG_NOT_A_FILE
                         ? ("【 " + name + " 】を読めません (cannot be read: not a regular file, but a device, a pipe or a socket):").c_str()
                         : ("【 " + name + " 】を読めません (cannot be read: " + strerror(error) + "):").c_str());
    fprintf(stderr, "  %s\n", path);  // byte for byte
    return 1;
  }
  derive_directories();
  put("ruko --check: ");
  put_path(std::string(path));
  put(text.from_utf8 ? " (read as UTF-8 and converted to Shift_JIS)\n" : " (read as Shift_JIS)\n");
  // RUKO_CONFIG naming no file would otherwise go unseen: another file
  // is read in its place.  (The paths are the file system's UTF-8; the
  // findings are Shift_JIS.)
  bool mistaken = false;
  std::string unused = unused_own_configuration(path, &mistaken);
  if (!unused.empty() && mistaken)
    warnings.push_back(ConfigWarning{0, path_as_sjis(unused + ": " + path) +
                                            " was read instead (name the file itself, or unset RUKO_CONFIG)"});
  else if (!unused.empty())
    put_path(unused + ".\n");
  if (text.replaced > 0)
    warnings.push_back(ConfigWarning{0, std::to_string(text.replaced) +
                                            " characters of the UTF-8 file have no Shift_JIS form and"
                                            " are read as 〓 (write them another way)"});
  set_configuration_check_mode(true);
  read_configuration(path);
  set_configuration_check_mode(false);
  const ConfigFacts& facts = configuration_facts();
  for (const ConfigNote& r : facts.refusals) {
    bool said = false;
    for (const ConfigWarning& w : warnings) said = said || (w.line == r.line && r.line > 0);
    if (!said) warnings.push_back(ConfigWarning{r.line, std::string("ruko stops here: ") + r.text});
  }
  Findings found;
  report_editor(facts, found);
  report_temp_directory(found);
  int number = 0;
  for (RecordNode* n = net_list.head; n; n = n->next, number++) {
    NetKeyLines lines = static_cast<size_t>(number) < facts.nets.size() ? facts.nets[number] : NetKeyLines{};
    report_net(number + 1, *net_of(n), lines, found);
  }
  if (number == 0) put("no net is defined: ruko makes one default net\n");
  for (const ConfigWarning& w : found.warnings) warnings.push_back(w);
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) { return a.line < b.line; });
  for (const ConfigNote& i : facts.infos) put_finding(i.line, "note: " + i.text);
  for (const ConfigWarning& w : warnings) put_finding(w.line, w.text);
  if (warnings.empty()) put("No warnings.\n");
  else put(std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning.\n" : " warnings.\n"));
  fflush(stdout);
  return warnings.empty() ? 0 : 1;
}
