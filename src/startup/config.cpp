// The configuration file ruko.cfg: global settings and up to 22 net
// blocks.
//
// The file is line oriented.  A line is tested against the keys in a
// fixed order (global keys, ".START", the net keys, ".END"); a key
// matches when the line begins with its exact text, blanks and equals
// sign included, ignoring the case of ASCII letters.  Unknown lines are
// ignored silently, so a hand-edited file never stops the program except
// where a value cannot be used at all (a net name that is too long, a
// path or command line longer than its field).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include "console/screen.h"
#include "core/sjis.h"
#include "core/text.h"
#include "platform/dosfile.h"
#include "startup/config.h"
#include "startup/options.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

enum BlockState { OUTSIDE, NAME_EXPECTED, IN_NET };

constexpr int LINE_BUFFER = 512;
constexpr int NETNAME_LIMIT = 20;

// What one read of the file hands over to the key handlers.
struct ParseState {
  BlockState state = OUTSIDE;
  int nets_started = 0;
  bool detect_lines = false;
  int line = 0;             // the line being read, from 1
  bool written_utf8 = false;  // the file was UTF-8 (values converted)
};

// What the reading found, kept for --check.
ConfigFacts facts;
bool check_mode = false;
// The file being read, named in the messages.
std::string reading_path = "ruko.cfg";

// The value after the key: up to, not including, the line feed.
std::string_view value_after(std::string_view line, std::string_view key) {
  std::string_view v = line.substr(key.size());
  size_t lf = v.find('\n');
  return lf == std::string_view::npos ? v : v.substr(0, lf);
}

// An empty value: nothing before the line feed, or (for the keys that
// say so) a blank as its first character.
bool value_empty(std::string_view value, bool blank_counts) {
  return value.empty() || (blank_counts && value[0] == ' ');
}

template <size_t N>
void store(char (&field)[N], std::string_view value) {
  store_field(field, static_cast<int>(N), value.data(), static_cast<int>(value.size()));
}

// MACHINE: PC98 keeps everything; any other kind switches the text set
// first.  Only the leading characters are looked at.
void apply_machine(std::string_view value) {
  if (key_matches(value, "PC98")) return;
  use_text_set(false);
  if (key_matches(value, "FM")) {
    settings.MACHINE = FM;
    console_out("\x1b[1m");
  } else if (key_matches(value, "DOSV")) {
    settings.MACHINE = DOSV;
  } else {
    settings.MACHINE = OTHER;
  }
}

// LINE: leading decimal digits (with a sign); none gives 0, which asks
// for detection once the whole file is read.
void apply_line(std::string_view value, ParseState& ps) {
  long n = read_decimal(value, 99999, true);
  facts.line_key_line = ps.line;
  facts.line_written = n;
  if (n == 0) {
    settings.LINE = 0;
    ps.detect_lines = true;
    return;
  }
  ps.detect_lines = false;
  settings.LINE = static_cast<int16_t>(n < 25 ? 25 : n > 50 ? 50 : n);
}

// Q_MARK: a comma-separated list filling the slots from 0.  An entry of
// four bytes or more is dropped and its slot reused; the tenth comma
// ends the list; slots the line does not reach keep their contents.
void apply_quote_marks(std::string_view value) {
  int slot = 0, length = 0, commas = 0;
  bool dropped = false;
  memset(settings.Q_MARK[0], 0, sizeof settings.Q_MARK[0]);
  for (unsigned char c : value) {
    if (c == ',') {
      if (++commas == 10) return;
      if (!dropped) {
        if (++slot >= 10) return;
      }
      memset(settings.Q_MARK[slot], 0, sizeof settings.Q_MARK[slot]);
      length = 0;
      dropped = false;
      continue;
    }
    if (dropped) continue;
    if (length == 3) {
      memset(settings.Q_MARK[slot], 0, sizeof settings.Q_MARK[slot]);
      length = 0;
      dropped = true;
      continue;
    }
    settings.Q_MARK[slot][length++] = static_cast<char>(c);
  }
}

// SIGMARK is kept with the line feed that ended its line, so that it can
// be compared with whole lines of the edited text.
void apply_sigmark(std::string_view value) {
  char mark[sizeof settings.SIGMARK - 1];
  store_field(mark, sizeof mark, value.data(), static_cast<int>(value.size()));
  memset(settings.SIGMARK, 0, sizeof settings.SIGMARK);
  snprintf(settings.SIGMARK, sizeof settings.SIGMARK, "%s\n", mark);
}

// Ends the program for a value that cannot be used, with the two lines
// shown where the net-name message stands; the first names the file
// actually read.  The check notes the refusal and goes on.
int refusal_line = 0;
void refuse_value(const char* second_line) {
  if (check_mode) {
    facts.refusals.push_back(ConfigNote{refusal_line, second_line});
    return;
  }
  std::string first = "【 " + configuration_display_name(reading_path.c_str()) + " 】に登録されている";
  const char* first_line = first.c_str();
  put_text(25, 8, first_line, ATTR_NORMAL);
  put_text(26, 10, second_line, ATTR_NORMAL);
  if (!console_started) {
    report_on_stderr(first_line);
    report_on_stderr(second_line);
  }
  fatal_exit();
}

NetDefinition* current_net() { return net_of(net_list.tail); }

// Paths and command lines cannot be cut to their field: the rest would
// name another file or run another command.  A longer value ends the
// program with the key and its limit; text values (signature, templates
// and the like) are cut on a character boundary instead.
template <size_t N>
bool store_whole(char (&field)[N], std::string_view value, const char* key) {
  if (value.size() > N - 1) {
    char message[96];
    snprintf(message, sizeof message, "%s の値が長すぎます（%d バイトまで）", key, static_cast<int>(N - 1));
    refuse_value(message);
    return false;
  }
  store(field, value);
  return true;
}

// A path key's value as the file system spells it (see
// resolve_path_value); a path found only by its other spelling is noted
// for the check.
std::string path_value(std::string_view value, const ParseState& ps, const char* key, bool pattern) {
  PathSpelling how;
  std::string path = resolve_path_value(value, ps.written_utf8, pattern, &how);
  if (how == PATH_CONVERTED)
    facts.infos.push_back(ConfigNote{ps.line, std::string(key) +
        ": found only by the spelling converted to the file system's encoding (UTF-8); it is used"});
  return path;
}

// LOGFILE: the pattern, and its directory part up to and including the
// last path separator ('/' or '\', never the trail byte of a double-byte
// character).  A directory that does not fit its field would name a
// different place, so it is refused rather than cut.
void apply_logfile(std::string_view value, const ParseState& ps) {
  NetDefinition* net = current_net();
  std::string path = path_value(value, ps, "LOGFILE", true);
  if (!store_whole(net->LOGFILE, path, "LOGFILE")) return;
  size_t dir_end = path_directory_length(net->LOGFILE);
  if (dir_end >= sizeof net->log_directory) return refuse_value("ログファイルのパス名が長すぎます");
  memset(net->log_directory, 0, sizeof net->log_directory);
  memcpy(net->log_directory, net->LOGFILE, dir_end);
}

// .START: a new net record with the defaults, unless 22 nets exist.
void start_block(ParseState& ps) {
  if (ps.nets_started == MAX_NETS) return;
  ps.nets_started++;
  facts.nets.push_back(NetKeyLines{});
  facts.nets.back().start = ps.line;
  net_list.tail = new_net_node(net_list.tail);
  if (!net_list.head) net_list.head = net_list.tail;
  ps.state = NAME_EXPECTED;
}

// NETNAME: an empty value takes the block back; more than 20 bytes
// cannot be shown in the net menu and ends the program.
void apply_netname(std::string_view value, ParseState& ps) {
  if (value_empty(value, true)) {
    net_list.tail = drop_last_net_node(net_list.tail);
    if (!net_list.tail) net_list.head = nullptr;
    ps.nets_started--;
    if (!facts.nets.empty()) facts.nets.pop_back();
    ps.state = OUTSIDE;
    return;
  }
  if (value.size() > NETNAME_LIMIT) refuse_value("ネット名の文字数が多すぎます");
  store(current_net()->NETNAME, value.substr(0, NETNAME_LIMIT));
  ps.state = IN_NET;
}

struct GlobalKey {
  const char* text;
  bool blank_is_empty;
};

// Tests line against the net keys valid inside a named block.  Returns
// true when one matched (applied or ignored as empty).
bool apply_net_key(std::string_view line, const ParseState& ps) {
  struct NetKey {
    const char* text;
    bool blank_is_empty;
    int field;  // index into the table below
  };
  static const NetKey keys[] = {
      {"LOGFILE = ", true, 0},  {"LOGHEAD = ", true, 1}, {"UPFILE  = ", true, 2},
      {"CUTFILE = ", true, 3},  {"MEMBER  = ", true, 4}, {"USERID  = ", true, 5},
      {"CHILD_P = ", false, 6}, {"CHILD_Y = ON", false, 7}, {"MAILSEC = ", false, 8},
      {"RESHEAD = ", false, 9}, {"MOVHEAD = ", false, 10}, {"SIGNAME = ", false, 11},
  };
  for (const NetKey& k : keys) {
    if (!key_matches(line, k.text)) continue;
    NetDefinition* net = current_net();
    if (k.field == 7) {
      net->CHILD_Y = 1;
      return true;
    }
    std::string_view v = value_after(line, k.text);
    if (value_empty(v, k.blank_is_empty)) return true;
    NetKeyLines& lines = facts.nets.back();
    switch (k.field) {
      case 0: lines.logfile = ps.line; apply_logfile(v, ps); break;
      case 1: store(net->LOGHEAD, v); break;
      case 2: lines.upfile = ps.line; store_whole(net->UPFILE, path_value(v, ps, "UPFILE", false), "UPFILE"); break;
      case 3: lines.cutfile = ps.line; store_whole(net->CUTFILE, path_value(v, ps, "CUTFILE", false), "CUTFILE"); break;
      case 4: lines.member = ps.line; store_whole(net->MEMBER, path_value(v, ps, "MEMBER", false), "MEMBER"); break;
      case 5: store(net->USERID, v); break;
      case 6: store_whole(net->CHILD_P, v, "CHILD_P"); break;
      case 8: store(net->MAILSEC, v); break;
      case 9: store(net->RESHEAD, v); break;
      case 10: store(net->MOVHEAD, v); break;
      case 11: store(net->SIGNAME, v); break;
    }
    return true;
  }
  return false;
}

// Tests line against the global keys.  Returns true when one matched.
bool apply_global_key(std::string_view line, ParseState& ps) {
  static const GlobalKey keys[] = {
      {"MACHINE = ", true}, {"LINE = ", true},   {"EDITOR = ", true},  {"OP1 = ", false},
      {"OP2 = ", false},    {"RES = ", true},    {"Q_MARK = ", false}, {"SIGMARK = ", true},
  };
  for (int i = 0; i < 8; i++) {
    if (!key_matches(line, keys[i].text)) continue;
    std::string_view v = value_after(line, keys[i].text);
    if (value_empty(v, keys[i].blank_is_empty)) return true;
    switch (i) {
      case 0: apply_machine(v); break;
      case 1: apply_line(v, ps); break;
      case 2: facts.editor_line = ps.line; store_whole(settings.EDITOR, v, "EDITOR"); break;
      case 3: store_whole(settings.OP1, v, "OP1"); break;
      case 4: store_whole(settings.OP2, v, "OP2"); break;
      case 5: store(settings.RES, v); break;
      case 6: apply_quote_marks(v); break;
      case 7: apply_sigmark(v); break;
    }
    return true;
  }
  return false;
}

// One line (or one 511-byte piece of a longer line).
void apply_line_of_file(std::string_view line, ParseState& ps) {
  refusal_line = ps.line;
  if (line.empty() || line[0] == ';') return;
  if (apply_global_key(line, ps)) return;
  if (key_matches(line, ".START")) {
    start_block(ps);
    return;
  }
  if (ps.state == NAME_EXPECTED && key_matches(line, "NETNAME = ")) {
    apply_netname(value_after(line, "NETNAME = "), ps);
    return;
  }
  if (ps.state == IN_NET && apply_net_key(line, ps)) return;
  if (key_matches(line, ".END")) ps.state = OUTSIDE;
}

}  // namespace



// Ends the program for a file that cannot be read, before the console
// is taken over: the message (naming the file) on standard error.
[[noreturn]] void refuse_file(const char* path, ConfigLoad load, int error) {
  if (load == CONFIG_MISSING) {
    report_missing_configuration(path);
    fatal_exit();
  }
  std::string name = configuration_display_name(path);
  std::string text = load == CONFIG_IS_DIRECTORY
                         ? "【 " + name + " 】はディレクトリです（設定ファイルを指して下さい） (is a directory, not a configuration file):"
                     : load == CONFIG_NOT_A_FILE
                         ? "【 " + name + " 】を読めません (cannot be read: not a regular file, but a device, a pipe or a socket):"
                         : "【 " + name + " 】を読めません (cannot be read: " + strerror(error) + "):";
  report_on_stderr(text.c_str());
  fprintf(stderr, "  %s\n", path);  // byte for byte
  fatal_exit();
}

// Reads the whole configuration file.  A file that cannot be read ends
// the program before the console is taken over, so the message goes to
// standard error; so does a line holding a NUL byte, which no key could
// be read from as written.
void read_configuration(const char* path) {
  ConfigText file;
  int error = 0;
  ConfigLoad load = load_configuration_text(path, file, &error);
  reading_path = path;
  facts = ConfigFacts{};
  if (load != CONFIG_LOADED) refuse_file(path, load, error);
  facts.from_utf8 = file.from_utf8;
  facts.replaced = file.replaced;
  facts.empty = file.empty;
  if (file.nul_line && !check_mode) {
    char text[160];
    snprintf(text, sizeof text, "【 %s 】の %d 行目に NUL 文字があります（その行を書き直して下さい） (line %d holds a NUL byte)",
             configuration_display_name(path).c_str(), file.nul_line, file.nul_line);
    report_on_stderr(text);
    fatal_exit();
  }
  ParseState ps;
  ps.written_utf8 = file.from_utf8;
  if (settings.LINE == 0) ps.detect_lines = true;
  for_each_configuration_piece(file.text, [&](std::string_view piece, int line, bool) {
    ps.line = line;
    std::string copy(piece);  // a NUL (check mode) ends the piece as it did
    apply_line_of_file(copy.c_str(), ps);
  });
  if (ps.state != OUTSIDE) {
    facts.open_block_at_end = true;
    facts.open_block_line = facts.nets.empty() ? 0 : facts.nets.back().start;
  }
  if (ps.detect_lines) {
    // The bottom row (PC-98's function-key line) is never drawn: a
    // terminal shows every screen with one row less than LINE.  The
    // screen grid holds at most 50 rows and every layout needs 25.
    int rows = detect_line_count();
    if (rows < 25) rows = 25;
    if (rows > 50) rows = 50;
    settings.LINE = static_cast<int16_t>(rows);
  }
}

const ConfigFacts& configuration_facts() { return facts; }
void set_configuration_check_mode(bool on) { check_mode = on; }

// Back to the state before any configuration was read (for tests): the
// defaults, the PC-98 text set and an empty net list.
void reset_configuration() {
  while (net_list.tail) {
    RecordNode* prev = drop_last_net_node(net_list.tail);
    if (prev == net_list.tail) break;
    net_list.tail = prev;
  }
  net_list.head = net_list.tail = nullptr;
  memset(&settings, 0, sizeof settings);
  settings.MACHINE = PC98;
  settings.LINE = 25;
  settings.OP1[0] = ' ';
  settings.RES[0] = '>';
  use_text_set(true);
}

namespace {

const bool settings_ready = (reset_configuration(), true);

}  // namespace
