// The command-line words that answer without taking the screen:
// --help, --version, --init and --check.  Only these exact words count;
// every other argument keeps its old meaning (a log name, or a switch
// that is ignored).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "startup/export_command.h"
#include "startup/options.h"
#include "startup/search_command.h"
#include "startup/startup.h"

extern const unsigned char STARTER_CONFIG[];
extern const unsigned STARTER_CONFIG_SIZE;

namespace {

// Writes Shift_JIS text to a stream in the locale's encoding.
void say(FILE* stream, const std::string& sjis) {
  std::string text = sjis_to_locale_text(sjis.c_str());
  fputs(text.c_str(), stream);
  fflush(stream);
}

// Writes a message that holds a path byte for byte: the file system
// spells paths, not Shift_JIS (the message text itself is ASCII).
void say_path(FILE* stream, const std::string& bytes) {
  fputs(bytes.c_str(), stream);
  fflush(stream);
}

// The usage text: options and where the configuration is looked for.
void write_usage(FILE* stream) {
  std::string places;
  int n = 1;
  std::string beside = configuration_places().empty() ? config_path : configuration_places()[0];
  places += "  " + std::to_string(n++) + ". " + beside + "  (beside the program)\n";
  places += "  " + std::to_string(n++) + ". $RUKO_CONFIG";
  const char* own = getenv("RUKO_CONFIG");
  places += own && *own ? std::string("  (now ") + own + ")\n" : "  (not set now)\n";
  places += "  " + std::to_string(n++) +
            ". $XDG_CONFIG_HOME/ruko/ruko.cfg, by default ~/.config/ruko/ruko.cfg";
  std::string user = user_configuration_path();
  if (!own || !*own) places += user.empty() ? "" : "\n     (now " + user + ")";
  places += "\n";
  say(stream,
      "ruko " RUKO_VERSION " - そよかぜ通信網専用 ＣaptureＬog Ｒeader\n"
      "\n"
      "Usage: ruko [/ne] [LOGNAME]\n"
      "       ruko --search [--subject|--sender] TEXT [NETNAME]\n"
      "       ruko --init | --check | --help | --version\n"
      "       ruko --export mbox FILE [NETNAME] [--force]\n"
      "       ruko --export html DIR [NETNAME] [--force]\n"
      "\n"
      "Reads the capture logs of each net offline, shows their articles, mail\n"
      "and listings, and turns your replies, posts and mail into the upload\n"
      "file your terminal program sends at the next connection.\n"
      "\n"
      "  /ne, -ne    run without the emulated expanded memory\n"
      "  LOGNAME     open this capture log (a name or a wildcard pattern) at once,\n"
      "              in the net whose LOGHEAD the name begins with\n"
      "  --search    find TEXT in every capture log of every net (or of NETNAME),\n"
      "              as / in the log menu does, through the archive index kept\n"
      "              in $XDG_CACHE_HOME/ruko/; one hit a line, tab-separated:\n"
      "              log, date, board, number, handle, subject (exit 0: hits,\n"
      "              1: none, 2: an error).  --subject and --sender search only\n"
      "              the subject, or only the sender's ID and handle\n"
      "  --init      write a commented starter configuration (never over a file)\n"
      "  --check     read the configuration as ruko does; report every net's logs\n"
      "              and files, and warn about everything that would stop or\n"
      "              mislead ruko (exit 0: nothing to warn about, 1: warnings)\n"
      "  --export mbox FILE [NETNAME]\n"
      "              every article, mail and listing of the net's logs (every\n"
      "              net when no NETNAME is given) as one mbox file in UTF-8,\n"
      "              oldest first, replies threaded, for mutt and other readers\n"
      "  --export html DIR [NETNAME]\n"
      "              the same as a static web site in DIR: an index, a page per\n"
      "              board with its threads, a page per article (no script)\n"
      "  --force     with --export: replace FILE, or empty DIR first\n"
      "              (exit 0: written, 2: nothing written, the reason on stderr)\n"
      "  --help      show this text\n"
      "  --version   show the version\n"
      "\n"
      "The configuration is the first of these files that exists:\n");
  say_path(stream, places);
  say(stream,
      "--init writes to the second place when RUKO_CONFIG is set, else the third.\n"
      "Work files go to $TMP (or $TEMP, or the current directory).\n"
      "See ruko(1) for the configuration keys and the keys of every screen.\n");
}

// --help: the usage on standard output.
int show_usage(int, char**) {
  write_usage(stdout);
  return 0;
}

int show_version(int, char**) {
  say(stdout, "ruko " RUKO_VERSION " (そよかぜ通信網専用 ＣaptureＬog Ｒeader Ver1.11)\n");
  return 0;
}

// Makes every missing directory above path.
bool make_parents(const std::string& path) {
  for (size_t i = 1; i < path.size(); i++) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Writes all of text to fd; false on any failure.
bool write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// --init: the starter configuration where the member's own file goes.
int init_configuration(int, char**) {
  std::string path = user_configuration_path();
  if (path.empty()) {
    say(stderr, "ruko: neither RUKO_CONFIG nor HOME is set: nowhere to write ruko.cfg\n");
    return 1;
  }
  int code = write_starter_configuration(path);
  if (code != 0) return code;
  std::string beside = configuration_places().empty() ? "" : configuration_places()[0];
  struct stat st;
  if (!beside.empty() && beside != path && stat(beside.c_str(), &st) == 0)
    say_path(stdout, "note: " + beside + " exists and is read first, as long as it is there.\n");
  return 0;
}

}  // namespace

// The starter file: a header, then the demo configuration with its
// comments (Shift_JIS, CR LF, as every configuration file).
int write_starter_configuration(const std::string& path) {
  if (!make_parents(path)) {
    say_path(stderr, "ruko: cannot make the directory for " + path + ": " + strerror(errno) + "\n");
    return 1;
  }
  // Private like every file the program makes (it will hold the
  // member's ID); O_EXCL never writes through a link left under the name.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    struct stat st;
    if (errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      say_path(stderr, "ruko: " + path + " is a directory; name the file itself (for example " +
                           path + (path.back() == '/' ? "" : "/") + "ruko.cfg).\n");
    else if (errno == EEXIST)
      say_path(stderr, "ruko: " + path + " already exists; it is left as it is.\n");
    else
      say_path(stderr, "ruko: cannot write " + path + ": " + strerror(errno) + "\n");
    return 1;
  }
  const char header[] =
      "; ruko --init が書いた設定ファイルです。NETNAME, LOGFILE, UPFILE, USERID など\r\n"
      "; を自分のものに書き換え、ruko --check で確かめてください。\r\n"
      "; Written by ruko --init: change NETNAME, LOGFILE, UPFILE, USERID and the\r\n"
      "; rest to your own, then run ruko --check.\r\n"
      "; The file is Shift_JIS text: open it as Shift_JIS (vim: :e ++enc=cp932).\r\n"
      "; A file saved as UTF-8 as a whole is read as UTF-8 too.\r\n"
      ";\r\n";
  bool ok = write_all(fd, header, sizeof header - 1) &&
            write_all(fd, reinterpret_cast<const char*>(STARTER_CONFIG), STARTER_CONFIG_SIZE);
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(path.c_str());
    say_path(stderr, "ruko: writing " + path + " failed; nothing was kept.\n");
    return 1;
  }
  say_path(stdout, "ruko: wrote " + path + " (Shift_JIS text: edit it as Shift_JIS)\n");
  return 0;
}

namespace {

int run_check_word(int, char**) { return run_configuration_check(config_path); }

// Every command-line word: the word, how many arguments may follow it,
// and what answers it (given the arguments after the word).  Adding a
// word is adding a row.
const CommandWord COMMAND_WORDS[] = {
    {"--help", 0, 0, show_usage},
    {"--version", 0, 0, show_version},
    {"--init", 0, 0, init_configuration},
    {"--check", 0, 0, run_check_word},
    {"--search", 1, 3, run_search_command},  // [--subject|--sender] TEXT [NETNAME]
    {"--export", 2, 4, run_export_command},  // mbox|html PATH [NETNAME] [--force]
};

const CommandWord* find_word(const char* argument) {
  for (const CommandWord& w : COMMAND_WORDS)
    if (std::strcmp(argument, w.word) == 0) return &w;
  return nullptr;
}

// "-h", "-help" and "-?" in any case: a member asking for the usage.
bool asks_for_help(const char* a) {
  if (a[0] != '-' || a[1] == '-') return false;
  std::string rest;
  for (const char* p = a + 1; *p; p++) rest += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
  return rest == "h" || rest == "help" || rest == "?";
}

// The usage on standard error and exit code 2: a command line the
// program cannot take.
int usage_error(const std::string& what) {
  say_path(stderr, "ruko: " + what + "\n\n");
  write_usage(stderr);
  return 2;
}

}  // namespace

// A word as the first argument answers without the screen; an argument
// starting with "--" (or "-h") that is no word, or a word in another
// place or with the wrong number of arguments, is a usage error.  -1:
// the program starts as usual (log names and the /ne switch).
int run_command_line_word(int argc, char** argv) {
  if (argc < 2) return -1;
  find_configuration(argv[0]);
  const CommandWord* word = argv[1] ? find_word(argv[1]) : nullptr;
  if (word) {
    int extra = argc - 2;
    if (extra < word->min_arguments || extra > word->max_arguments)
      return usage_error(std::string(word->word) +
                         (extra < word->min_arguments ? ": arguments are missing" : ": too many arguments"));
    return word->run(extra, argv + 2);
  }
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!a) continue;
    if (find_word(a)) return usage_error(std::string(a) + " must be the first and only option");
    if ((a[0] == '-' && a[1] == '-') || asks_for_help(a)) {
      if (asks_for_help(a)) {
        write_usage(stderr);
        return 2;
      }
      return usage_error(std::string("unknown option ") + a);
    }
  }
  return -1;
}
