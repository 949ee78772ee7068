// Program start-up: paths, the /ne switch, expanded memory, the
// configuration file and the console, in the order later steps rely on.
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/text.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/options.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

// A start-up path that does not fit its buffer would silently name
// another file; the program refuses to start instead.
[[noreturn]] void path_too_long(const char* what) {
  report_on_stderr(what);
  fatal_exit();
}

// The value of an environment variable, or nullptr when it is unset or
// empty (an empty TMP must not turn into the root directory).
const char* environment_value(const char* name) {
  const char* v = getenv(name);
  return (v && *v) ? v : nullptr;
}

}  // namespace

// The configuration file's path for a program file: its extension
// replaced by "cfg", or ".cfg" appended when the name has none
// (build/ruko gives build/ruko.cfg, RUKO.EXE gives RUKO.cfg).
void set_config_path_from(const char* program) {
  const char* name = program + path_directory_length(program);
  const char* dot = strrchr(name, '.');
  size_t stem = (dot && dot != name) ? static_cast<size_t>(dot - program) : strlen(program);
  memset(config_path, 0, sizeof config_path);
  if (stem + 4 >= sizeof config_path) path_too_long("プログラムのパス名が長すぎます");
  memcpy(config_path, program, stem);
  memcpy(config_path + stem, ".cfg", 4);
}

// The running program's own path comes from /proc/self/exe; argument 0
// is the fallback.
void derive_config_path(const char* argv0) {
  char program[PATH_BUFFER];
  ssize_t n = readlink("/proc/self/exe", program, sizeof program);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof program)) {
    if (!argv0 || strlen(argv0) >= sizeof program) path_too_long("プログラムのパス名が長すぎます");
    strcpy(program, argv0);
  } else {
    program[n] = '\0';
  }
  set_config_path_from(program);
}

// Start-up directory, work directory, command processor and title index
// path.  The work directory comes from TMP, then TEMP, then the start-up
// directory, and always ends in '/'.
void derive_directories() {
  start_drive = 0;
  memset(start_directory, 0, sizeof start_directory);
  if (!getcwd(start_directory, sizeof start_directory)) {
    if (errno == ENOENT)
      path_too_long("カレントディレクトリがもうありません（削除されたディレクトリでは起動できません。別のディレクトリに移って下さい）");
    if (errno == ERANGE) path_too_long("カレントディレクトリ名が長すぎます");
    path_too_long("カレントディレクトリ名が分かりません（読めるディレクトリに移って起動して下さい）");
  }

  const char* tmp = environment_value("TMP");
  if (!tmp) tmp = environment_value("TEMP");
  if (!tmp) tmp = start_directory;
  size_t length = strlen(tmp);
  bool needs_slash = tmp[length - 1] != '/';
  if (length + (needs_slash ? 1 : 0) >= sizeof temp_directory) path_too_long("一時ディレクトリ名が長すぎます");
  memset(temp_directory, 0, sizeof temp_directory);
  memcpy(temp_directory, tmp, length);
  if (needs_slash) temp_directory[length] = '/';

  command_processor = environment_value("COMSPEC");
  if (!command_processor) command_processor = environment_value("SHELL");
  if (!command_processor) command_processor = "/bin/sh";

  int n = snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", temp_directory);
  if (n < 0 || n >= static_cast<int>(sizeof title_index_path)) path_too_long("一時ディレクトリ名が長すぎます");
}

// /ne or -ne (any case) switches expanded memory off.  Other options are
// ignored here; /new and a bare "ne" are not the switch.
bool scan_no_ems_switch(int argc, char** argv) {
  bool found = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!a || (a[0] != '/' && a[0] != '-')) continue;
    if ((a[1] == 'n' || a[1] == 'N') && (a[2] == 'e' || a[2] == 'E') && a[3] == '\0') found = true;
  }
  return found;
}

// Takes the terminal over for the program's own screen: cursor hidden,
// STOP key off, screen blank, keyboard reset.
void start_console() {
  term_start();
  console_started = true;
  set_cursor_visible(0);
  set_stop_key(0);
  clear_screen();
  reset_keyboard();
}

// At most two arguments (a log name and the /ne switch); more end the
// program with the banner on screen.
void refuse_extra_arguments(int argc) {
  if (argc <= 3) return;
  put_text(23, 10, "余計なオプションは付けないで下さい", ATTR_NORMAL);
  fatal_exit();
}

// The start-up sequence; returns only when everything is ready.
void start_up(int argc, char** argv) {
  find_configuration(argc > 0 ? argv[0] : nullptr);
  derive_directories();
  no_expanded_memory = scan_no_ems_switch(argc, argv);
  if (!no_expanded_memory) {
    if (ems_open() != -1) ems_map(0);
  }
  net_list.head = nullptr;
  net_list.tail = nullptr;
  read_configuration(config_path);
  // Nothing outside the process has been touched so far: a terminal that
  // cannot show the program, or a temporary directory others could plant
  // files in, ends it here, before the lock file is made.
  refuse_unusable_terminal();
  refuse_missing_temp_directory();
  refuse_shared_temp_directory();
  take_temp_lock();
  tell_if_not_utf8_locale();
  start_console();
  put_text(1, 1, BANNER, ATTR_REVERSE);
  refuse_extra_arguments(argc);
  snprintf(park_sequence, sizeof park_sequence, "\x1b[%d;80H", settings.LINE - 1);
}

// The farewell, drawn when the net menu returns; it stays on screen
// after the program has ended.
void show_closing_screen() {
  clear_screen();
  put_text(1, 1, BANNER, ATTR_REVERSE);
  put_text(32, 10, "おつかれさまでした", ATTR_NORMAL);
  put_text(18, 12, "またのご利用をお待ちしております(^^)/~~ ﾊﾞｲﾊﾞｲ", ATTR_NORMAL);
}
