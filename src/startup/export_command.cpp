// ruko --export mbox|html PATH [NETNAME] [--force]: the archive of one
// net, or of every net, for other programs, without the screen.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "platform/codeset.h"
#include "reader/export.h"
#include "startup/config.h"
#include "startup/export_command.h"
#include "startup/options.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

// Runs an export in stages, each of which must pass before the next: the words are sorted out, the
// destination is checked, the configuration is read, the nets are picked, and one request goes to
// the mbox or HTML exporter. A stage that fails here prints its reason on stderr and yields 2,
// while a request that gets through returns the exporter's own result. The helpers serve single
// stages: one reports bad usage, two bring net names into comparable form, and one looks into a
// target folder.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "ruko: %s\n", text.c_str());
  std::fprintf(stderr, "Usage: ruko --export mbox FILE [NETNAME] [--force]\n"
                       "       ruko --export html DIR [NETNAME] [--force]\n");
  return 2;
}

// Trims spaces at both ends, so "  AB " has a=2 and b=3 and gives the two characters "AB". A name
// of spaces alone becomes empty.
std::string stored_name(const NetDefinition& net) {
  std::string s = net_name(net);
  size_t a = s.find_first_not_of(' ');
  size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The NETNAME as typed (the terminal's encoding), in Shift_JIS.
std::string typed_name_in_sjis(const std::string& typed) {
  std::string codeset = non_utf8_locale_codeset();
  int replaced = 0;
  return codeset_to_sjis(typed, codeset.empty() ? "UTF-8" : codeset.c_str(), &replaced);
}

// A folder that cannot be opened counts as not empty, so the caller asks for --force instead of
// assuming there is nothing to lose.
bool folder_is_empty(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

}  // namespace

int run_export_command(int count, char** arguments) {
  std::setlocale(LC_CTYPE, "");
  // A file over the member's size limit must fail as a write does, not
  // end the program with half a file behind.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> words;
  bool force = false;
  // --force may stand anywhere. Any other word keeps its position, so a misspelt option is taken
  // as a kind, path or net name.
  for (int i = 0; i < count; i++) {
    if (std::strcmp(arguments[i], "--force") == 0)
      force = true;
    else
      words.push_back(arguments[i]);
  }
  if (words.size() < 2 || words.size() > 3) return usage_error("--export needs a kind and a path");
  const std::string& kind = words[0];
  if (kind != "mbox" && kind != "html") return usage_error("--export " + kind + ": the kinds are mbox and html");
  ExportRequest request;
  request.path = words[1];
  request.force = force;
  request.progress = isatty(2);
  if (request.path.empty()) return usage_error("--export: the path is empty");

  // The place is checked before anything is read.
  struct stat st;
  if (kind == "mbox") {
    // A failing stat counts as nothing being there, whatever the cause; a path that cannot be used
    // is left for the exporter to meet.
    if (stat(request.path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        export_error(request.path + ": exists and is no ordinary file; it is left as it is");
        return 2;
      }
      if (!force) {
        export_error(request.path + ": exists; give --force to replace it");
        return 2;
      }
    }
  } else if (stat(request.path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      export_error(request.path + ": exists and is no folder");
      return 2;
    }
    if (!force && !folder_is_empty(request.path)) {
      export_error(request.path + ": is not empty; give --force to empty it first");
      return 2;
    }
  }

  // The configuration was looked for with the command line's words.
  if (access(config_path, R_OK) != 0) {
    report_missing_configuration(config_path);
    return 2;
  }
  derive_directories();
  read_configuration(config_path);
  std::string wanted = words.size() == 3 ? words[2] : std::string();
  std::string wanted_sjis = wanted.empty() ? std::string() : typed_name_in_sjis(wanted);
  for (RecordNode* n = net_list.head; n; n = n->next) {
    const NetDefinition* net = net_of(n);
    // The name is compared both as typed and converted, so bytes already in the stored encoding
    // match too. Nets sharing a name are all taken, and an empty NETNAME selects every net. The
    // request keeps pointers to the definitions in net_list, which must stay in place until the
    // export returns.
    if (wanted.empty() || stored_name(*net) == wanted || stored_name(*net) == wanted_sjis)
      request.nets.push_back(net);
  }
  if (request.nets.empty()) {
    if (wanted.empty())
      export_error(std::string(config_path) + ": defines no net");
    else
      export_error("no net is named " + wanted + " in " + config_path);
    return 2;
  }
  return kind == "mbox" ? export_mbox(request) : export_html(request);
}
