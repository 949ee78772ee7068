// The shell escape and the net's child command.
//
// Both run as child processes while the reader waits.  Around each the
// console is handed over: cursor shown and the STOP key given back
// before; afterwards the STOP key taken again, the cursor hidden, the
// start-up directory made current and the keyboard reset.  The shell may
// also have used expanded memory, so the remembered mapping is forgotten
// and the caller's window mapped again.
#include "reader/actions.h"

#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "platform/process.h"
#include "store/store.h"

namespace {

// Where a macro stands in the command line, as the command processor
// will read it: outside quotes, inside "...", inside '...' or inside
// $'...'.
enum class Quoting { NONE, DOUBLE, SINGLE, ANSI };

/* The reference to variable `name` that reads as its exact value in the
 * given quoting: a double-quoted expansion, with the surrounding quotes
 * closed before it and opened again after it where needed. */
std::string reference_for(Quoting q, const char* name) {
  std::string ref = std::string("${") + name + "}";
  switch (q) {
    case Quoting::NONE: return "\"" + ref + "\"";
    case Quoting::DOUBLE: return ref;
    case Quoting::SINGLE: return "'\"" + ref + "\"'";
    case Quoting::ANSI: return "'\"" + ref + "\"$'";
  }
  return ref;
}

/* Reads one step of the command line at p as the command processor
 * does in quoting q, and moves q on.  Returns the step's length: 2 for
 * a backslash and the byte it escapes, and for "$'"; 1 otherwise.
 * Bytes are taken one by one, as the command processor takes them. */
int quoting_step(Quoting& q, const char* p, const char* end) {
  char c = p[0];
  bool has_next = p + 1 < end;
  switch (q) {
    case Quoting::NONE:
      if (c == '\\') return has_next ? 2 : 1;
      if (c == '\'') q = Quoting::SINGLE;
      if (c == '"') q = Quoting::DOUBLE;
      if (c == '$' && has_next && p[1] == '\'') {
        q = Quoting::ANSI;
        return 2;
      }
      return 1;
    case Quoting::DOUBLE:
      if (c == '\\') return has_next ? 2 : 1;
      if (c == '"') q = Quoting::NONE;
      return 1;
    case Quoting::SINGLE:
      if (c == '\'') q = Quoting::NONE;
      return 1;
    case Quoting::ANSI:
      if (c == '\\') return has_next ? 2 : 1;
      if (c == '\'') q = Quoting::NONE;
      return 1;
  }
  return 1;
}

/* The hand-over after a child: STOP key taken, the caller's window
 * mapped again (page -1: nothing to map), cursor hidden, start-up
 * directory current, keyboard reset. */
void take_console_back(int page, bool remap) {
  set_stop_key(0);
  if (remap) ems_map(page);
  set_cursor_visible(0);
  restore_start_directory();
  reset_keyboard();
}

}  // namespace

/* Expands "$L" (log directory and log name) and "$U" (the upload file)
 * in CHILD_P, either letter case.  Each becomes a reference to RUKO_L
 * or RUKO_U that fits the quoting the member wrote around it (unquoted,
 * "...", '...'), so the child gets the exact path however the member
 * quoted it, and no name can end a quote or start a command.  Every
 * other byte, a lone "$" included, is copied unchanged; an escaped
 * dollar (\$L) is the command processor's own and stays as written.
 * Returns false, with out empty, when the result would not fit. */
bool build_child_command(const NetDefinition* net, const char* /*log_name*/,
                         char* out, int size) {
  if (size <= 0) return false;
  out[0] = '\0';
  const size_t room = static_cast<size_t>(size) - 1;
  std::string command;
  const char* p = net->CHILD_P;
  const char* end = p + strnlen(net->CHILD_P, sizeof net->CHILD_P);
  Quoting q = Quoting::NONE;
  while (p < end) {
    char macro = (p[0] == '$' && p + 1 < end) ? p[1] : '\0';
    if (macro == 'L' || macro == 'l' || macro == 'U' || macro == 'u') {
      command += reference_for(q, (macro == 'L' || macro == 'l') ? "RUKO_L" : "RUKO_U");
      p += 2;
    } else {
      int step = quoting_step(q, p, end);
      command.append(p, static_cast<size_t>(step));
      p += step;
    }
    if (command.size() > room) return false;
  }
  std::memcpy(out, command.c_str(), command.size() + 1);
  return true;
}

/* The environment entries for the references of build_child_command. */
void child_command_environment(const NetDefinition* net, const char* log_name,
                               std::string& log_entry, std::string& upload_entry) {
  log_entry = "RUKO_L=";
  log_entry.append(net->log_directory, strnlen(net->log_directory, sizeof net->log_directory));
  if (log_name) log_entry.append(log_name, strnlen(log_name, 255));
  upload_entry = "RUKO_U=";
  upload_entry.append(net->UPFILE, strnlen(net->UPFILE, sizeof net->UPFILE));
}

/* The contract form: the expanded command, or an empty text when it
 * would not fit. */
void expand_child_command(const NetDefinition* net, const char* log_name,
                          char* out, int size) {
  build_child_command(net, log_name, out, size);
}

/* Runs the command processor until the member leaves it (EXIT).  page is
 * the expanded-memory window of the current title, mapped again after. */
void run_shell(int page) {
  // Erases the console and tells how to come back.  The terminal is
  // handed over with the cursor on a fresh line below the picture, which
  // scrolls the top row away; the notice therefore goes one row lower so
  // that it stays in sight at the top while the shell runs.
  console_out("\x1b[2J\x1b[2;1HEXIT と入力すると TAMU に戻ります(^^)");
  set_cursor_visible(1);
  set_stop_key(1);
  ems_forget_mapping();
  if (command_processor && command_processor[0])
    run_interactive(command_processor);
  take_console_back(page, true);
}

/* Runs the net's CHILD_P after a log was read, asking first when CHILD_Y
 * is set.  The child's result is ignored. */
void run_child_program(NetDefinition* net, const char* log_name) {
  if (net->CHILD_Y && ask_yes_no(Question::RUN_CHILD) != Answer::YES) return;
  char command[CHILD_COMMAND_SIZE];
  if (!build_child_command(net, log_name, command, sizeof command)) {
    draw_box(19, 23);
    put_text(18, 21, "子プロセスコマンドが長すぎるため実行できません",
             ATTR_NORMAL);
    wait_any_key();
    return;
  }
  set_cursor_visible(1);
  set_stop_key(1);
  const char* shell =
      command_processor && command_processor[0] ? command_processor : "/bin/sh";
  std::string log_entry, upload_entry;
  child_command_environment(net, log_name, log_entry, upload_entry);
  const char* environment[] = {log_entry.c_str(), upload_entry.c_str(), nullptr};
  run_command_line_with(shell, command, environment);
  take_console_back(-1, false);
}
